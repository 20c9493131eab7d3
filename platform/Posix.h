// Small owners of system resources shared by the platform layer.
#pragma once

#include <locale.h>

// A file descriptor, closed when its owner ends.
class TFd {
 public:
  explicit TFd(int fd = -1) : fFd(fd) {}
  ~TFd() { Reset(); }
  TFd(TFd&& o) noexcept : fFd(o.Release()) {}
  TFd& operator=(TFd&& o) noexcept;
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;

  int Get() const { return fFd; }
  // Gives the descriptor up without closing it.
  int Release();
  // Closes it, if any.
  void Reset();
  // Closes it and reports whether the close (and so the last writes)
  // succeeded; true when there was none.
  bool Close();

 private:
  int fFd;
};

// Sets the calling thread's locale to C.UTF-8 for the life of the object (the
// process's own locale stays): names given to libraries that convert them by
// the locale pass as UTF-8.
class TUtf8Locale {
 public:
  TUtf8Locale();
  ~TUtf8Locale();
  TUtf8Locale(const TUtf8Locale&) = delete;
  TUtf8Locale& operator=(const TUtf8Locale&) = delete;

 private:
  locale_t fOld = locale_t{};
};
