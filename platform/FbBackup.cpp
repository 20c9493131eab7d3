#include "platform/FbBackup.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/FbAccessInterrupt.h"
#include "platform/FbClient.h"
#include "platform/Posix.h"
#include "platform/StrUtils.h"

using fbclient::TClient;
using fbclient::TRef;
using fbclient::TStatus;
using Firebird::FbException;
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

}  // namespace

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

void FbMakeCopy(const TFbDatabase& db, const std::string& backupFile) {
  FbCheckInterrupt();
  const TFbServiceTarget target = FbServiceTarget(db.DBName());
  std::string user = Credential(db, "user_name");
  std::string password = Credential(db, "password");
  if (!Env("ISC_USER").empty()) user = Env("ISC_USER");
  if (!Env("ISC_PASSWORD").empty()) password = Env("ISC_PASSWORD");
  const std::string context = "Cannot copy database \"" + db.DBName() + "\" to \"" + backupFile +
                              "\"" + (target.Remote ? " on its server" : "");
  if (target.DatabasePath.empty()) throw EFbError(context + ": the database name has no path");
  if (!upz::DescribeControlChar(backupFile).empty())
    throw EFbError(context + ": the name of the copy holds " +
                   upz::DescribeControlChar(backupFile));

  // A file of that name is someone's: never written over, never removed.
  if (!target.Remote && ::access(backupFile.c_str(), F_OK) == 0)
    throw EFbError(context + ": a file of that name exists already");

  TClient& c = TClient::Get(db.LibraryName());
  std::string output;
  try {
    fbclient::TXpb spb(c, IXpbBuilder::SPB_ATTACH);
    // Names are UTF-8 whatever the locale.
    spb.AddTag(isc_spb_utf8_filename);
    if (!user.empty()) spb.AddString(isc_spb_user_name, user);
    if (!password.empty()) spb.AddString(isc_spb_password, password);
    if (target.Remote)
      spb.AddInt(isc_spb_connect_timeout, db.ConnectTimeout());
    else
      spb.AddString(isc_spb_config, "Providers=Engine12");
    TStatus st(c);
    const TUtf8Locale utf8;
    TRef<IService> svc(c.provider()->attachServiceManager(
        st.status(), target.ServiceManager.c_str(), spb.length(), spb.buffer()));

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
      start.AddString(isc_spb_nbk_file, backupFile);
      start.AddInt(isc_spb_nbk_level, 0);
    }
    svc->start(st.status(), start.length(), start.buffer());
    WaitForService(svc.get(), st.status(), output);
    svc->detach(st.status());
    svc.forget();
  } catch (const FbException& e) {
    // What nbackup wrote before it failed may be half a copy: it is no copy.
    if (!target.Remote) ::unlink(backupFile.c_str());
    EFbError error = c.Error(context, e);
    while (!output.empty() && output.back() == '\n') output.pop_back();
    if (!output.empty())
      throw EFbError(std::string(error.what()) + "\n" + output, error.GdsCode(), error.SqlCode());
    throw error;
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
