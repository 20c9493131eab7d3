#include "platform/ZipArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/AnsiText.h"
#include "platform/Posix.h"
#include "platform/StrUtils.h"

namespace {

std::string ErrorText(archive* a) {
  const char* s = archive_error_string(a);
  return s ? std::string(s) : std::string("unknown error");
}

// The entry's name in UTF-8 with "/" separators. Names stored without the
// UTF-8 flag come as they are stored: in the code page of the Vietnamese system
// that made the archive, unless they are plain ASCII.
std::string EntryName(archive_entry* e) {
  const char* s = archive_entry_pathname_utf8(e);
  std::string name = s ? std::string(s) : std::string();
  if (!s && (s = archive_entry_pathname(e))) name = AnsiOrUtf8ToUtf8(s);
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

// The elements of an entry's name: empty ones and "." left out.
std::vector<std::string> PathElements(const std::string& name) {
  std::vector<std::string> parts;
  size_t b = 0;
  while (b <= name.size()) {
    size_t p = name.find('/', b);
    if (p == std::string::npos) p = name.size();
    if (p > b && name.compare(b, p - b, ".") != 0) parts.push_back(name.substr(b, p - b));
    b = p + 1;
  }
  return parts;
}

// Why an entry may not be written anywhere, or empty when it may.
std::string RefusalOf(const std::string& name, archive_entry* e, int& code) {
  code = zfeRefusedName;
  if (name.empty()) return "the entry has no name";
  if (upz::HasControlChars(name)) return "a name with a control character is not extracted";
  if (name[0] == '/' || (name.size() >= 2 && name[1] == ':'))
    return "an absolute path is not extracted";
  const std::vector<std::string> parts = PathElements(name);
  if (std::find(parts.begin(), parts.end(), "..") != parts.end())
    return "a path with \"..\" is not extracted";
  code = zfeRefusedLink;
  if (archive_entry_hardlink(e) || archive_entry_filetype(e) == AE_IFLNK)
    return "links are not extracted";
  const auto type = archive_entry_filetype(e);
  if (type != AE_IFREG && type != AE_IFDIR) return "special files are not extracted";
  return {};
}

bool MatchesMask(const std::string& name, const std::string& mask) {
  if (mask.empty() || mask == "*" || mask == "*.*") return true;
  auto p = name.rfind('/');
  const std::string part = p == std::string::npos ? name : name.substr(p + 1);
  return fnmatch(mask.c_str(), part.c_str(), FNM_CASEFOLD) == 0;
}

// The named temporary file being written, for the signal handler: it removes
// it before the process ends. Set only by ExtractFiles, one at a time.
struct TPartFile {
  volatile sig_atomic_t Active = 0;
  int Dir = -1;
  char Name[64] = {};
};
TPartFile gPart;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];
struct sigaction gPrevious[kStopSignalCount];  // the handlers before ExtractFiles

void SetPartFile(int dir, const std::string& name) {
  gPart.Active = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gPart.Dir = dir;
  const size_t n = std::min(name.size(), sizeof gPart.Name - 1);
  std::memcpy(gPart.Name, name.data(), n);
  gPart.Name[n] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gPart.Active = 1;
}

void ClearPartFile() {
  gPart.Active = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Removes the temporary file, then hands the signal on: to the handler that was
// there before (which ends the process or not, as it did before), or to the
// default action.
void OnStopSignal(int sig, siginfo_t* info, void* context) {
  const int saved = errno;
  if (gPart.Active) {
    unlinkat(gPart.Dir, gPart.Name, 0);
    gPart.Active = 0;
  }
  int slot = 0;
  while (slot < kStopSignalCount && kStopSignals[slot] != sig) ++slot;
  if (slot < kStopSignalCount) {
    const struct sigaction& old = gPrevious[slot];
    if (old.sa_flags & SA_SIGINFO) {
      old.sa_sigaction(sig, info, context);
    } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
      old.sa_handler(sig);
    } else {
      // Delivered with the default action as soon as this handler returns.
      signal(sig, SIG_DFL);
      raise(sig);
    }
  }
  errno = saved;
}

// The stop handlers while the extraction runs; the previous ones come back at
// the end. A signal that is ignored stays ignored.
class TStopSignalGuard {
 public:
  TStopSignalGuard() {
    for (int i = 0; i < kStopSignalCount; ++i) {
      sigaction(kStopSignals[i], nullptr, &gPrevious[i]);
      if (!(gPrevious[i].sa_flags & SA_SIGINFO) && gPrevious[i].sa_handler == SIG_IGN) continue;
      struct sigaction act {};
      act.sa_sigaction = OnStopSignal;
      act.sa_flags = SA_SIGINFO | SA_RESTART;
      sigemptyset(&act.sa_mask);
      for (int sig : kStopSignals) sigaddset(&act.sa_mask, sig);
      if (sigaction(kStopSignals[i], &act, nullptr) == 0) fInstalled[i] = true;
    }
  }
  ~TStopSignalGuard() {
    for (int i = 0; i < kStopSignalCount; ++i)
      if (fInstalled[i]) sigaction(kStopSignals[i], &gPrevious[i], nullptr);
    ClearPartFile();
  }
  TStopSignalGuard(const TStopSignalGuard&) = delete;
  TStopSignalGuard& operator=(const TStopSignalGuard&) = delete;

 private:
  bool fInstalled[kStopSignalCount] = {};
};

// Why an entry failed: a code for OnProcessFileFailure, errno, and a text.
struct TFault {
  int Code = 0;
  int Errno = 0;
  std::string Text;
  explicit operator bool() const { return Code != 0; }
};

TFault SystemFault(int code, const std::string& what, int err) {
  return TFault{code, err, what + ": " + std::strerror(err)};
}

// The folders of one entry, opened from the base folder down without following
// a symbolic link; the ones it had to make are removed again unless Keep() was
// called.
class TFolderWalk {
 public:
  explicit TFolderWalk(int base) : fBase(base) {}
  ~TFolderWalk() { Undo(); }
  TFolderWalk(const TFolderWalk&) = delete;
  TFolderWalk& operator=(const TFolderWalk&) = delete;

  // Opens (makes where missing) the folders; the last one is Fd().
  TFault Open(const std::vector<std::string>& folders, const std::string& shown) {
    for (const std::string& f : folders) {
      const int parent = Fd();
      int fd = openat(parent, f.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      bool made = false;
      if (fd < 0 && errno == ENOENT) {
        if (mkdirat(parent, f.c_str(), 0755) == 0)
          made = true;
        else if (errno != EEXIST)
          return SystemFault(zfeWriteFailed, "cannot make the folder \"" + shown + "\"", errno);
        fd = openat(parent, f.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
      if (fd < 0) {
        const int err = errno;
        if (made) unlinkat(parent, f.c_str(), AT_REMOVEDIR);
        struct stat st {};
        if (fstatat(parent, f.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
          return TFault{zfeRefusedLink, 0,
                        "\"" + upz::EscapeControlChars(f) +
                            "\" is a symbolic link: nothing is written through it"};
        return SystemFault(zfeWriteFailed, "cannot open the folder \"" + shown + "\"", err);
      }
      fFolders.push_back({TFd(fd), f, made});
    }
    return {};
  }
  int Fd() const { return fFolders.empty() ? fBase : fFolders.back().Fd.Get(); }
  void Keep() {
    for (TFolder& f : fFolders) f.Made = false;
  }
  // Removes the folders made for the entry, deepest first (only while empty).
  void Undo() {
    while (!fFolders.empty()) {
      TFolder last = std::move(fFolders.back());
      fFolders.pop_back();
      last.Fd.Reset();
      if (last.Made) unlinkat(Fd(), last.Name.c_str(), AT_REMOVEDIR);
    }
  }

 private:
  struct TFolder {
    TFd Fd;
    std::string Name;
    bool Made;
  };
  int fBase;
  std::vector<TFolder> fFolders;
};

// The file system's longest name in a folder.
size_t NameMax(int dir) {
  const long n = fpathconf(dir, _PC_NAME_MAX);
  return n > 0 ? static_cast<size_t>(n) : 255;
}

// Writes all of data at offset; false with errno set when it cannot.
bool WriteAll(int fd, const char* data, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// Gives a complete temporary file in dir its mode and time, puts all of it on
// the disk, then puts it in place of leaf: an unnamed one is first linked in as
// partName (linkat does not replace), then renamed over the old file. named
// tells whether the file has the name partName, before and after.
TFault PutInPlace(int file, int dir, archive_entry* e, mode_t mask, const std::string& partName,
                  const std::string& leaf, bool& named, const std::string& shown) {
  // A write error that shows only now is one too.
  if (fchmod(file, (archive_entry_perm(e) & 0777) & ~mask) != 0)
    return SystemFault(zfeWriteFailed, "cannot set the mode of \"" + shown + "\"", errno);
  if (archive_entry_mtime_is_set(e)) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = archive_entry_mtime(e);
    times[0].tv_nsec = times[1].tv_nsec = archive_entry_mtime_nsec(e);
    if (futimens(file, times) != 0)
      return SystemFault(zfeWriteFailed, "cannot set the time of \"" + shown + "\"", errno);
  }
  if (fdatasync(file) != 0)
    return SystemFault(zfeWriteFailed, "cannot write \"" + shown + "\"", errno);
  if (!named) {
    SetPartFile(dir, partName);
    named = true;
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    int linked = linkat(AT_FDCWD, self.c_str(), dir, partName.c_str(), AT_SYMLINK_FOLLOW);
    // One left by an earlier process of the same number.
    if (linked != 0 && errno == EEXIST && unlinkat(dir, partName.c_str(), 0) == 0)
      linked = linkat(AT_FDCWD, self.c_str(), dir, partName.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0) {
      const TFault fault =
          SystemFault(zfeWriteFailed, "cannot put \"" + shown + "\" in place", errno);
      ClearPartFile();
      named = false;
      return fault;
    }
  }
  if (renameat(dir, partName.c_str(), dir, leaf.c_str()) != 0)
    return SystemFault(zfeWriteFailed, "cannot replace \"" + shown + "\"", errno);
  return {};
}

std::string Bytes(std::uint64_t n) {
  std::string s = std::to_string(n) + " bytes";
  if (n >= 1024 * 1024) {
    const std::uint64_t tenths = n * 10 / (1024 * 1024);
    s += " (" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MiB)";
  }
  return s;
}

}  // namespace

std::string TZipArchive::ShownFileName() const {
  return "\"" + upz::EscapeControlChars(FileName) + "\"";
}

void TZipArchive::TArchiveCloser::operator()(archive* a) const {
  archive_read_free(a);
}

TZipArchive::TZipArchive(TComponent* AOwner) : TComponent(AOwner) {}

TZipArchive::~TZipArchive() = default;

void TZipArchive::OpenArchive() {
  CloseArchive();
  TUtf8Locale utf8;
  std::unique_ptr<archive, TArchiveCloser> a(archive_read_new());
  if (!a) throw EZipError("Cannot open archive " + ShownFileName() + "\": out of memory");
  archive_read_support_format_zip(a.get());
  if (archive_read_open_filename(a.get(), FileName.c_str(), 64 * 1024) != ARCHIVE_OK)
    throw EZipError("Cannot open archive " + ShownFileName() + "\": " + ErrorText(a.get()));
  fArchive = std::move(a);
  fRead = false;
}

void TZipArchive::CloseArchive() {
  fArchive.reset();
  fRead = false;
}

TZFAction TZipArchive::Failure(const std::string& Name, int NativeError, int ErrorCode,
                               const std::string& Message) {
  TZFAction action = fxaAbort;
  if (OnProcessFileFailure)
    OnProcessFileFailure(this, Name, poExtract, NativeError, ErrorCode, Message, action);
  if (action == fxaAbort)
    throw EZipError("Cannot extract \"" + upz::EscapeControlChars(Name) + "\" from archive " +
                    ShownFileName() + ": " + Message);
  return action;
}

void TZipArchive::CheckFreeSpace(int BaseFd, const std::string& FileMask) {
  if (!fArchive || fRead) OpenArchive();
  fRead = true;
  archive* a = fArchive.get();
  struct statvfs fs {};
  if (fstatvfs(BaseFd, &fs) != 0)
    throw EZipError("Cannot extract archive " + ShownFileName() + ": the free space of \"" +
                    upz::EscapeControlChars(BaseDir) +
                    "\" cannot be read: " + std::strerror(errno));
  const std::uint64_t block = fs.f_frsize ? fs.f_frsize : 4096;
  // Each file takes whole blocks, the old file it replaces stays until the new
  // one is complete.
  std::uint64_t needed = 0;
  for (;;) {
    archive_entry* e = nullptr;
    const int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) break;
    if (r == ARCHIVE_FATAL)
      throw EZipError("Cannot read archive " + ShownFileName() + ": " + ErrorText(a));
    if (r < ARCHIVE_WARN || archive_entry_filetype(e) != AE_IFREG) continue;
    const std::string name = EntryName(e);
    int code = 0;
    if (!MatchesMask(name, FileMask) || !RefusalOf(name, e, code).empty()) continue;
    if (!archive_entry_size_is_set(e) || archive_entry_size(e) < 0) continue;  // refused later
    const auto size = static_cast<std::uint64_t>(archive_entry_size(e));
    needed += (size + block - 1) / block * block;
  }
  const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * block;
  if (needed > free)
    throw EZipError("Cannot extract archive " + ShownFileName() + ": not enough free space in \"" +
                    upz::EscapeControlChars(BaseDir) + "\": " + Bytes(needed) + " needed, " +
                    Bytes(free) + " free; nothing was extracted");
}

void TZipArchive::ExtractFiles(const std::string& FileMask) {
  TUtf8Locale utf8;
  std::error_code ec;
  std::filesystem::create_directories(BaseDir, ec);
  TFd base(open(BaseDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (base.Get() < 0)
    throw EZipError("Cannot extract archive " + ShownFileName() + " into \"" +
                    upz::EscapeControlChars(BaseDir) +
                    "\": " + (ec ? ec.message() : std::string(std::strerror(errno))));

  CheckFreeSpace(base.Get(), FileMask);
  OpenArchive();
  fRead = true;
  archive* a = fArchive.get();

  const mode_t mask = umask(0);
  umask(mask);
  const size_t nameMax = NameMax(base.Get());
  // Unnamed temporary files are linked in through /proc.
  bool unnamed = UnnamedTemporaryFiles && access("/proc/self/fd", X_OK) == 0;
  // The name of a temporary file in its folder: while it has a name, the
  // signal handlers remove it when the process is stopped.
  const std::string partName = ".~upz" + std::to_string(::getpid()) + ".part";
  TStopSignalGuard signals;

  for (;;) {
    archive_entry* e = nullptr;
    int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) break;
    if (r == ARCHIVE_FATAL)
      throw EZipError("Cannot read archive " + ShownFileName() + ": " + ErrorText(a));
    const std::string name = EntryName(e);
    if (r < ARCHIVE_WARN) {
      Failure(name, archive_errno(a), zfeReadFailed, ErrorText(a));
      continue;
    }
    const bool isDir = archive_entry_filetype(e) == AE_IFDIR;
    if (!isDir && !MatchesMask(name, FileMask)) continue;

    int code = 0;
    const std::string refusal = RefusalOf(name, e, code);
    if (!refusal.empty()) {
      Failure(name, 0, code, refusal);
      continue;
    }
    std::vector<std::string> folders = PathElements(name);
    if (folders.empty()) {
      if (!isDir) Failure(name, 0, zfeRefusedName, "the entry has no name");
      continue;
    }
    std::string leaf;
    if (!isDir) {
      leaf = folders.back();
      folders.pop_back();
    }
    const std::string shown = upz::EscapeControlChars(name);
    TFault fault;
    std::vector<std::string> parts = folders;
    if (!isDir) parts.push_back(leaf);
    for (const std::string& part : parts)
      if (part.size() > nameMax) {
        fault = TFault{zfeWriteFailed, ENAMETOOLONG,
                       "the name \"" + upz::EscapeControlChars(part) + "\" is longer than the " +
                           std::to_string(nameMax) + " bytes a name may have in \"" +
                           upz::EscapeControlChars(BaseDir) + "\""};
        break;
      }
    if (!fault && !isDir && (!archive_entry_size_is_set(e) || archive_entry_size(e) < 0))
      fault = TFault{zfeSizeExceeded, 0, "the entry declares no size, its data are not bounded"};
    if (fault) {
      Failure(name, fault.Errno, fault.Code, fault.Text);
      continue;
    }

    // The folders and the temporary file: these may be tried again.
    TFolderWalk walk(base.Get());
    TFd file;
    bool named = false;  // the temporary file has the name partName
    for (;;) {
      fault = walk.Open(folders, shown);
      if (!fault && !isDir) {
        const int dir = walk.Fd();
        if (unnamed) {
          file = TFd(openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
          // A file system without unnamed files: named ones from here on.
          if (file.Get() < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
            unnamed = false;
        }
        if (!unnamed) {
          SetPartFile(dir, partName);
          named = true;
          const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
          file = TFd(openat(dir, partName.c_str(), flags, 0600));
          // One left by an earlier process of the same number.
          if (file.Get() < 0 && errno == EEXIST && unlinkat(dir, partName.c_str(), 0) == 0)
            file = TFd(openat(dir, partName.c_str(), flags, 0600));
        }
        if (file.Get() < 0) {
          fault = SystemFault(zfeWriteFailed,
                              "cannot make a file in the folder of \"" + shown + "\"", errno);
          if (named) ClearPartFile();
          named = false;
        }
      }
      if (!fault) break;
      walk.Undo();
      if (Failure(name, fault.Errno, fault.Code, fault.Text) != fxaRetry) break;
      fault = {};
    }
    if (fault) continue;
    if (isDir) {
      walk.Keep();
      continue;
    }

    // The data: read through to its end, where the checksum is compared. A
    // failure here cannot be retried, the entry's data being read already.
    const int dir = walk.Fd();
    const la_int64_t declared = archive_entry_size(e);
    la_int64_t end = 0;
    {
      const void* buf = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      while ((r = archive_read_data_block(a, &buf, &size, &offset)) == ARCHIVE_OK) {
        if (offset < 0 || static_cast<la_int64_t>(size) > declared - offset) {
          fault = TFault{
              zfeSizeExceeded, 0,
              "the data exceed the " + std::to_string(declared) + " bytes the entry declares"};
          break;
        }
        if (!WriteAll(file.Get(), static_cast<const char*>(buf), size, offset)) {
          fault = SystemFault(zfeWriteFailed, "cannot write \"" + shown + "\"", errno);
          break;
        }
        end = std::max(end, offset + static_cast<la_int64_t>(size));
        if (OnFileProgress) {
          try {
            OnFileProgress(this, name, end, declared);
          } catch (...) {
            if (named) unlinkat(dir, partName.c_str(), 0);
            ClearPartFile();
            throw;
          }
        }
      }
    }
    const auto discard = [&] {
      if (named) {
        unlinkat(dir, partName.c_str(), 0);
        ClearPartFile();
      }
      file.Reset();
      walk.Undo();
    };
    if (!fault && r != ARCHIVE_EOF) {
      if (r == ARCHIVE_FATAL) {
        discard();
        throw EZipError("Cannot read archive " + ShownFileName() + ": " + ErrorText(a));
      }
      // A warning at the end of the data is a checksum that does not match.
      fault = TFault{zfeReadFailed, archive_errno(a), ErrorText(a)};
    }
    // Fewer data than declared would leave the rest of the file zeros.
    if (!fault && end != declared)
      fault = TFault{zfeReadFailed, 0,
                     "the data hold " + std::to_string(end) + " bytes, the entry declares " +
                         std::to_string(declared)};
    if (!fault) fault = PutInPlace(file.Get(), dir, e, mask, partName, leaf, named, shown);
    if (fault) {
      discard();
      Failure(name, fault.Errno, fault.Code, fault.Text);
      continue;
    }
    ClearPartFile();
    named = false;
    file.Reset();
    // The new name on the disk too; a failure here leaves a complete file.
    fsync(dir);
    walk.Keep();
    if (OnExtractFile)
      OnExtractFile(this, name, static_cast<std::uint32_t>(archive_entry_mode(e)), std::string());
  }
}
