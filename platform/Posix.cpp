/*
 * Implements the descriptor owner's move, release and close, and the scoped switch of the calling
 * thread's locale to C.UTF-8.
 */
#include "platform/Posix.h"

#include <unistd.h>

TFd& TFd::operator=(TFd&& o) noexcept {
  if (this != &o) {
    Reset();
    fFd = o.Release();
  }
  return *this;
}

int TFd::Release() {
  const int fd = fFd;
  fFd = -1;
  return fd;
}

void TFd::Reset() {
  if (fFd >= 0) ::close(fFd);
  fFd = -1;
}

bool TFd::Close() {
  const int fd = Release();
  // The descriptor is released before closing, so fFd is -1 even when close fails and nothing
  // closes it twice.
  return fd < 0 || ::close(fd) == 0;
}

TUtf8Locale::TUtf8Locale() {
  // Made once and kept for the life of the process.
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (utf8) fOld = ::uselocale(utf8);
}

TUtf8Locale::~TUtf8Locale() {
  if (fOld) ::uselocale(fOld);
}
