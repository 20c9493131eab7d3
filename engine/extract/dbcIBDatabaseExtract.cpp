#include "engine/extract/dbcIBDatabaseExtract.h"

#include <exception>
#include <utility>

#include "engine/access/dbcDBEngine.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/model/dbcMsgMngr.h"
#include "platform/StrUtils.h"

namespace {

constexpr std::int32_t kProgressMax = TIBDBExtract::StepCount;

// An extraction that cannot go on.
class EExtractError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace

// ---------------------------------------------------------------------------
// Component.

TIBDBExtract::TIBDBExtract(TComponent* AOwner) : TCustomExtract(AOwner) {
  SetDatabaseType(dbInterBase);
  fProgressMaxValue = kProgressMax;
  fProgressValue = 0;
}

TIBDBExtract::~TIBDBExtract() {
  fQ.reset();
  SetDBCConnection(nullptr);
}

void TIBDBExtract::SetDBCConnection(TDBCCustomConnection* Value) {
  if (Value == fConnection) return;
  if (fConnection) {
    fConnection->RemoveFreeNotification(this);
    RemoveFreeNotification(fConnection);
  }
  fConnection = Value;
  if (fConnection) fConnection->FreeNotification(this);
}

void TIBDBExtract::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomExtract::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent && AComponent == fConnection) {
    fQ.reset();
    fConnection = nullptr;
  }
}

// ---------------------------------------------------------------------------
// The step table.

const std::array<TIBDBExtract::TStep, TIBDBExtract::StepCount>& TIBDBExtract::Steps() {
  static const std::array<TStep, StepCount> steps{{
      {"Functions", false, coFunction, "Extracting functions...", &TIBDBExtract::ExtractFunctions},
      {"Domains", false, coDomain, "Extracting domains...", &TIBDBExtract::ExtractDomains},
      {"Tables", false, coTable, "Extracting tables...", &TIBDBExtract::ExtractTables},
      {"Views", false, coView, "Extracting views...", &TIBDBExtract::ExtractViews},
      {"Generators", false, coGenerator, "Extracting generators...",
       &TIBDBExtract::ExtractGenerators},
      {"Procedures", false, coProcedure, "Extracting procedures...",
       &TIBDBExtract::ExtractProcedures},
      {"Triggers", false, coTrigger, "Extracting triggers...", &TIBDBExtract::ExtractTriggers},
      {"Indexes", false, coIndex, "Extracting indices...", &TIBDBExtract::ExtractIndices},
      {"Exceptions", false, coException, "Extracting exceptions...",
       &TIBDBExtract::ExtractExceptions},
      {"Unique's", false, coUnique, "Extracting unique constraints...",
       &TIBDBExtract::ExtractUniques},
      {"Primary keys", false, coPrimaryKey, "Extracting primary keys...",
       &TIBDBExtract::ExtractPrimaryKeys},
      {"Foreign keys", false, coForeignKey, "Extracting foreign keys...",
       &TIBDBExtract::ExtractForeignKeys},
      {"Checks", false, coCheck, "Extracting check constraints...",
       &TIBDBExtract::ExtractCheckConstraints},
      {"Roles", false, coRole, "Extracting roles...", &TIBDBExtract::ExtractRoles},
      {"Grants", false, coGrant, "Extracting grants...", &TIBDBExtract::ExtractGrants},
      // Writes "Linking dependencies..." itself, between its two halves.
      {"Parsing bodies", true, coDomain, "Parsing bodies...", &TIBDBExtract::ParseBodies},
  }};
  return steps;
}

// ---------------------------------------------------------------------------
// The driver.

bool TIBDBExtract::ExtractDatabase() {
  TCustomExtract::ExtractDatabase();  // clears the message manager
  fProgressMaxValue = kProgressMax;
  fProgressValue = 0;
  DoProgressUpdate(0, kProgressMax);
  DoProgressUpdateEx(false, "Starting", 0, kProgressMax);

  if (!fConnection) {
    DoErrorMessage("TIBDBExtract.ExtractDatabase(): Connection property not assigned.");
    return false;
  }
  if (fConnection->ConnectionType() == cnAbstract) {
    DoErrorMessage("TIBDBExtract.ExtractDatabase(): ConnectionType in Connection not specified.");
    return false;
  }
  if (!fStructure || !fStructure->Objs()) {
    DoErrorMessage("TIBDBExtract.ExtractDatabase(): DBStructure not assigned.");
    return false;
  }

  fStructure->Clear();
  TCustomObjs& objs = *fStructure->Objs();
  objs.ExtractFrom = efDatabase;
  fStructure->SetDatabaseType(DatabaseType());
  objs.SetConnectionOptions(fConnection->ConnectionOptions());

  bool result = true;
  try {
    fQ = fConnection->CreateQuery(this);
    if (!fQ)
      throw EExtractError("TIBDBExtract.ExtractDatabase(): the connection " +
                          fConnection->ClassName() + " creates no queries.");
    RunExtraction();
  } catch (const std::exception& e) {
    DoErrorMessage(e.what());
    result = false;
  }
  FinishExtraction();
  return result;
}

void TIBDBExtract::RunExtraction() {
  TCustomObjs& objs = *fStructure->Objs();
  ProcessPendingMessages();
  fConnection->SetConnected(false);
  fConnection->SetIBServerOptions(objs.IBServerOptions());

  // The adapters report a failed connect through their own error event and
  // stay unconnected: take the reason along into the extractor's error.
  std::string connectError;
  TErrorMessageEvent previous = fConnection->OnErrorMessage;
  fConnection->OnErrorMessage = [&connectError, &previous](TObject* Sender,
                                                           const std::string& ErrText) {
    connectError = ErrText;
    if (previous)
      previous(Sender, ErrText);
    else
      ShowEngineMessage(ErrText);
  };
  try {
    fConnection->SetConnected(true);
  } catch (...) {
    fConnection->OnErrorMessage = std::move(previous);
    throw;
  }
  fConnection->OnErrorMessage = std::move(previous);
  if (!fConnection->Connected()) {
    std::string msg = "TIBDBExtract.ExtractDatabase(): cannot connect to \"" +
                      fConnection->ConnectionOptions().DatabaseName() + "\"";
    throw EExtractError(connectError.empty() ? msg + "." : msg + ": " + connectError);
  }

  objs.SetConnectionOptions(fConnection->ConnectionOptions());
  objs.IBServerOptions().SetIBDatabaseOptions(fConnection->IBServerOptions().IBDatabaseOptions());
  objs.IBServerOptions().SetDBCharSet(fConnection->IBServerOptions().DBCharSet());
  objs.IBServerOptions().SetSQLDialect(fConnection->IBServerOptions().SQLDialect());
  ProcessPendingMessages();

  ExtractCapabilities();
  for (const TStep& step : Steps()) {
    DoProgressUpdateEx(false, step.Text, fProgressValue, kProgressMax);
    if (step.Always || fExtractObjects.Contains(step.Kind)) {
      DoLogNextLine(step.LogLine);
      (this->*step.Run)();
    }
    ++fProgressValue;
    DoProgressUpdate(fProgressValue, kProgressMax);
  }
  DoProgressUpdateEx(false, "Finished", fProgressValue, kProgressMax);
  fProgressValue = kProgressMax;
  DoProgressUpdate(kProgressMax, kProgressMax);
}

void TIBDBExtract::FinishExtraction() {
  fQ.reset();
  try {
    fConnection->SetConnected(false);
  } catch (const std::exception& e) {
    DoErrorMessage(e.what());
  }
}

// ---------------------------------------------------------------------------
// Helpers for the steps.

std::unique_ptr<TDBCQuery> TIBDBExtract::NewQuery() {
  std::unique_ptr<TDBCQuery> q = fConnection->CreateQuery(this);
  if (!q)
    throw EExtractError("TIBDBExtract: the connection " + fConnection->ClassName() +
                        " creates no queries.");
  return q;
}

bool TIBDBExtract::IgnoreIBEObjects() const {
  return Objs().IBServerOptions().IBCompareOptions().IgnoreIBEObjects();
}

TCustomObjs& TIBDBExtract::Objs() const {
  return *fStructure->Objs();
}

void TIBDBExtract::LogObj(const std::string& aName) {
  if (fShowFullLog) DoLogNextLine("---" + aName);
}

TDbObj* TIBDBExtract::OfferObj(std::unique_ptr<TDbObj> aObj, const std::string& aLogName) {
  LogObj(aLogName);
  TDbObj* filed = AddObj(std::move(aObj));
  ProcessPendingMessages();
  return filed;
}

std::string TIBDBExtract::CleanDefault(std::string_view aSource) {
  std::string s;
  s.reserve(aSource.size());
  const size_t n = aSource.size();
  for (size_t i = 0; i < n;) {
    const char c = aSource[i];
    if (c == '\'' || c == '"') {
      // A quoted string is copied whole; a doubled quote does not end it.
      size_t j = i + 1;
      while (j < n) {
        if (aSource[j] == c) {
          if (j + 1 < n && aSource[j + 1] == c) {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      s.append(aSource.substr(i, j - i));
      i = j;
    } else if (c == '/' && i + 1 < n && aSource[i + 1] == '*') {
      size_t end = aSource.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
    } else {
      s += c;
      ++i;
    }
  }
  std::string_view t = upz::TrimView(s);
  if (upz::StartsText(t, "DEFAULT "))
    t.remove_prefix(8);
  else if (!t.empty() && t.front() == '=')
    t.remove_prefix(1);
  return upz::Trim(t);
}

std::string TIBDBExtract::SourceText(std::string_view aSource) {
  std::string s;
  s.reserve(aSource.size() + 16);
  for (size_t i = 0; i < aSource.size(); ++i) {
    const char c = aSource[i];
    if (c == '\r') {
      s += "\r\n";
      if (i + 1 < aSource.size() && aSource[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      s += "\r\n";
    } else {
      s += c;
    }
  }
  return upz::Trim(s);
}

// ---------------------------------------------------------------------------
// Step 0: the capability probe.

void TIBDBExtract::ExtractCapabilities() {
  struct TProbe {
    int Code;
    const char* Table;
    const char* Column;
    bool TIBDBExtract::*Flag;
  };
  static const TProbe probes[] = {
      {2, "RDB$FIELDS", "RDB$FIELD_PRECISION", &TIBDBExtract::fRdbFldPrecision},
      {6, "RDB$RELATIONS", "RDB$RELATION_TYPE", &TIBDBExtract::fRdbRelationType},
      {7, "RDB$GENERATORS", "RDB$DESCRIPTION", &TIBDBExtract::fRdbGnrDescription},
      {8, "RDB$ROLES", "RDB$DESCRIPTION", &TIBDBExtract::fRdbRolDescription},
      {9, "RDB$ROLES", "RDB$SYSTEM_FLAG", &TIBDBExtract::fRdbRolSysFlag},
      {10, "RDB$ROLES", nullptr, &TIBDBExtract::fRdbRoles},
      {11, "RDB$REF_CONSTRAINTS", "RDB$UPDATE_RULE", &TIBDBExtract::fRdbUpdateRule},
      {12, "RDB$REF_CONSTRAINTS", "RDB$DELETE_RULE", &TIBDBExtract::fRdbDeleteRule},
      {14, "RDB$PROCEDURE_PARAMETERS", "RDB$PARAMETER_MECHANISM",
       &TIBDBExtract::fRdbProcParamParameterMechanism},
      {15, "RDB$PROCEDURE_PARAMETERS", "RDB$DEFAULT_SOURCE",
       &TIBDBExtract::fRdbProcParamDefaultSource},
      {16, "RDB$PROCEDURE_PARAMETERS", "RDB$COLLATION_ID", &TIBDBExtract::fRdbProcParamCollationID},
      {13, "RDB$FUNCTION_ARGUMENTS", "RDB$FIELD_PRECISION", &TIBDBExtract::fRdbUdfPrecision},
      {17, "RDB$RELATION_FIELDS", "RDB$GENERATOR_NAME", &TIBDBExtract::fRdbRelFldGeneratorName},
      {18, "RDB$RELATION_FIELDS", "RDB$IDENTITY_TYPE", &TIBDBExtract::fRdbRelFldIdentityType},
      {19, "RDB$PROCEDURE_PARAMETERS", "RDB$RELATION_NAME", &TIBDBExtract::fRdbParamTableColumn},
      {20, "RDB$GENERATORS", "RDB$GENERATOR_INCREMENT", &TIBDBExtract::fRdbGeneratorIncrement},
      {21, "RDB$PROCEDURE_PARAMETERS", "RDB$NULL_FLAG", &TIBDBExtract::fRdbProcParamNullFlag},
  };
  for (const TProbe& p : probes) this->*p.Flag = false;

  std::string sql =
      " select cast(1 as integer) Typ, cast(d.rdb$character_set_name as varchar(64)) Val1, "
      "cast(c.rdb$default_collate_name as varchar(64)) Val2  from rdb$database d left join "
      "rdb$character_sets c ON (d.rdb$character_set_name = c.rdb$character_set_name)";
  for (const TProbe& p : probes) {
    const std::string code = std::to_string(p.Code);
    sql += " union ";
    if (!p.Column)
      sql += "select cast(" + code +
             " as integer), cast(rdb$relation_name as varchar(64)), cast(' ' as varchar(64))  "
             "from rdb$relations where (rdb$relation_name = '" +
             p.Table + "')";
    else
      sql += "select cast(" + code +
             " as integer),  cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as "
             "varchar(64)) from rdb$relation_fields where (rdb$relation_name = '" +
             p.Table + "') and (rdb$field_name = '" + p.Column + "')";
  }

  TDBCQuery& q = *fQ;
  q.SQL()->Clear();
  q.SQL()->Add(sql);
  q.Open();
  TDBCFields& f = *q.Fields();
  while (!q.Eof()) {
    const std::int32_t code = f[0]->AsInteger();
    if (code == 1)
      Objs().IBServerOptions().SetDBCharSet(upz::Trim(f[1]->AsString()));
    else
      for (const TProbe& p : probes)
        if (p.Code == code) this->*p.Flag = true;
    q.Next();
  }
  q.Close();
  q.SQL()->Clear();
}

// ---------------------------------------------------------------------------
// Step 1: external functions.

void TIBDBExtract::ExtractFunctions() {}

// ---------------------------------------------------------------------------
// Step 2: domains.

void TIBDBExtract::ExtractDomains() {}

// ---------------------------------------------------------------------------
// Step 3: tables and their fields.

void TIBDBExtract::ExtractTables() {}

// ---------------------------------------------------------------------------
// Step 4: views.

void TIBDBExtract::ExtractViews() {}

// ---------------------------------------------------------------------------
// Step 5: generators.

void TIBDBExtract::ExtractGenerators() {}

// ---------------------------------------------------------------------------
// Step 6: procedures and their parameters.

void TIBDBExtract::ExtractProcedures() {}

// ---------------------------------------------------------------------------
// Step 7: triggers.

void TIBDBExtract::ExtractTriggers() {}

// ---------------------------------------------------------------------------
// Step 8: indices.

void TIBDBExtract::ExtractIndices() {}

// ---------------------------------------------------------------------------
// Step 9: exceptions.

void TIBDBExtract::ExtractExceptions() {}

// ---------------------------------------------------------------------------
// Step 10: unique constraints.

void TIBDBExtract::ExtractUniques() {}

// ---------------------------------------------------------------------------
// Step 11: primary keys.

void TIBDBExtract::ExtractPrimaryKeys() {}

// ---------------------------------------------------------------------------
// Step 12: foreign keys.

void TIBDBExtract::ExtractForeignKeys() {}

// ---------------------------------------------------------------------------
// Step 13: check constraints.

void TIBDBExtract::ExtractCheckConstraints() {}

// ---------------------------------------------------------------------------
// Step 14: roles.

void TIBDBExtract::ExtractRoles() {}

// ---------------------------------------------------------------------------
// Step 15: grants.

void TIBDBExtract::ExtractGrants() {}

// ---------------------------------------------------------------------------
// Step 16: parsing bodies and linking dependencies. The step's first log line
// comes from the driver; "Linking dependencies..." goes between parsing and
// linking.

void TIBDBExtract::ParseBodies() {
  // Parsing of every body goes here.
  DoLogNextLine("Linking dependencies...");
  // Linking of the uses found goes here.
}
