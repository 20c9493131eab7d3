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

// The data of an entry were written up to Done of its Total bytes (its declared
// size).
using TZFFileProgressEvent = std::function<void(TObject* Sender, const std::string& FileName,
                                                std::int64_t Done, std::int64_t Total)>;

// Error codes passed to OnProcessFileFailure. The first two are the safety
// rules: such an entry is never written, whatever the folder holds.
constexpr int zfeRefusedName = 1;   // absolute name, ".." among its elements, a control character
constexpr int zfeRefusedLink = 2;   // link, special file, or a symbolic link on its way
constexpr int zfeWriteFailed = 3;   // the file or folder could not be written
constexpr int zfeReadFailed = 4;    // the entry's data could not be read
constexpr int zfeSizeExceeded = 5;  // more data than the entry declares, or no size declared

// Extracts the entries of the archive FileName into BaseDir. Names are taken
// with "\" as a separator too. An entry never lands outside BaseDir: entries with
// an absolute name, ".." among their elements or a control character in their
// name, links and special files are refused, and no entry is written through a
// symbolic link. Existing files are replaced (the file is replaced, not written
// through), folders are created.
// A file is written to a temporary file in its folder, flushed to the disk and
// only then put in place of the old one: an entry whose data cannot be read or
// written (a full disk among the reasons), whose checksum does not match, or
// whose data exceed its declared size, is not extracted and the file it was to
// replace stays as it was; folders made for it are removed again. An entry that
// declares no size is refused. No temporary file outlives the extraction, also
// when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the process during it (the
// handlers in place before are called after the clean-up).
class TZipArchive : public TComponent {
 public:
  explicit TZipArchive(TComponent* AOwner = nullptr);
  ~TZipArchive() override;

  std::string FileName;
  std::string BaseDir;
  TZFExtractFileEvent OnExtractFile;
  TZFProcessFileFailureEvent OnProcessFileFailure;
  TZFFileProgressEvent OnFileProgress;
  // Temporary files are made without a name (O_TMPFILE) and linked in when
  // complete, where the file system allows it; false: always the named
  // ".part" file, as on a file system that does not.
  bool UnnamedTemporaryFiles = true;

  // Opens FileName for reading; raises EZipError naming the file and the reason
  // when it is not a readable ZIP archive.
  void OpenArchive();
  // Extracts the entries whose file-name part matches FileMask ("*.*" and "*"
  // match every name; otherwise a shell pattern, letter case ignored). The
  // declared sizes of the entries to extract are added up first: when the
  // folder's file system has less space free, nothing is written and EZipError
  // names the space needed and free. Raises EZipError when the archive cannot be
  // read on, or a failure is not ignored.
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
  void CheckFreeSpace(int BaseFd, const std::string& FileMask);
  // The archive's name in quotes, control characters escaped, for messages.
  std::string ShownFileName() const;
};
