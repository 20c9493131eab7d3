#include "platform/ZipArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fnmatch.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/AnsiText.h"

namespace {

// Names are handed to libarchive as UTF-8 whatever the process's locale is.
class TUtf8Locale {
 public:
  TUtf8Locale() : fLocale(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
    if (fLocale) fOld = uselocale(fLocale);
  }
  ~TUtf8Locale() {
    if (fLocale) {
      uselocale(fOld);
      freelocale(fLocale);
    }
  }
  TUtf8Locale(const TUtf8Locale&) = delete;
  TUtf8Locale& operator=(const TUtf8Locale&) = delete;

 private:
  locale_t fLocale;
  locale_t fOld = LC_GLOBAL_LOCALE;
};

struct TWriterCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};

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

// Why an entry may not be written anywhere, or empty when it may.
std::string RefusalOf(const std::string& name, archive_entry* e, int& code) {
  code = zfeRefusedName;
  if (name.empty()) return "the entry has no name";
  if (name[0] == '/' || (name.size() >= 2 && name[1] == ':'))
    return "an absolute path is not extracted";
  size_t b = 0;
  while (b <= name.size()) {
    size_t p = name.find('/', b);
    if (p == std::string::npos) p = name.size();
    if (name.compare(b, p - b, "..") == 0) return "a path with \"..\" is not extracted";
    b = p + 1;
  }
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

}  // namespace

void TZipArchive::TArchiveCloser::operator()(archive* a) const {
  archive_read_free(a);
}

TZipArchive::TZipArchive(TComponent* AOwner) : TComponent(AOwner) {}

TZipArchive::~TZipArchive() = default;

void TZipArchive::OpenArchive() {
  CloseArchive();
  TUtf8Locale utf8;
  std::unique_ptr<archive, TArchiveCloser> a(archive_read_new());
  if (!a) throw EZipError("Cannot open archive \"" + FileName + "\": out of memory");
  archive_read_support_format_zip(a.get());
  if (archive_read_open_filename(a.get(), FileName.c_str(), 64 * 1024) != ARCHIVE_OK)
    throw EZipError("Cannot open archive \"" + FileName + "\": " + ErrorText(a.get()));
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
    throw EZipError("Cannot extract \"" + Name + "\" from archive \"" + FileName +
                    "\": " + Message);
  return action;
}

void TZipArchive::ExtractFiles(const std::string& FileMask) {
  if (!fArchive || fRead) OpenArchive();
  fRead = true;
  TUtf8Locale utf8;
  archive* a = fArchive.get();

  std::error_code ec;
  std::filesystem::create_directories(BaseDir, ec);
  const std::filesystem::path base = std::filesystem::weakly_canonical(BaseDir, ec);
  if (ec || !std::filesystem::is_directory(base))
    throw EZipError("Cannot extract archive \"" + FileName + "\" into \"" + BaseDir +
                    "\": " + (ec ? ec.message() : std::string("not a folder")));

  // The folder path is resolved already, so every symbolic link on the way to an
  // entry is one found inside the folder: those are refused, as are "..".
  const auto newWriter = [] {
    std::unique_ptr<archive, TWriterCloser> w(archive_write_disk_new());
    archive_write_disk_set_options(w.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    return w;
  };
  std::unique_ptr<archive, TWriterCloser> w = newWriter();
  // A file is written under this name in its folder first and renamed to its own
  // name only when all of it was written and its checksum matched: an entry that
  // fails leaves the file it was to replace as it was.
  const std::string partName = ".~upz" + std::to_string(::getpid()) + ".part";

  for (;;) {
    archive_entry* e = nullptr;
    int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) break;
    if (r == ARCHIVE_FATAL)
      throw EZipError("Cannot read archive \"" + FileName + "\": " + ErrorText(a));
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
    const std::filesystem::path target = base / name;
    const std::filesystem::path written = isDir ? target : target.parent_path() / partName;
    archive_entry_copy_pathname(e, written.c_str());

    bool headerWritten = false;
    for (;;) {
      if (archive_write_header(w.get(), e) >= ARCHIVE_WARN) {
        headerWritten = true;
        break;
      }
      const TZFAction action =
          Failure(name, archive_errno(w.get()), zfeWriteFailed, ErrorText(w.get()));
      // After a failure the writer may refuse everything else: the next try and
      // the next entry get a new one.
      w = newWriter();
      if (action != fxaRetry) break;
    }
    if (!headerWritten) continue;

    // The data: read through to its end, where the checksum is compared. A
    // failure here cannot be retried, the entry's data being read already.
    int failCode = 0;
    int failErrno = 0;
    std::string failText;
    if (!isDir) {
      const void* buf = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      while ((r = archive_read_data_block(a, &buf, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(w.get(), buf, size, offset) < ARCHIVE_WARN) {
          failCode = zfeWriteFailed;
          failErrno = archive_errno(w.get());
          failText = ErrorText(w.get());
          break;
        }
      }
      if (!failCode && r != ARCHIVE_EOF) {
        if (r == ARCHIVE_FATAL) {
          archive_write_finish_entry(w.get());
          std::filesystem::remove(written, ec);
          throw EZipError("Cannot read archive \"" + FileName + "\": " + ErrorText(a));
        }
        // A warning at the end of the data is a checksum that does not match.
        failCode = zfeReadFailed;
        failErrno = archive_errno(a);
        failText = ErrorText(a);
      }
    }
    if (archive_write_finish_entry(w.get()) < ARCHIVE_WARN && !failCode) {
      failCode = zfeWriteFailed;
      failErrno = archive_errno(w.get());
      failText = ErrorText(w.get());
    }
    if (!failCode && !isDir) {
      std::filesystem::rename(written, target, ec);
      if (ec) {
        failCode = zfeWriteFailed;
        failErrno = ec.value();
        failText = "cannot replace \"" + target.string() + "\": " + ec.message();
      }
    }
    if (failCode) {
      if (!isDir) std::filesystem::remove(written, ec);
      w = newWriter();
      Failure(name, failErrno, failCode, failText);
      continue;
    }
    if (!isDir && OnExtractFile)
      OnExtractFile(this, name, static_cast<std::uint32_t>(archive_entry_mode(e)), std::string());
  }
}
