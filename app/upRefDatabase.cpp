#include "app/upRefDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/upLZ4Frame.h"
#include "app/upSynLZ.h"
#include "app/upZEM10F.h"
#include "platform/Resources.h"
#include "platform/VirtualFiles.h"

namespace {

constexpr const char* kResourceType = "SP";
constexpr const char* kResourceName = "CHUANMETA";

[[noreturn]] void Fail(const std::string& what) {
  throw ERefDatabaseError(what);
}

[[noreturn]] void FailErrno(const std::string& what) {
  Fail(what + ": " + std::strerror(errno));
}

class TFd {
 public:
  explicit TFd(int fd = -1) : fFd(fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() {
    if (fFd >= 0) close(fFd);
  }
  int Get() const { return fFd; }
  // Closes and reports whether the close (and so the last writes) succeeded.
  bool Close() {
    const int fd = fFd;
    fFd = -1;
    return fd < 0 || close(fd) == 0;
  }

 private:
  int fFd;
};

size_t ReadSome(int fd, const std::string& name, void* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = read(fd, static_cast<uint8_t*>(buf) + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) FailErrno("Cannot read " + name);
    if (r == 0) break;
    got += size_t(r);
  }
  return got;
}

void WriteAll(int fd, const std::string& name, const void* buf, size_t n) {
  const auto* p = static_cast<const uint8_t*>(buf);
  while (n > 0) {
    const ssize_t r = write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) FailErrno("Cannot write " + name);
    p += r;
    n -= size_t(r);
  }
}

// An opened source and a freshly created target; the target is removed again
// unless Commit is called.
class TFilePair {
 public:
  TFilePair(const std::string& source, const std::string& target)
      : fSourceName(source), fTargetName(target) {
    fTargetPath = PrepareFileCreation(target);
    if (unlink(fTargetPath.c_str()) != 0 && errno != ENOENT)
      FailErrno("Cannot delete the old " + target);
    const std::string sourcePath = ResolveVirtualFile(source);
    fSource = std::make_unique<TFd>(open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (fSource->Get() < 0) FailErrno("Cannot open " + source);
    const mode_t mode = IsVirtualFile(target) ? 0600 : 0666;
    fTarget = std::make_unique<TFd>(
        open(fTargetPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fTarget->Get() < 0) FailErrno("Cannot create " + target);
    fCreated = true;
  }
  TFilePair(const TFilePair&) = delete;
  TFilePair& operator=(const TFilePair&) = delete;
  ~TFilePair() {
    fTarget.reset();
    if (fCreated && !fCommitted) unlink(fTargetPath.c_str());
  }
  int Source() const { return fSource->Get(); }
  int Target() const { return fTarget->Get(); }
  void Commit() {
    if (!fTarget->Close()) FailErrno("Cannot write " + fTargetName);
    fCommitted = true;
  }

 private:
  std::string fSourceName, fTargetName, fTargetPath;
  std::unique_ptr<TFd> fSource, fTarget;
  bool fCreated = false, fCommitted = false;
};

int32_t Le32(const uint8_t* p) {
  return int32_t(p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  if (!realpath("/proc/self/exe", buf)) FailErrno("Cannot find the path of the program");
  return std::filesystem::path(buf).parent_path().string();
}

}  // namespace

void DecodeLZ4File(const std::string& source, const std::string& target) {
  TFilePair files(source, target);
  try {
    LZ4FrameDecode([&](void* buf, size_t n) { return ReadSome(files.Source(), source, buf, n); },
                   [&](const void* buf, size_t n) { WriteAll(files.Target(), target, buf, n); });
  } catch (const ELZ4FrameError& e) {
    Fail("Cannot decode " + source + ": " + e.what());
  }
  files.Commit();
}

void DecodeSynLZFile(const std::string& source, const std::string& target) {
  TFilePair files(source, target);
  struct stat st;
  if (fstat(files.Source(), &st) != 0) FailErrno("Cannot read " + source);
  const uint64_t fileSize = uint64_t(st.st_size);
  uint8_t prefix[4];
  if (ReadSome(files.Source(), source, prefix, 4) < 4)
    Fail("Cannot decode " + source + ": the file holds " + std::to_string(fileSize) +
         " bytes, too few for its 4-byte length");
  const int32_t n = Le32(prefix);
  if (n < 0) Fail("Cannot decode " + source + ": negative length " + std::to_string(n));
  if (uint64_t(n) != fileSize - 4)
    Fail("Cannot decode " + source + ": it declares " + std::to_string(n) +
         " bytes of SynLZ data but holds " + std::to_string(fileSize - 4));
  std::vector<uint8_t> packed(static_cast<size_t>(n));
  if (ReadSome(files.Source(), source, packed.data(), packed.size()) < packed.size())
    Fail("Cannot decode " + source + ": the file is shorter than its length says");
  if (n == 0) Fail("Cannot decode " + source + ": it holds no SynLZ data, not even a head");
  try {
    const uint32_t length = SynLZCheckedLength(packed.data(), packed.size());
    std::vector<uint8_t> data(length);
    SynLZDecompress(packed.data(), packed.size(), data.data(), data.size());
    packed = {};
    if (length > 0) WriteAll(files.Target(), target, data.data(), data.size());
  } catch (const ESynLZError& e) {
    Fail("Cannot decode " + source + ": " + e.what());
  }
  files.Commit();
}

void UnpackReferenceDatabase() {
  AppPath = IncludeTrailingDelimiter(ExecutableFolder());
  const std::string folder = AppPath;
  const std::string image = folder + "CHUANMETA.E2";
  const std::string content = folder + "CHUANMETA.E";
  const std::string database = folder + "CHUANMETA.FDB";

  const auto resource = FindProgramResource(kResourceType, kResourceName);
  if (!resource)
    Fail(std::string("The program holds no resource \"") + kResourceName + "\" of type \"" +
         kResourceType + "\"");
  // Whatever happens below, creation goes back to real files. On success the
  // three files stay reachable by their names until the process ends; a failed
  // unpack leaves none of them.
  struct TCleanup {
    std::string Image, Content, Database;
    bool Done = false;
    ~TCleanup() {
      SetVirtualFileCreation(false);
      if (Done) return;
      ReleaseVirtualFile(Image);
      ReleaseVirtualFile(Content);
      ReleaseVirtualFile(Database);
    }
  } cleanup{image, content, database};

  ReleaseVirtualFile(image);
  TFd fd(CreateVirtualFile(image));
  WriteAll(fd.Get(), image, resource->data(), resource->size());
  if (!fd.Close()) FailErrno("Cannot write " + image);

  SetVirtualFileCreation(true);
  DecodeLZ4File(image, content);
  DecodeSynLZFile(content, database);
  SetVirtualFileCreation(false);
  cleanup.Done = true;
}
