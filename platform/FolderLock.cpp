#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The process that holds a flock lock on the file (device, inode), read from
// /proc/locks ("1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"); 0 when it
// cannot be told.
pid_t FlockHolder(dev_t dev, ino_t ino) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream in(line);
    std::string id, kind, mode, access, file;
    long pid = 0;
    if (!(in >> id >> kind)) continue;
    if (kind == "->") in >> kind;  // a waiter, listed under the holder
    if (!(in >> mode >> access >> pid >> file) || kind != "FLOCK") continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (major == ::major(dev) && minor == ::minor(dev) && inode == ino && pid > 0)
      return static_cast<pid_t>(pid);
  }
  return 0;
}

}  // namespace

TFolderLockResult TFolderLock::TryAcquire(const std::string& Folder) {
  TFolderLockResult r;
  if (fFd >= 0 && Folder == fFolder) {
    r.Status = TFolderLockResult::Taken;
    return r;
  }
  Release();
  // Closed on exec: a program started later (the main application) holds no
  // part of the lock.
  const int fd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    r.Reason = "cannot open the folder: " + std::string(std::strerror(errno));
    return r;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      struct stat st;
      if (fstat(fd, &st) == 0) r.Holder = FlockHolder(st.st_dev, st.st_ino);
      close(fd);
      r.Status = TFolderLockResult::Busy;
      return r;
    }
    // A file system without locks (some network shares): nothing to wait
    // for, and refusing would stop every update there.
    r.Reason = "the file system keeps no locks: " + std::string(std::strerror(err));
  }
  fFd = fd;
  fFolder = Folder;
  r.Status = TFolderLockResult::Taken;
  return r;
}

void TFolderLock::Release() noexcept {
  if (fFd >= 0) close(fFd);
  fFd = -1;
  fFolder.clear();
}
