#include "platform/FbBackup.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/FbAccessInterrupt.h"
#include "platform/FbClient.h"
#include "platform/Posix.h"
#include "platform/StrUtils.h"

using fbclient::TClient;
using fbclient::TRef;
using fbclient::TStatus;
using Firebird::FbException;
using Firebird::IAttachment;
using Firebird::IService;
using Firebird::IXpbBuilder;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The value of a connection parameter line "name=value" or "name value" of
// db (any spelling TFbDatabase accepts), or "".
std::string Credential(const TFbDatabase& db, const char* name) {
  return db.DBParam(name);
}

// Waits for the started service to end; its output lines are collected. A
// failure of the service comes back as the status of the query.
void WaitForService(IService* svc, Firebird::ThrowStatusWrapper* status, std::string& output) {
  const unsigned char items[] = {isc_info_svc_line};
  std::vector<unsigned char> buf(16384);
  for (;;) {
    svc->query(status, 0, nullptr, sizeof items, items, static_cast<unsigned>(buf.size()),
               buf.data());
    const unsigned char* p = buf.data();
    const unsigned char* end = p + buf.size();
    bool gotText = false;
    while (p < end && *p != isc_info_end) {
      const unsigned char item = *p++;
      if (item == isc_info_truncated || p + 2 > end) {
        gotText = true;
        break;
      }
      const unsigned len = static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
      p += 2;
      if (p + len > end) break;
      if (item == isc_info_svc_line && len > 0) {
        output.append(reinterpret_cast<const char*>(p), len);
        output += '\n';
        gotText = true;
      }
      p += len;
    }
    // An empty line: the service has ended and said everything.
    if (!gotText) return;
  }
}

// A name Firebird's tools take for standard output rather than a file.
bool MeansStandardOutput(const std::string& name) {
  const std::string t = upz::LowerCase(upz::Trim(name));
  return t == "stdout" || t == "-";
}

// A full path on a server of either kind: "/..." or "D:\...", "\\host\...".
bool IsFullServerPath(const std::string& path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  return path.size() > 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
}

TFbCopyName LocalName(const std::string& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return {TFbCopyName::Refused, std::string("it cannot be looked at: ") + std::strerror(errno)};
  }
  if (S_ISLNK(st.st_mode))
    return {TFbCopyName::Taken, "it is a symbolic link (a copy is never written through one)"};
  if (S_ISREG(st.st_mode)) return {TFbCopyName::Taken, "a file of that name exists already"};
  if (S_ISDIR(st.st_mode)) return {TFbCopyName::Taken, "it is a folder"};
  return {TFbCopyName::Taken, "it is a device or another special file, not a plain new file"};
}

// The path a server reports for the one asked about: the same text, or on a
// Windows server (a drive path) the same but for case and the kind of slash.
bool SameServerPath(const std::string& reported, const std::string& asked) {
  if (reported == asked) return true;
  const bool drive = asked.size() > 2 && asked[1] == ':';
  if (!drive || reported.size() != asked.size()) return false;
  for (size_t i = 0; i < asked.size(); ++i) {
    char a = asked[i], b = reported[i];
    if (a == '/') a = '\\';
    if (b == '/') b = '\\';
    if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b)))
      return false;
  }
  return true;
}

// What a server's refusal to open a file as a database says about the file.
enum class TOpenFailure { NoSuchFile, Exists, Unknown };

// The server tells the file it failed on ("I/O error during "open" operation
// for file X") and the system's reason, as a code (isc_arg_unix,
// isc_arg_win32) or the system's text (isc_arg_interpreted, as a server
// sends it). Only "not found" for the very name asked means that nothing is
// there: a copy of nbackup's, for one, is opened and then its delta file is
// not found.
TOpenFailure ClassifyOpenFailure(const ISC_STATUS* v, const std::string& path) {
  if (!v || v[0] != isc_arg_gds) return TOpenFailure::Unknown;
  if (v[1] == isc_bad_db_format) return TOpenFailure::Exists;
  if (v[1] != isc_io_error || v[2] != isc_arg_string || v[4] != isc_arg_string)
    return TOpenFailure::Unknown;
  const std::string operation = reinterpret_cast<const char*>(v[3]);
  const std::string file = reinterpret_cast<const char*>(v[5]);
  if (!SameServerPath(file, path)) return TOpenFailure::Unknown;
  // Read from the file: it was opened.
  if (operation != "open") return TOpenFailure::Exists;
  if (v[6] != isc_arg_gds || v[7] != isc_io_open_err) return TOpenFailure::Unknown;
  const ISC_STATUS type = v[8];
  if (type == isc_arg_end) return TOpenFailure::Unknown;
  const ISC_STATUS value = v[9];
  if (type == isc_arg_unix && value == ENOENT) return TOpenFailure::NoSuchFile;
  // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
  if (type == isc_arg_win32 && (value == 2 || value == 3)) return TOpenFailure::NoSuchFile;
  if (type == isc_arg_interpreted) {
    const std::string text = reinterpret_cast<const char*>(value);
    for (const char* notFound :
         {"No such file or directory", "The system cannot find the file specified",
          "The system cannot find the path specified"})
      if (text.rfind(notFound, 0) == 0) return TOpenFailure::NoSuchFile;
  }
  return TOpenFailure::Unknown;
}

// Asks the server to open the path as a database: the server's answer is the
// only look at its disk a client has. Nothing is written: the attachment is
// made without database triggers and detached at once.
TFbCopyName ServerName(const TFbDatabase& db, const TFbServiceTarget& target,
                       const std::string& file) {
  const std::string prefix = db.DBName().substr(0, db.DBName().size() - target.DatabasePath.size());
  const std::string name = prefix + file;
  TClient& c = TClient::Get(db.LibraryName());
  try {
    fbclient::TXpb dpb(c, IXpbBuilder::DPB);
    dpb.AddTag(isc_dpb_utf8_filename);
    const std::string user = FbLoginUser(db), password = FbLoginPassword(db);
    if (!user.empty()) dpb.AddString(isc_dpb_user_name, user);
    if (!password.empty()) dpb.AddString(isc_dpb_password, password);
    dpb.AddInt(isc_dpb_connect_timeout, db.ConnectTimeout());
    dpb.AddInt(isc_dpb_no_db_triggers, 1);
    TStatus st(c);
    const TUtf8Locale utf8;
    TRef<IAttachment> att(
        c.provider()->attachDatabase(st.status(), name.c_str(), dpb.length(), dpb.buffer()));
    att->detach(st.status());
    att.forget();
    return {TFbCopyName::Taken, "a database of that name exists already on the server"};
  } catch (const FbException& e) {
    const EFbError error = c.Error("", e);
    switch (ClassifyOpenFailure(e.getStatus()->getErrors(), file)) {
      case TOpenFailure::NoSuchFile:
        return {};
      case TOpenFailure::Exists:
        return {TFbCopyName::Taken, "a file of that name exists already on the server"};
      case TOpenFailure::Unknown:
        break;
    }
    return {TFbCopyName::Refused,
            "the server cannot show that no file of that name exists there:\n" +
                std::string(error.what())};
  }
}

// The private folder a local copy is written in before it takes its name;
// removed, with what is in it, when the copy fails.
class TPartialCopy {
 public:
  explicit TPartialCopy(const std::string& backupFile) {
    std::string folder = std::filesystem::path(backupFile).parent_path().string();
    if (folder.empty()) folder = ".";
    std::string pattern = folder + "/.partial-copy-XXXXXX";
    if (!::mkdtemp(pattern.data()))
      throw EFbError("the folder \"" + folder + "\" cannot be written: " + std::strerror(errno));
    fFolder = pattern;
    fFile = fFolder + "/copy";
  }
  ~TPartialCopy() {
    ::unlink(fFile.c_str());
    ::rmdir(fFolder.c_str());
  }
  TPartialCopy(const TPartialCopy&) = delete;
  TPartialCopy& operator=(const TPartialCopy&) = delete;
  const std::string& File() const { return fFile; }

  // Gives the complete copy its name, unless something has taken the name
  // meanwhile (never replaced).
  void MoveTo(const std::string& backupFile) {
    if (::renameat2(AT_FDCWD, fFile.c_str(), AT_FDCWD, backupFile.c_str(), RENAME_NOREPLACE) == 0)
      return;
    // A file system without that kind of rename: a new link cannot replace either.
    if (errno == EINVAL || errno == ENOSYS) {
      if (::link(fFile.c_str(), backupFile.c_str()) == 0) return;
    }
    const int e = errno;
    throw EFbError(e == EEXIST
                       ? std::string("a file of that name appeared while the copy was made")
                       : std::string("the copy cannot be given its name: ") + std::strerror(e));
  }

 private:
  std::string fFolder, fFile;
};

}  // namespace

TFbCopyName FbCheckCopyName(const TFbDatabase& db, const std::string& backupFile) {
  if (upz::Trim(backupFile).empty()) return {TFbCopyName::Refused, "the name of the copy is empty"};
  if (MeansStandardOutput(backupFile))
    return {TFbCopyName::Refused,
            "\"" + backupFile + "\" would be standard output, which is no file; name a new file"};
  if (!upz::DescribeControlChar(backupFile).empty())
    return {TFbCopyName::Refused,
            "the name of the copy holds " + upz::DescribeControlChar(backupFile)};
  const TFbServiceTarget target = FbServiceTarget(db.DBName());
  if (!target.Remote) return LocalName(backupFile);
  if (!IsFullServerPath(backupFile))
    return {TFbCopyName::Refused, "a copy on a server needs the full path of its file there"};
  return ServerName(db, target, backupFile);
}

bool FbLooksLikeLocalCopy(int fd) {
  // Only a plain file is read at all (not a device, not a pipe).
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The header page: pag_type 1 at 0; page size at 16 and ODS version at 18
  // (Firebird's flag 0x8000 set); flags at 42, whose backup state nbackup
  // leaves as "stalled" (0x400) in a level 0 copy.
  unsigned char h[64];
  if (::pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return false;
  const unsigned pageSize = h[16] | (h[17] << 8);
  const unsigned ods = h[18] | (h[19] << 8);
  const unsigned flags = h[42] | (h[43] << 8);
  if (h[0] != 1 || pageSize < 1024 || pageSize > 32768 || (pageSize & (pageSize - 1)) != 0)
    return false;
  if ((ods & 0x8000) == 0 || (flags & 0xC00) != 0x400) return false;
  return st.st_size >= pageSize && st.st_size % pageSize == 0;
}

TFbServiceTarget FbServiceTarget(const std::string& databaseName) {
  TFbServiceTarget t;
  t.Remote = FbIsRemoteName(databaseName);
  if (!t.Remote) {
    t.ServiceManager = "service_mgr";
    t.DatabasePath = databaseName;
    return t;
  }
  const std::string lower = upz::LowerCase(databaseName);
  for (const char* scheme : {"inet://", "inet4://", "inet6://"}) {
    if (lower.rfind(scheme, 0) != 0) continue;
    // inet://host[:port]/path: the path is everything after the host's slash.
    const size_t hostStart = std::string(scheme).size();
    const size_t slash = databaseName.find('/', hostStart);
    t.ServiceManager = databaseName.substr(0, slash + 1) + "service_mgr";
    t.DatabasePath = slash == std::string::npos ? "" : databaseName.substr(slash + 1);
    return t;
  }
  const size_t colon = databaseName.find(':');
  t.ServiceManager = databaseName.substr(0, colon + 1) + "service_mgr";
  t.DatabasePath = databaseName.substr(colon + 1);
  return t;
}

std::string FbLoginUser(const TFbDatabase& db) {
  return Env("ISC_USER").empty() ? Credential(db, "user_name") : Env("ISC_USER");
}

std::string FbLoginPassword(const TFbDatabase& db) {
  return Env("ISC_PASSWORD").empty() ? Credential(db, "password") : Env("ISC_PASSWORD");
}

IService* FbAttachServiceManager(TClient& c, Firebird::ThrowStatusWrapper* status,
                                 const TFbDatabase& db, const TFbServiceTarget& target) {
  fbclient::TXpb spb(c, IXpbBuilder::SPB_ATTACH);
  // Names are UTF-8 whatever the locale.
  spb.AddTag(isc_spb_utf8_filename);
  const std::string user = FbLoginUser(db), password = FbLoginPassword(db);
  if (!user.empty()) spb.AddString(isc_spb_user_name, user);
  if (!password.empty()) spb.AddString(isc_spb_password, password);
  if (target.Remote)
    spb.AddInt(isc_spb_connect_timeout, db.ConnectTimeout());
  else
    spb.AddString(isc_spb_config, "Providers=Engine12");
  return c.provider()->attachServiceManager(status, target.ServiceManager.c_str(), spb.length(),
                                            spb.buffer());
}

void FbMakeCopy(const TFbDatabase& db, const std::string& backupFile) {
  FbCheckInterrupt();
  const TFbServiceTarget target = FbServiceTarget(db.DBName());
  const std::string user = FbLoginUser(db), password = FbLoginPassword(db);
  const std::string context = "Cannot copy database \"" + db.DBName() + "\" to \"" + backupFile +
                              "\"" + (target.Remote ? " on its server" : "");
  if (target.DatabasePath.empty()) throw EFbError(context + ": the database name has no path");

  // Only a plain new file: a name that is someone's is never written over,
  // never removed.
  const TFbCopyName name = FbCheckCopyName(db, backupFile);
  if (name.State != TFbCopyName::Free) throw EFbError(context + ": " + name.Reason);
  std::unique_ptr<TPartialCopy> partial;
  if (!target.Remote) {
    FbCheckRoomForDelta(db.DBName());
    FbCheckRoomForCopy(db.DBName(), backupFile);
    try {
      partial = std::make_unique<TPartialCopy>(backupFile);
    } catch (const EFbError& e) {
      throw EFbError(context + ": " + e.what());
    }
  }

  TClient& c = TClient::Get(db.LibraryName());
  std::string output;
  try {
    TStatus st(c);
    const TUtf8Locale utf8;
    TRef<IService> svc(FbAttachServiceManager(c, st.status(), db, target));

    fbclient::TXpb start(c, IXpbBuilder::SPB_START);
    if (target.Remote) {
      // A Firebird 3 server whose nbackup service fails (its file cannot be
      // made, the disk fills) stops answering every client: on a server the
      // copy is gbak's, whose failures end only the service.
      start.AddTag(isc_action_svc_backup);
      start.AddString(isc_spb_dbname, target.DatabasePath);
      start.AddString(isc_spb_bkp_file, backupFile);
    } else {
      start.AddTag(isc_action_svc_nbak);
      start.AddString(isc_spb_dbname, target.DatabasePath);
      start.AddString(isc_spb_nbk_file, partial->File());
      start.AddInt(isc_spb_nbk_level, 0);
    }
    svc->start(st.status(), start.length(), start.buffer());
    WaitForService(svc.get(), st.status(), output);
    svc->detach(st.status());
    svc.forget();
  } catch (const FbException& e) {
    // What nbackup wrote before it failed is in the private folder, which
    // goes with partial; nothing else is removed.
    EFbError error = c.Error(context, e);
    while (!output.empty() && output.back() == '\n') output.pop_back();
    if (!output.empty())
      throw EFbError(std::string(error.what()) + "\n" + output, error.GdsCode(), error.SqlCode());
    throw error;
  }
  if (partial) {
    try {
      partial->MoveTo(backupFile);
    } catch (const EFbError& e) {
      throw EFbError(context + ": " + e.what());
    }
  }
  FbCheckInterrupt();
}

std::int64_t FbFreeBytes(const std::string& folder) {
  struct statvfs sv {};
  if (::statvfs(folder.c_str(), &sv) != 0) return -1;
  return static_cast<std::int64_t>(sv.f_bavail) * static_cast<std::int64_t>(sv.f_frsize);
}

void FbCheckRoomForCopy(const std::string& databaseName, const std::string& backupFile) {
  const TFbServiceTarget target = FbServiceTarget(databaseName);
  if (target.Remote) return;
  namespace fs = std::filesystem;
  const std::string context =
      "Cannot copy database \"" + databaseName + "\" to \"" + backupFile + "\": ";
  std::error_code ec;
  const auto size = fs::file_size(target.DatabasePath, ec);
  if (ec) throw EFbError(context + "its size cannot be read: " + ec.message());
  std::string folder = fs::path(backupFile).parent_path().string();
  if (folder.empty()) folder = ".";
  const std::int64_t needed = static_cast<std::int64_t>(size);
  const std::int64_t free = FbFreeBytes(folder);
  if (free < 0)
    throw EFbError(context + "the free space of \"" + folder +
                   "\" cannot be read: " + std::strerror(errno));
  if (free < needed)
    throw EFbError(context + "not enough free space in \"" + folder + "\", " +
                   std::to_string(needed) + " bytes (the size of \"" + target.DatabasePath +
                   "\") needed, " + std::to_string(free) +
                   " bytes free; free some space on that disk");
}

void FbCheckRoomForDelta(const std::string& databaseName) {
  const TFbServiceTarget target = FbServiceTarget(databaseName);
  if (target.Remote) return;
  std::string folder = std::filesystem::path(target.DatabasePath).parent_path().string();
  if (folder.empty()) folder = ".";
  const std::string context = "Cannot copy database \"" + databaseName + "\": ";
  const std::int64_t free = FbFreeBytes(folder);
  if (free < 0)
    throw EFbError(context + "the free space of \"" + folder +
                   "\" cannot be read: " + std::strerror(errno));
  if (free < kFbDeltaRoom)
    throw EFbError(context + "not enough free space beside it in \"" + folder +
                   "\" for the changes made while it is copied (its delta file), " +
                   std::to_string(kFbDeltaRoom) + " bytes needed, " + std::to_string(free) +
                   " bytes free; free some space on that disk");
}

int FbBackupState(TFbDatabase& db) {
  TFbTransaction tr;
  tr.SetDefaultDatabase(&db);
  tr.StartTransaction();
  TFbDataSet q;
  q.SetDatabase(&db);
  q.SetTransaction(&tr);
  q.SetSQLText("select mon$backup_state from mon$database");
  q.Open();
  const int state = q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
  q.Close();
  tr.Commit();
  return state;
}

void FbEndBackupMode(TFbDatabase& db) {
  TFbTransaction tr;
  tr.SetDefaultDatabase(&db);
  tr.StartTransaction();
  TFbStatement st;
  st.SetDatabase(&db);
  st.SetTransaction(&tr);
  st.SetSQLText("alter database end backup");
  st.ExecQuery();
  tr.Commit();
}
