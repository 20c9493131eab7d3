// One process at a time in a folder: an exclusive lock held on the folder
// itself, so that no lock file is ever left behind.
#pragma once

#include <sys/types.h>

#include <string>

// What TryAcquire found.
struct TFolderLockResult {
  enum TStatus { Taken, Busy, Failed } Status = Failed;
  pid_t Holder = 0;    // Busy: the holding process when the system tells it, else 0
  std::string Reason;  // Failed: why; Taken: a note when the folder cannot be locked
};

class TFolderLock {
 public:
  TFolderLock() = default;
  ~TFolderLock() { Release(); }
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  // Takes the lock on Folder without waiting: Busy when another process holds
  // it, Failed when the folder cannot be opened. A folder whose file system
  // keeps no locks is Taken, with a Reason naming what the system answered.
  // Taking the lock this object holds already succeeds at once.
  TFolderLockResult TryAcquire(const std::string& Folder);
  // Gives the lock up; also done by the destructor and when the process ends.
  void Release() noexcept;
  bool Held() const { return fFd >= 0; }
  const std::string& Folder() const { return fFolder; }

 private:
  int fFd = -1;
  std::string fFolder;
};
