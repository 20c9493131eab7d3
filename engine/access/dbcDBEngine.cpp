/*
 * Provides the base behaviour shared by every engine connection. Assign and AssignTo copy the
 * connection type, database type and dialect options, but only between connections. The Do*
 * methods pass lifecycle events and error texts to optional callbacks, and errors go to the
 * engine's message display when no callback is set. DBConnectionString builds the InterBase
 * address from host, protocol and port. TestConnectInfo reports the database options that the
 * connect sequence records. IsSelectSQL decides which component a query adapter uses for a text.
 */
#include "engine/access/dbcDBEngine.h"

#include <cmath>

#include "engine/model/dbcMsgMngr.h"
#include "platform/StrUtils.h"

TDBCCustomConnection::TDBCCustomConnection(TComponent* AOwner) : TComponent(AOwner) {}

TDBCCustomConnection::~TDBCCustomConnection() = default;

void TDBCCustomConnection::CopyFrom(const TDBCCustomConnection& s) {
  SetConnectionType(s.fConnectionType);
  SetDatabaseType(s.fDatabaseType);
  AssignDialectOptions(s);
}

void TDBCCustomConnection::Assign(const TPersistent* Source) {
  if (auto s = dynamic_cast<const TDBCCustomConnection*>(Source)) {
    // Assigning a connection to itself does nothing; a source of any other type falls back to
    // TComponent.
    if (s != this) CopyFrom(*s);
    return;
  }
  TComponent::Assign(Source);
}

void TDBCCustomConnection::AssignTo(TPersistent* Dest) const {
  if (auto d = dynamic_cast<TDBCCustomConnection*>(Dest)) {
    if (d != this) d->CopyFrom(*this);
    return;
  }
  TComponent::AssignTo(Dest);
}

void TDBCCustomConnection::DoBeforeConnect() {
  if (OnBeforeConnect) OnBeforeConnect(this);
}

void TDBCCustomConnection::DoBeforeDisconnect() {
  if (OnBeforeDisconnect) OnBeforeDisconnect(this);
}

void TDBCCustomConnection::DoAfterConnect() {
  // Session set-up of the MySQL and Oracle dialects would go here.
  if (OnAfterConnect) OnAfterConnect(this);
}

void TDBCCustomConnection::DoAfterDisconnect() {
  if (OnAfterDisconnect) OnAfterDisconnect(this);
}

std::unique_ptr<TDBCQuery> TDBCCustomConnection::CreateQuery(TComponent* /*AOwner*/) {
  // With no query support, TestConnectInfo's probe is null.
  return nullptr;
}

bool TDBCCustomConnection::CreateDatabase() {
  DoErrorMessage("CREATE DATABASE not implemented (" + ClassName() + ").");
  return false;
}

void TDBCCustomConnection::DoErrorMessage(const std::string& aText) {
  // Without a handler the text is still shown, so connect failures are never silent.
  if (OnErrorMessage)
    OnErrorMessage(this, aText);
  else
    ShowEngineMessage(aText);
}

void TDBCCustomConnection::DoLogNextLine(const std::string& aTxt) {
  if (OnLogNextLine) OnLogNextLine(this, aTxt);
}

std::string TDBCCustomConnection::DBConnectionString() const {
  const auto& o = *fConnectionOptions;
  // Non-InterBase types and local databases (empty host) use the bare name.
  if (fDatabaseType != dbInterBase || o.HostName().empty()) return o.DatabaseName();
  switch (o.Protocol()) {
    case ptSPX:
      return o.HostName() + "@" + o.DatabaseName();
    case ptNamedPipe:
      return "\\\\" + o.HostName() + "\\" + o.DatabaseName();
    default:
      // Example: host "srv", port 3051, database "/d/a.fdb" gives "srv/3051:/d/a.fdb"; with port 0
      // it gives "srv:/d/a.fdb".
      if (o.Port() != 0)
        return o.HostName() + "/" + std::to_string(o.Port()) + ":" + o.DatabaseName();
      return o.HostName() + ":" + o.DatabaseName();
  }
}

std::string TDBCCustomConnection::TestConnectInfo() {
  std::string r;
  if (!Connected()) return r;
  // The report asks the connection for a query as a probe of it and frees it
  // again; the Firebird branch sends no SQL.
  std::unique_ptr<TDBCQuery> probe = CreateQuery(this);
  // The probe is a unique_ptr, so each return below frees it.
  if (fDatabaseType != dbInterBase) return r;
  const auto& db = fIBServerOptions->IBDatabaseOptions();
  // An empty server version means no facts were recorded, so the report stays empty.
  if (db.ServerVersion.empty()) return r;
  const auto& co = *fConnectionOptions;
  auto line = [&r](const std::string& s) { r += s + CRLF; };
  line(db.ServerVersion);
  if (!co.ClientLibrary().empty()) line("Client library: " + co.ClientLibrary());
  line("Database name : " + co.DatabaseName());
  if (!fIBServerOptions->DBCharSet().empty())
    line("Character set : " + fIBServerOptions->DBCharSet());
  line("ODS version   : " + std::to_string(db.ODSMajorVersion) + "." +
       std::to_string(db.ODSMinorVersion));
  line("SQL Dialect   : " + std::to_string(db.DBSQLDialect));
  line("Sweep interval: " + std::to_string(db.SweepInterval));
  line("Page size     : " + std::to_string(db.PageSize));
  line(std::string("Read-only     : ") + (db.ReadOnly != 0 ? "True" : "False"));
  line(std::string("Forced writes : ") + (db.ForcedWrites != 0 ? "On" : "Off"));
  // Kilobytes rounded to the nearest integer, halves to even.
  double kb = static_cast<double>(db.NumBuffers) * db.PageSize / 1024.0;
  line("Buffers       : " + std::to_string(db.NumBuffers) + " pages (" +
       std::to_string(static_cast<long long>(std::nearbyint(kb))) + " Kb)");
  return r;
}

// Only a text whose first word after leading trim bytes starts with SELECT counts.
// TDBCFIBQuery::Route sends every other text, including one opening with a comment, to the
// statement path.
bool IsSelectSQL(const std::string& text) {
  size_t b = 0;
  while (b < text.size() && upz::IsTrimByte(text[b])) ++b;
  return upz::StartsText(std::string_view(text).substr(b), "SELECT");
}
