/*
 * Reads a database's shutdown mode and its other user attachments from the monitoring tables over
 * a separate attachment. It shuts the database down to single-user mode or brings it online
 * through the service manager's properties action. TServiceStart assembles the action's start
 * block, and RunProperties attaches to the service manager, starts the action, polls until it has
 * no more output, then detaches. It also names attachments and shutdown modes for messages, and
 * sorts errors into shutdown errors and refused permission.
 */
#include "platform/FbShutdown.h"

#include <ibase.h>

#include <cstdlib>
#include <vector>

#include "platform/FbAccessInterrupt.h"
#include "platform/FbBackup.h"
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

// The start block of a service action, written out: the action, then each
// item as its tag and value (a string with a two-byte length, a number in
// four bytes, a byte).
class TServiceStart {
 public:
  explicit TServiceStart(unsigned char action) { fBytes.push_back(action); }
  // A string item is its tag, then its length with the low byte first, then its bytes: "ab"
  // becomes tag, 2, 0, 'a', 'b'.
  void String(unsigned char tag, const std::string& v) {
    fBytes.push_back(tag);
    fBytes.push_back(static_cast<unsigned char>(v.size() & 0xFF));
    fBytes.push_back(static_cast<unsigned char>((v.size() >> 8) & 0xFF));
    fBytes.insert(fBytes.end(), v.begin(), v.end());
  }
  void Int(unsigned char tag, int v) {
    fBytes.push_back(tag);
    // A number item is its tag, then four bytes with the low byte first: 300 becomes tag, 44, 1,
    // 0, 0.
    for (int i = 0; i < 4; ++i) fBytes.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
  }
  void Byte(unsigned char tag, unsigned char v) {
    fBytes.push_back(tag);
    fBytes.push_back(v);
  }
  const unsigned char* data() const { return fBytes.data(); }
  unsigned size() const { return static_cast<unsigned>(fBytes.size()); }

 private:
  std::vector<unsigned char> fBytes;
};

// Runs one properties action on db's database through its service manager
// and waits for its end.
void RunProperties(const TFbDatabase& db, const std::string& what, TServiceStart& start) {
  // A pending stop is raised before any service attachment is made.
  FbCheckInterrupt();
  const TFbServiceTarget target = FbServiceTarget(db.DBName());
  const std::string context = "Cannot " + what + " database \"" + db.DBName() + "\"";
  if (target.DatabasePath.empty()) throw EFbError(context + ": the database name has no path");
  TClient& c = TClient::Get(db.LibraryName());
  try {
    TStatus st(c);
    const TUtf8Locale utf8;
    TRef<IService> svc(FbAttachServiceManager(c, st.status(), db, target));
    svc->start(st.status(), start.size(), start.data());
    // The action's end: a query answers once the service has nothing more.
    const unsigned char items[] = {isc_info_svc_line};
    std::vector<unsigned char> buf(1024);
    for (;;) {
      svc->query(st.status(), 0, nullptr, sizeof items, items, static_cast<unsigned>(buf.size()),
                 buf.data());
      if (buf[0] != isc_info_svc_line || (buf[1] == 0 && buf[2] == 0)) break;
    }
    svc->detach(st.status());
    svc.forget();
  } catch (const FbException& e) {
    // Client exceptions become EFbError with the action in the text, for example "Cannot shut down
    // database".
    throw c.Error(context, e);
  }
}

// The copy lets FbDatabaseUse open an attachment of its own, with the same name, library, login,
// dialect and timeout, without touching the caller's connection.
void CopyTo(const TFbDatabase& db, TFbDatabase& d) {
  d.SetDBName(db.DBName());
  d.SetLibraryName(db.LibraryName());
  d.DBParams().Assign(&db.DBParams());
  d.SetSQLDialect(db.SQLDialect());
  d.SetConnectTimeout(db.ConnectTimeout());
}

}  // namespace

// The process path is cut to its last component after either slash. A user "SYSDBA" with no
// address, process "/opt/app/tool" and pid 42 reads "SYSDBA on this machine (tool, process 42)",
// with " since ..." added when the time is known.
std::string DescribeAttachment(const TFbAttachmentInfo& a) {
  std::string r = a.User.empty() ? "(no user)" : a.User;
  r += a.RemoteAddress.empty() ? " on this machine" : " from " + a.RemoteAddress;
  std::string process = a.RemoteProcess;
  if (const size_t slash = process.find_last_of("/\\"); slash != std::string::npos)
    process = process.substr(slash + 1);
  if (!process.empty() || a.RemotePid > 0) {
    r += " (";
    r += process.empty() ? "a program" : process;
    if (a.RemotePid > 0) r += ", process " + std::to_string(a.RemotePid);
    r += ")";
  }
  if (!a.Since.empty()) r += " since " + a.Since;
  return r;
}

const char* ShutdownModeName(TFbShutdownMode m) {
  switch (m) {
    case TFbShutdownMode::Online:
      return "online";
    case TFbShutdownMode::Multi:
      return "multi";
    case TFbShutdownMode::Single:
      return "single";
    case TFbShutdownMode::Full:
      return "full";
  }
  // Reached only for a value outside the four named modes.
  return "online";
}

// This attachment itself is left out through current_connection. A shutdown mode outside 0 to 3
// counts as Online, and an empty result leaves the mode at the default of TFbDatabaseUse.
TFbDatabaseUse FbDatabaseUse(const TFbDatabase& db) {
  TFbDatabase d;
  CopyTo(db, d);
  TFbDatabaseUse use;
  d.Open();
  try {
    TFbTransaction tr;
    tr.SetDefaultDatabase(&d);
    tr.TRParams().Add("read");
    tr.StartTransaction();
    TFbDataSet q;
    q.SetDatabase(&d);
    q.SetTransaction(&tr);
    q.SetSQLText("select mon$shutdown_mode from mon$database");
    q.Open();
    if (!q.Eof()) {
      const int m = static_cast<int>(q.Fields(0).AsInteger());
      use.Mode = m >= 0 && m <= 3 ? static_cast<TFbShutdownMode>(m) : TFbShutdownMode::Online;
    }
    q.Close();
    // The engine's own attachments (garbage collector, cache writer) have
    // MON$SYSTEM_FLAG 1 and no user that could be asked to leave.
    q.SetSQLText(
        "select a.mon$attachment_id, trim(a.mon$user), a.mon$remote_address,"
        " a.mon$remote_process, a.mon$remote_pid,"
        " substring(cast(a.mon$timestamp as varchar(32)) from 1 for 19)"
        " from mon$attachments a"
        " where a.mon$attachment_id <> current_connection and coalesce(a.mon$system_flag, 0) = 0"
        " order by a.mon$timestamp, a.mon$attachment_id");
    q.Open();
    for (; !q.Eof(); q.Next()) {
      TFbAttachmentInfo a;
      a.Id = q.Fields(0).AsInt64();
      a.User = upz::TrimRight(q.Fields(1).AsString());
      if (!q.Fields(2).IsNull()) a.RemoteAddress = upz::TrimRight(q.Fields(2).AsString());
      if (!q.Fields(3).IsNull()) a.RemoteProcess = upz::TrimRight(q.Fields(3).AsString());
      if (!q.Fields(4).IsNull()) a.RemotePid = q.Fields(4).AsInt64();
      a.Since = q.Fields(5).AsString();
      use.Others.push_back(a);
    }
    q.Close();
    tr.Commit();
  } catch (...) {
    // On any failure the attachment is abandoned rather than closed, and the error passes on.
    d.Abandon();
    throw;
  }
  d.Close();
  return use;
}

void FbShutdownSingle(const TFbDatabase& db, int graceSeconds) {
  const TFbServiceTarget target = FbServiceTarget(db.DBName());
  TServiceStart start(isc_action_svc_properties);
  start.String(isc_spb_dbname, target.DatabasePath);
  start.Byte(isc_spb_prp_shutdown_mode, isc_spb_prp_sm_single);
  // Without a grace time, the request uses a wait of 0 for attachments to leave, and Acquire
  // treats the resulting isc_shutfail as someone having attached in between. With a grace time,
  // others are forced off once it ends.
  if (graceSeconds < 0)
    start.Int(isc_spb_prp_attachments_shutdown, 0);
  else
    start.Int(isc_spb_prp_force_shutdown, graceSeconds);
  RunProperties(db, "shut down", start);
}

void FbBringOnline(const TFbDatabase& db) {
  const TFbServiceTarget target = FbServiceTarget(db.DBName());
  TServiceStart start(isc_action_svc_properties);
  start.String(isc_spb_dbname, target.DatabasePath);
  start.Byte(isc_spb_prp_online_mode, isc_spb_prp_sm_normal);
  RunProperties(db, "bring online", start);
}

// True for errors reporting a shutdown database or a failed shutdown.
bool FbIsShutdownError(const EFbError& e) {
  return e.HasGdsCode(isc_shutdown) || e.HasGdsCode(isc_shutfail) || e.HasGdsCode(isc_att_shutdown);
}

// The login lacks the privilege to change the database's mode: Acquire reports this as Refused
// instead of raising it.
bool FbIsShutdownRefused(const EFbError& e) {
  return e.HasGdsCode(isc_no_priv) || e.HasGdsCode(isc_adm_task_denied);
}
