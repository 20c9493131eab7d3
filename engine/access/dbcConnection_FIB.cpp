#include "engine/access/dbcConnection_FIB.h"

#include <ibase.h>

#include <exception>

#include "platform/FbSqlParams.h"
#include "platform/StrUtils.h"

// --- fields and parameters ---------------------------------------------------

TDBCVariant TDBCFbField::AsVariant() const {
  TFbField& f = Field();
  if (f.IsNull()) return std::monostate{};
  switch (f.Kind()) {
    case TFbField::TKind::Integer:
    case TFbField::TKind::Boolean:
      return f.AsInt64();
    case TFbField::TKind::Scaled:
    case TFbField::TKind::Float:
      return f.AsDouble();
    case TFbField::TKind::Null:
      return std::monostate{};
    default:
      return f.AsString();
  }
}

TDBCField* TDBCFbFields::operator[](int i) {
  fQuery->Fields(i);  // raises for an index out of range
  while (static_cast<int>(fItems.size()) <= i)
    fItems.push_back(std::make_unique<TDBCFbField>(fQuery, static_cast<int>(fItems.size())));
  return fItems[static_cast<size_t>(i)].get();
}

TDBCField* TDBCFbFields::ByName(std::string_view name) {
  return (*this)[fQuery->FieldByName(name).Index()];
}

void TDBCFbParam::SetAsVariant(const TDBCVariant& v) {
  if (std::holds_alternative<std::monostate>(v))
    fParam->Clear();
  else if (auto i = std::get_if<std::int64_t>(&v))
    fParam->SetAsInt64(*i);
  else if (auto d = std::get_if<double>(&v))
    fParam->SetAsDouble(*d);
  else
    fParam->SetAsString(std::get<std::string>(v));
}

TDBCParam* TFIBParams::operator[](int i) {
  if (i < 0 || i >= Count())
    throw EFbError("Parameter index " + std::to_string(i) + " out of range (" +
                   std::to_string(Count()) + " parameters)");
  return fViews[static_cast<size_t>(i)].get();
}

void TFIBParams::Clear() {
  fViews.clear();
  fValues.clear();
}

void TFIBParams::Parse(const std::string& text) {
  Clear();
  for (const auto& n : fbclient::ParseSqlParams(text, true).names) {
    fValues.push_back(std::make_unique<TFbParam>(n));
    fViews.push_back(std::make_unique<TDBCFbParam>(fValues.back().get()));
  }
}

TDBCFbParam* TFIBParams::Find(const std::string& name) {
  for (auto& v : fViews)
    if (!v->Name().empty() && upz::SameText(v->Name(), name)) return v.get();
  return nullptr;
}

// --- TDBCFbQuery and TDBCFIBQuery ---------------------------------------------

TDBCFbQuery::TDBCFbQuery(TComponent* AOwner, TDBCFbConnection* AConnection)
    : TDBCQuery(AOwner, AConnection) {
  if (AConnection) {
    fQuery.SetDatabase(AConnection->Database());
    fQuery.SetTransaction(&AConnection->Transaction());
  }
}

TDBCFIBQuery::TDBCFIBQuery(TComponent* AOwner, TDBCConnectionFIB* AConnection)
    : TDBCFbQuery(AOwner, AConnection) {
  if (AConnection) {
    fQ.SetDatabase(AConnection->Database());
    fQ.SetTransaction(&AConnection->Transaction());
  }
}

void TDBCFIBQuery::SetParamCheck(bool Value) {
  fQ.SetParamCheck(Value);
  fQuery.SetParamCheck(Value);
  fEverRouted = false;  // parse again with the new setting
}

void TDBCFIBQuery::Route(const std::string& text) {
  fFIBParams.Clear();
  if (fQ.ParamCheck()) fFIBParams.Parse(text);
  if (IsSelectSQL(text)) {
    fQuery.SetSQLText(text);
    fQ.SQL().Clear();
  } else {
    fQ.SetSQLText(text);
    fQuery.SQL().Clear();
  }
  fRouted = text;
  fEverRouted = true;
}

void TDBCFIBQuery::SyncSQL() {
  std::string text = fSQL.Text();
  if (!fEverRouted || text != fRouted) Route(text);
}

TDBCParams* TDBCFIBQuery::Params() {
  SyncSQL();
  return &fFIBParams;
}

TDBCParam* TDBCFIBQuery::ParamByName(const std::string& ParamName) {
  SyncSQL();
  if (fFIBParams.Count() == 0) fFIBParams.Parse(fSQL.Text());
  if (TDBCFbParam* p = fFIBParams.Find(ParamName)) return p;
  throw EFbError("Parameter \"" + ParamName + "\" not found");
}

void TDBCFIBQuery::CopyParams(TFbCustomQuery& to) {
  const int n = std::min(fFIBParams.Count(), to.ParamCount());
  for (int i = 0; i < n; ++i) to.Params(i).AssignValue(fFIBParams.Value(i));
}

void TDBCFIBQuery::Prepare() {
  std::string text = fSQL.Text();
  Route(text);
  if (IsSelectSQL(text))
    fQuery.Prepare();
  else
    fQ.Prepare();
}

void TDBCFIBQuery::Open() {
  SyncSQL();
  fQuery.SetSQLText(fSQL.Text());
  CopyParams(fQuery);
  fQuery.Open();
}

void TDBCFIBQuery::ExecSQL() {
  SyncSQL();
  fQ.SetSQLText(fSQL.Text());
  CopyParams(fQ);
  fQ.ExecQuery();
}

void TDBCFIBQuery::Close() {
  if (fQuery.Active()) fQuery.Close();
  fQ.Close();
}

// --- connect and disconnect of both adapters ---------------------------------

namespace dbc_fb {

std::string NotAssigned(const TComponent& c) {
  return c.ClassName() + "(" + c.Name() + "): Database not assigned.";
}

// Whether every name in the catalogue of db can be written in its default
// character set aCharSet. Names are stored in UNICODE_FSS, whatever that set:
// after ALTER DATABASE SET DEFAULT CHARACTER SET WIN1252 a table may still be
// called "ĄČĘ", and an attachment in WIN1252 can neither read nor write that
// name ("Cannot transliterate character between character sets"). The
// server converts each name to aCharSet and fails on the first it cannot.
bool CatalogueNamesFit(TFbDatabase* db, TFbTransaction& tr, const std::string& aCharSet,
                       int odsMajor) {
  static const char* const kNames[][2] = {
      {"RDB$RELATION_NAME", "RDB$RELATIONS"},
      {"RDB$FIELD_NAME", "RDB$RELATION_FIELDS"},
      {"RDB$FIELD_NAME", "RDB$FIELDS"},
      {"RDB$INDEX_NAME", "RDB$INDICES"},
      {"RDB$CONSTRAINT_NAME", "RDB$RELATION_CONSTRAINTS"},
      {"RDB$TRIGGER_NAME", "RDB$TRIGGERS"},
      {"RDB$PROCEDURE_NAME", "RDB$PROCEDURES"},
      {"RDB$PARAMETER_NAME", "RDB$PROCEDURE_PARAMETERS"},
      {"RDB$FUNCTION_NAME", "RDB$FUNCTIONS"},
      {"RDB$GENERATOR_NAME", "RDB$GENERATORS"},
      {"RDB$EXCEPTION_NAME", "RDB$EXCEPTIONS"},
      {"RDB$ROLE_NAME", "RDB$ROLES"},
      {"RDB$COLLATION_NAME", "RDB$COLLATIONS"},
      {"RDB$PACKAGE_NAME", "RDB$PACKAGES"},
      {"RDB$ARGUMENT_NAME", "RDB$FUNCTION_ARGUMENTS"},
  };
  std::string names;
  for (const auto& [column, table] : kNames) {
    // Packages and named function arguments came with Firebird 3 (ODS 12).
    if (odsMajor < 12 && (std::string_view(table) == "RDB$PACKAGES" ||
                          std::string_view(table) == "RDB$FUNCTION_ARGUMENTS"))
      continue;
    names +=
        std::string(names.empty() ? "" : " UNION ALL ") + "SELECT " + column + " N FROM " + table;
  }
  TFbStatement q;
  q.SetDatabase(db);
  q.SetTransaction(&tr);
  q.SetSQLText("SELECT COUNT(*) FROM (" + names + ") WHERE CAST(N AS VARCHAR(63) CHARACTER SET " +
               aCharSet + ") IS NULL");
  try {
    q.ExecQuery();
  } catch (const EFbError& e) {
    if (e.HasGdsCode(isc_transliteration_failed)) return false;
    throw;
  }
  q.Close();
  return true;
}

// The character set db is attached in, its default set being aCharSet: that
// set, so that texts reach columns without a set of their own (NONE) in the
// bytes its users' programs write (a literal of a default, a check or a body
// of a WIN1258 database is stored in WIN1258 bytes); UTF8 where a name in
// the catalogue, or of a script about to run (inUtf8), cannot be written in
// that set. A database without a set stays without one, but for a script
// whose texts go beyond ASCII (scriptInUtf8: over NONE the server keeps a
// comment's or source's other bytes as "?"). No attachment can be in OCTETS:
// a database of that set is attached in UTF8.
std::string AttachmentCharSet(TFbDatabase* db, TFbTransaction& tr, const std::string& aCharSet,
                              int odsMajor, bool inUtf8, bool scriptInUtf8) {
  if (upz::SameText(aCharSet, "OCTETS")) return "UTF8";
  if (aCharSet.empty() || upz::SameText(aCharSet, "NONE")) return scriptInUtf8 ? "UTF8" : aCharSet;
  static const char* const kUnchanged[] = {"UTF8", "UNICODE_FSS"};
  for (const char* s : kUnchanged)
    if (upz::SameText(aCharSet, s)) return aCharSet;
  return !inUtf8 && CatalogueNamesFit(db, tr, aCharSet, odsMajor) ? aCharSet : "UTF8";
}

void Connect(TDBCCustomConnection& cn, TFbDatabase* db, TFbTransaction& tr,
             bool useComponentDialect) {
  if (!db) {
    cn.DoErrorMessage(NotAssigned(cn));
    return;
  }
  if (db->Connected()) return;
  cn.DoBeforeConnect();
  // The first connect, and at most one more with the database's own character
  // set and dialect.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      db->Open();
      tr.SetActive(true);
    } catch (const Exception& e) {
      cn.DoErrorMessage(e.Message());
      if (db->Connected()) {
        try {
          db->Close();
        } catch (const Exception&) {
          // Already reported; the connection is left closed.
        }
      }
    }
    if (!db->Connected()) return;

    std::string charset, wire;
    TFbDatabaseFacts f;
    try {
      f = db->DatabaseFacts();
      TFbStatement q;
      q.SetDatabase(db);
      q.SetTransaction(&tr);
      q.SetSQLText("SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE");
      q.ExecQuery();
      if (!q.Eof()) charset = upz::TrimSpaces(q.FieldByName("RDB$CHARACTER_SET_NAME").AsString());
      q.Close();
      // A reader of the catalogue attaches in UTF8 (UNICODE_FSS on the wire,
      // see TFbDatabase::CatalogueReads): its names and texts are kept in
      // UNICODE_FSS and arrive as stored, where an attachment in a single-byte
      // set would have the server transliterate each one and fail on the
      // first letter that set lacks (a precomposed Vietnamese letter in a
      // comment of a WIN1258 database).
      wire = AttachmentCharSet(db, tr, charset, f.ODSMajorVersion,
                               cn.AttachInUtf8 || db->CatalogueReads(), cn.AttachInUtf8);
    } catch (const Exception& e) {
      cn.DoErrorMessage(e.Message());
      try {
        db->Close();
      } catch (const Exception&) {
      }
      return;
    }
    TIBDatabaseOptions& o = cn.IBServerOptions().IBDatabaseOptions();
    o.ServerVersion = f.ServerVersion;
    o.ODSMajorVersion = f.ODSMajorVersion;
    o.ODSMinorVersion = f.ODSMinorVersion;
    o.PageSize = f.PageSize;
    o.ForcedWrites = f.ForcedWrites;
    o.SweepInterval = f.SweepInterval;
    o.ReadOnly = f.ReadOnly;
    o.NumBuffers = f.NumBuffers;
    o.DBImplementationNo = f.DBImplementationNo;
    o.DBImplementationClass = f.DBImplementationClass;
    o.DBSQLDialect = f.DBSQLDialect;

    const int dialectInUse =
        useComponentDialect ? db->SQLDialect() : cn.IBServerOptions().SQLDialect();
    if (upz::SameText(wire, upz::TrimSpaces(db->DBParam("lc_ctype"))) &&
        f.DBSQLDialect == dialectInUse) {
      cn.IBServerOptions().SetDBCharSet(charset);
      break;
    }
    if (attempt == 1) break;  // connected with the database's own settings already

    cn.IBServerOptions().SetDBCharSet(charset);
    if (useComponentDialect)
      db->SetSQLDialect(f.DBSQLDialect);
    else
      cn.IBServerOptions().SetSQLDialect(static_cast<TIBSQLDialectType>(f.DBSQLDialect));
    tr.SetActive(false);
    db->Close();
    db->SetDBParam("lc_ctype", wire);
  }
  cn.DoAfterConnect();
}

void Disconnect(TDBCCustomConnection& cn, TFbDatabase* db, TFbTransaction& tr) {
  if (!db || !db->Connected()) return;
  cn.DoBeforeDisconnect();
  // A commit that fails is raised to the caller, but only once the work it
  // could not keep is rolled back and the component is disconnected: the
  // adapter never stays behind on a transaction that can neither commit nor
  // be left.
  std::exception_ptr failure;
  if (tr.Active()) {
    try {
      tr.Commit();
    } catch (const Exception&) {
      failure = std::current_exception();
      try {
        tr.Rollback();
      } catch (const Exception&) {
        // Closing the database below releases it.
      }
    }
  }
  try {
    db->Close();
  } catch (const Exception&) {
    if (!failure) failure = std::current_exception();
  }
  cn.DoAfterDisconnect();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace dbc_fb

// --- TDBCFbConnection --------------------------------------------------------

TDBCFbConnection::TDBCFbConnection(TComponent* AOwner, TconnectionType AConnectionType,
                                   bool useComponentDialect)
    : TDBCCustomConnection(AOwner),
      fTransaction(std::make_unique<TFbTransaction>()),
      fUseComponentDialect(useComponentDialect) {
  SetDatabaseType(dbInterBase);
  fSupportedDatabases = TDatabaseSetType{dbInterBase};
  SetConnectionType(AConnectionType);
  // Snapshot isolation, no waiting on lock conflicts; set inactive (disconnect,
  // another database, the end of the adapter) it commits.
  fTransaction->TRParams().Add("concurrency");
  fTransaction->TRParams().Add("nowait");
  fTransaction->SetEndAction(TFbEndAction::Commit);
}

void TDBCFbConnection::EndTransactionAtDestruction() {
  if (fTransaction->Active()) {
    try {
      EndTransaction();
    } catch (const Exception&) {
      // The transaction's own destructor rolls back what could not be committed.
    }
  }
}

void TDBCFbConnection::SetDatabase(TFbDatabase* Value) {
  if (Value == fDatabase) return;
  if (fTransaction->Active()) EndTransaction();
  if (fDatabase) {
    fDatabase->RemoveFreeNotification(this);
    RemoveFreeNotification(fDatabase);
  }
  fDatabase = Value;
  if (fDatabase) fDatabase->FreeNotification(this);
  fTransaction->SetDefaultDatabase(fDatabase);
}

void TDBCFbConnection::Notification(TComponent* AComponent, TOperation Operation) {
  TDBCCustomConnection::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == fDatabase) fDatabase = nullptr;
}

std::string TDBCFbConnection::AttachmentCharSet() const {
  // An extraction attaches in UTF8 where the database's set is another one
  // (see dbc_fb::Connect): its lc_ctype, not the database's set, is the one
  // to come back to.
  const std::string cs = fDatabase ? upz::TrimSpaces(fDatabase->DBParam("lc_ctype")) : "";
  return cs.empty() ? TDBCCustomConnection::AttachmentCharSet() : cs;
}

bool TDBCFbConnection::Connected() {
  return fDatabase && fDatabase->Connected();
}

void TDBCFbConnection::SetConnected(bool Value) {
  if (Value == Connected()) return;
  if (Value)
    dbc_fb::Connect(*this, fDatabase, *fTransaction, fUseComponentDialect);
  else
    dbc_fb::Disconnect(*this, fDatabase, *fTransaction);
}

// The names are matched without regard to case: the FIBPlus entries
// USER_NAME, PASSWORD, SQL_ROLE_NAME, LC_CTYPE are the same lines as the
// IB Objects properties Username, Password, SQLRole, CharSet.
void TDBCFbConnection::DoBeforeConnect() {
  TDBCCustomConnection::DoBeforeConnect();
  if (!fDatabase) return;
  TConnectionOptions& co = ConnectionOptions();
  co.SetDatabaseName(fDatabase->DBName());
  co.SetUserName(fDatabase->DBParam("USER_NAME"));
  co.SetPassword(fDatabase->DBParam("PASSWORD"));
  co.SetRoleName(fDatabase->DBParam("SQL_ROLE_NAME"));
  IBServerOptions().SetSQLDialect(static_cast<TIBSQLDialectType>(fDatabase->SQLDialect()));
  IBServerOptions().SetDBCharSet(fDatabase->DBParam("LC_CTYPE"));
}

// --- TDBCConnectionFIB --------------------------------------------------------

TDBCConnectionFIB::TDBCConnectionFIB(TComponent* AOwner) : TDBCFbConnection(AOwner, cnFIB, false) {}

TDBCConnectionFIB::~TDBCConnectionFIB() {
  EndTransactionAtDestruction();
}

void TDBCConnectionFIB::EndTransaction() {
  fTransaction->SetActive(false);
}

std::unique_ptr<TDBCQuery> TDBCConnectionFIB::CreateQuery(TComponent* AOwner) {
  return std::make_unique<TDBCFIBQuery>(AOwner, this);
}

bool TDBCConnectionFIB::CreateDatabase() {
  if (!fDatabase) {
    DoErrorMessage(dbc_fb::NotAssigned(*this));
    return false;
  }
  try {
    if (fDatabase->Connected()) fDatabase->Close();
    const TConnectionOptions& co = ConnectionOptions();
    fDatabase->SetDBName(co.DatabaseName());
    fDatabase->SetSQLDialect(IBServerOptions().SQLDialect());
    fDatabase->DBParams().Clear();
    fDatabase->SetUseLoginPrompt(co.UserName().empty() || co.Password().empty());
    if (!co.UserName().empty())
      fDatabase->DBParams().Add("USER " + QuoteSqlLiteral(co.UserName(), dbInterBase));
    if (!co.Password().empty())
      fDatabase->DBParams().Add("PASSWORD " + QuoteSqlLiteral(co.Password(), dbInterBase));
    const int pageSize = IBServerOptions().IBDatabaseOptions().PageSize;
    if (pageSize != 0) fDatabase->DBParams().Add("PAGE_SIZE " + std::to_string(pageSize));
    if (!IBServerOptions().DBCharSet().empty())
      fDatabase->DBParams().Add("DEFAULT CHARACTER SET " + IBServerOptions().DBCharSet());
    fDatabase->CreateDatabase();
  } catch (const Exception& e) {
    DoErrorMessage(e.Message());
    return false;
  }
  return true;
}

void TDBCConnectionFIB::ReConnect(const std::string& aCharSet) {
  if (!fDatabase) throw EFbError(dbc_fb::NotAssigned(*this));
  if (fDatabase->Connected()) fDatabase->Close();
  if (!aCharSet.empty()) {
    const TConnectionOptions& co = ConnectionOptions();
    TStringList& p = fDatabase->DBParams();
    const std::string skipTriggers = fDatabase->DBParam("no_db_triggers");
    p.Clear();
    if (!skipTriggers.empty()) p.Add("no_db_triggers=" + skipTriggers);
    if (!co.UserName().empty()) p.Add("user_name=" + co.UserName());
    if (!co.Password().empty()) p.Add("password=" + co.Password());
    if (!co.RoleName().empty()) p.Add("sql_role_name=" + co.RoleName());
    p.Add("lc_ctype=" + aCharSet);
  }
  fDatabase->Open();
  fTransaction->SetActive(true);
}
