#include "app/upRefDatabase.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <span>

#include "app/upLZ4Frame.h"
#include "app/upSynLZ.h"
#include "app/upZEM10F.h"
#include "platform/Posix.h"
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
    fSource = TFd(open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (fSource.Get() < 0) FailErrno("Cannot open " + source);
    const mode_t mode = IsVirtualFile(target) ? 0600 : 0666;
    // Read and write: the SynLZ decoder writes the target through a mapping.
    fTarget = TFd(open(fTargetPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fTarget.Get() < 0) FailErrno("Cannot create " + target);
    fCreated = true;
  }
  TFilePair(const TFilePair&) = delete;
  TFilePair& operator=(const TFilePair&) = delete;
  ~TFilePair() {
    fTarget.Reset();
    if (fCreated && !fCommitted) unlink(fTargetPath.c_str());
  }
  int Source() const { return fSource.Get(); }
  int Target() const { return fTarget.Get(); }
  void Commit() {
    if (!fTarget.Close()) FailErrno("Cannot write " + fTargetName);
    fCommitted = true;
  }

 private:
  std::string fSourceName, fTargetName, fTargetPath;
  TFd fSource, fTarget;
  bool fCreated = false, fCommitted = false;
};

// A shared mapping of a file (or, where the file system maps no files, memory
// of the same size), unmapped at the end.
class TMapping {
 public:
  TMapping() = default;
  TMapping(const TMapping&) = delete;
  TMapping& operator=(const TMapping&) = delete;
  ~TMapping() {
    if (fData) munmap(fData, fSize);
  }
  // Maps size bytes of fd (size > 0); false when the file system cannot.
  bool Map(int fd, size_t size, int prot) {
    void* p = mmap(nullptr, size, prot, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return false;
    fData = static_cast<uint8_t*>(p);
    fSize = size;
    return true;
  }
  // Anonymous memory instead (the pages read as zero until written).
  void MapMemory(size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    fData = static_cast<uint8_t*>(p);
    fSize = size;
  }
  // Lets go of the pages of the first `upTo` bytes (rounded down to whole
  // pages) that are still in use: they are read again from the file should
  // anything touch them.
  void Release(size_t upTo) {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    upTo = std::min(upTo, fSize) / page * page;
    if (upTo > fReleased) madvise(fData + fReleased, upTo - fReleased, MADV_DONTNEED);
    fReleased = std::max(fReleased, upTo);
  }
  uint8_t* Data() const { return fData; }

 private:
  uint8_t* fData = nullptr;
  size_t fSize = 0;
  size_t fReleased = 0;
};

// How much SynLZ input is decoded between two releases of the pages passed.
constexpr size_t kReleaseStep = size_t(4) << 20;

int32_t Le32(const uint8_t* p) {
  return int32_t(p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

// The resource's bytes are not needed again once copied: hand back the memory
// of its whole pages (read again from the executable should anything touch
// them; the contents never change).
void ReleaseResourcePages(std::span<const uint8_t> bytes) {
#ifdef MADV_PAGEOUT
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (uintptr_t(bytes.data()) + page - 1) / page * page;
  const uintptr_t end = (uintptr_t(bytes.data()) + bytes.size()) / page * page;
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_PAGEOUT);
#else
  (void)bytes;
#endif
}

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  if (!realpath("/proc/self/exe", buf)) FailErrno("Cannot find the path of the program");
  return std::filesystem::path(buf).parent_path().string();
}

}  // namespace

void DecodeLZ4File(const std::string& source, const std::string& target) {
  TFilePair files(source, target);
  struct stat st;
  if (fstat(files.Source(), &st) != 0) FailErrno("Cannot read " + source);
  const size_t size = size_t(st.st_size);
  // The frame is read through a mapping and its blocks decoded where they lie;
  // each decoded block goes out in one write.
  TMapping frame;
  const bool mapped = size > 0 && frame.Map(files.Source(), size, PROT_READ);
  if (mapped) madvise(frame.Data(), size, MADV_SEQUENTIAL);
  try {
    const auto write = [&](const void* buf, size_t n) { WriteAll(files.Target(), target, buf, n); };
    if (mapped) {
      LZ4FrameDecode(frame.Data(), size, write);
    } else {
      LZ4FrameDecode([&](void* buf, size_t n) { return ReadSome(files.Source(), source, buf, n); },
                     write);
    }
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
  if (fileSize < 4)
    Fail("Cannot decode " + source + ": the file holds " + std::to_string(fileSize) +
         " bytes, too few for its 4-byte length");
  // The packed data are read through a mapping, whose pages are let go of
  // once decoded; the database is written straight into its file through a
  // second one. So the memory in use is about the size of the database.
  TMapping packedMap;
  if (packedMap.Map(files.Source(), size_t(fileSize), PROT_READ)) {
    madvise(packedMap.Data(), size_t(fileSize), MADV_SEQUENTIAL);
  } else {
    // A file system that maps no files: read into memory.
    packedMap.MapMemory(size_t(fileSize));
    if (ReadSome(files.Source(), source, packedMap.Data(), size_t(fileSize)) < fileSize)
      Fail("Cannot decode " + source + ": the file is shorter than its length says");
  }
  const uint8_t* file = packedMap.Data();
  const int32_t n = Le32(file);
  if (n < 0) Fail("Cannot decode " + source + ": negative length " + std::to_string(n));
  if (uint64_t(n) != fileSize - 4)
    Fail("Cannot decode " + source + ": it declares " + std::to_string(n) +
         " bytes of SynLZ data but holds " + std::to_string(fileSize - 4));
  if (n == 0) Fail("Cannot decode " + source + ": it holds no SynLZ data, not even a head");
  const uint8_t* packed = file + 4;
  try {
    const uint32_t length = SynLZCheckedLength(packed, size_t(n));
    TMapping output;
    bool direct = false;
    if (length > 0) {
      // Room for the whole database first, so that a full file system is an
      // error here rather than a fault while the mapping is written.
      const int err = posix_fallocate(files.Target(), 0, off_t(length));
      if (err == 0) {
        direct = output.Map(files.Target(), length, PROT_READ | PROT_WRITE);
      } else if (err != EOPNOTSUPP && err != EINVAL) {
        errno = err;
        FailErrno("Cannot write " + target);
      }
      // Where the file system maps no files, the database is made in memory
      // and written out at the end.
      if (!direct) output.MapMemory(length);
    }
    TSynLZDecoder decoder(packed, size_t(n), output.Data(), length);
    while (!decoder.Run(decoder.Consumed() + kReleaseStep))
      packedMap.Release(4 + decoder.Consumed());
    if (!direct && length > 0) WriteAll(files.Target(), target, output.Data(), length);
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
  ReleaseResourcePages(*resource);

  SetVirtualFileCreation(true);
  DecodeLZ4File(image, content);
  DecodeSynLZFile(content, database);
  SetVirtualFileCreation(false);
  cleanup.Done = true;
}
