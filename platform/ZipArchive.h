// Extraction of ZIP archives into a folder, over libarchive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Classes.h"

struct archive;

// What to do with an entry that failed.
enum TZFAction : std::uint8_t { fxaRetry, fxaIgnore, fxaAbort };
enum TZFProcessOperation : std::uint8_t { poExtract };

// An entry was extracted; FileName is its name in the archive ("/" separated).
using TZFExtractFileEvent = std::function<void(TObject* Sender, const std::string& FileName,
                                               std::uint32_t FileAttr, const std::string& Comment)>;
// An entry could not be extracted. Action starts as fxaAbort; fxaIgnore skips the
// entry and goes on, fxaRetry tries it once more, fxaAbort raises EZipError.
using TZFProcessFileFailureEvent = std::function<void(
    TObject* Sender, const std::string& FileName, TZFProcessOperation Operation, int NativeError,
    int ErrorCode, const std::string& ErrorMessage, TZFAction& Action)>;

class EZipError : public Exception {
 public:
  using Exception::Exception;
};

// Error codes passed to OnProcessFileFailure.
constexpr int zfeRefusedName = 1;  // absolute name or ".." among its elements
constexpr int zfeRefusedLink = 2;  // symbolic or hard link, or a special file
constexpr int zfeWriteFailed = 3;  // the file or folder could not be written
constexpr int zfeReadFailed = 4;   // the entry's data could not be read

// Extracts the entries of the archive FileName into BaseDir. Names are taken
// with "\" as a separator too. An entry never lands outside BaseDir: entries with
// an absolute name or ".." among their elements, links and special files are
// refused, and no entry is written through a symbolic link. Existing files are
// replaced (the file is replaced, not written through), folders are created.
// An entry whose data cannot be read or written, or whose checksum does not
// match, is not extracted: the file it was to replace stays as it was.
class TZipArchive : public TComponent {
 public:
  explicit TZipArchive(TComponent* AOwner = nullptr);
  ~TZipArchive() override;

  std::string FileName;
  std::string BaseDir;
  TZFExtractFileEvent OnExtractFile;
  TZFProcessFileFailureEvent OnProcessFileFailure;

  // Opens FileName for reading; raises EZipError naming the file and the reason
  // when it is not a readable ZIP archive.
  void OpenArchive();
  // Extracts the entries whose file-name part matches FileMask ("*.*" and "*"
  // match every name; otherwise a shell pattern, letter case ignored). Raises
  // EZipError when the archive cannot be read on, or a failure is not ignored.
  void ExtractFiles(const std::string& FileMask);
  void CloseArchive();
  bool Active() const { return fArchive != nullptr; }

 private:
  struct TArchiveCloser {
    void operator()(archive* a) const;
  };
  std::unique_ptr<archive, TArchiveCloser> fArchive;
  bool fRead = false;  // entries of the open handle were read already
  TZFAction Failure(const std::string& Name, int NativeError, int ErrorCode,
                    const std::string& Message);
};
