#include "engine/extract/dbcIBDatabaseExtract.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/access/dbcConnection_FIB.h"
#include "engine/access/dbcDBEngine.h"
#include "engine/extract/dbcPackedRows.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/model/dbcMsgMngr.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Exc.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/script/dbcIBExParser.h"
#include "platform/FbAccess.h"
#include "platform/StrUtils.h"

namespace {

constexpr std::int32_t kProgressMax = TIBDBExtract::StepCount;

// An extraction that cannot go on.
class EExtractError : public Exception {
 public:
  using Exception::Exception;
};

// A catalogue name without the blanks a CHAR column pads it with. Leading
// blanks and control characters are the name's own (a quoted name may hold
// them) and stay.
std::string Unpadded(std::string_view s) {
  const size_t e = s.find_last_not_of(' ');
  return std::string(e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1));
}

// A catalogue name or text as read, without its padding.
std::string Text(TDBCField* f) {
  return Unpadded(f->AsString());
}

// A catalogue number; null counts as 0.
std::int32_t Int(TDBCField* f) {
  return f->IsNull() ? 0 : f->AsInteger();
}

// Sets the SQL text of a query from its lines.
void SetLines(TDBCQuery& q, std::initializer_list<std::string_view> lines) {
  TStringList& sql = *q.SQL();
  sql.Clear();
  for (std::string_view l : lines)
    if (!l.empty()) sql.Add(std::string(l));
}

// The check condition of a domain: without a leading CONSTRAINT and CHECK.
std::string DomainCheck(const std::string& aSource) {
  std::string s = upz::Trim(aSource);
  if (upz::StartsText(s, "CONSTRAINT")) s = upz::Trim(std::string_view(s).substr(10));
  if (upz::StartsText(s, "CHECK")) s = upz::Trim(std::string_view(s).substr(5));
  return s;
}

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
  fDimensions.reset();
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
  // The extraction's attachment reads the catalogue and nothing else.
  if (auto* fb = dynamic_cast<TDBCFbConnection*>(fConnection)) fb->SetCatalogueReads(true);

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
  // Inline texts save the round trips of blob reads over a network; the
  // embedded engine reads a blob for less than it casts one.
  fInlineTexts = upz::SameText(fConnection->IBServerOptions().DBCharSet(), "UTF8") &&
                 FbIsRemoteName(fConnection->ConnectionOptions().DatabaseName());
  ProcessPendingMessages();

  ExtractCapabilities();
  ExtractDatabaseSettings();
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
  fDimensions.reset();
  try {
    fConnection->SetConnected(false);
  } catch (const std::exception& e) {
    DoErrorMessage(e.what());
  }
  if (auto* fb = dynamic_cast<TDBCFbConnection*>(fConnection)) fb->SetCatalogueReads(false);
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

namespace {

// A query for a catalogue query of many rows: over the network, from
// Firebird 2 on, its rows come packed (dbcPackedRows.h), a few round trips
// whatever their number; an in-process engine reads them as they are.
std::unique_ptr<TDBCQuery> ManyRows(std::unique_ptr<TDBCQuery> aQuery,
                                    TDBCCustomConnection* aConnection, TCustomObjs& aObjs) {
  if (aObjs.IBServerOptions().IBDatabaseOptions().ODSMajorVersion < 11 ||
      !dbcpacked::OverTheNetwork(aConnection))
    return aQuery;
  return std::make_unique<dbcpacked::TPackedQuery>(std::move(aQuery));
}

}  // namespace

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

namespace {

// A default read from its stored text: the value as compared, and the text as
// stored, which a statement that creates the object writes.
void ReadDefault(TFldData& aFld, std::string_view aSource) {
  aFld.FDefValue = TIBDBExtract::CleanDefault(aSource);
  aFld.DefSource = upz::Trim(aSource);
  aFld.DefSourceOf = aFld.FDefValue;
}

}  // namespace

std::string TIBDBExtract::SourceText(std::string_view aSource) {
  // The line breaks stay as stored (LF, or CR LF from a Windows client):
  // they are part of the text the server keeps and isql -x shows, and a
  // statement written from it sends them as they are.
  return upz::Trim(aSource);
}

void TIBDBExtract::InferNumericType(TFldData& aFld, std::int32_t aType, std::int32_t aSubType,
                                    std::int32_t aScale, std::int32_t aPrecision, bool hasPrecision,
                                    bool odsGE10) {
  // 26 is INT128, the storage of NUMERIC/DECIMAL of 19 to 38 digits.
  const bool integral =
      aType == 7 || aType == 8 || aType == 27 || aType == 26 || (aType == 16 && odsGE10);
  if (hasPrecision) {
    aFld.Precision = aPrecision;
    if (integral && aPrecision > 0) {
      const std::int32_t cap = aType == 7    ? 4
                               : aType == 8  ? 9
                               : aType == 16 ? 18
                               : aType == 26 ? 38
                                             : 15;
      const std::int32_t p = std::min(aPrecision, cap);
      aFld.NumericFieldType = aFld.FieldType;
      if (aSubType == 1 || aSubType == 2) {
        aFld.FieldType = aSubType == 1 ? iftNumeric : iftDecimal;
        aFld.Precision = p;
        aFld.Scale = -aScale;
        return;
      }
    }
  } else {
    aFld.Precision = 0;
  }
  if (aType == 24 || aType == 25) aFld.Precision = aType == 24 ? 16 : 34;  // DECFLOAT
  if (aScale < 0) {
    switch (aType) {
      case 7:
        aFld.Precision = 4;
        break;
      case 8:
        aFld.Precision = 9;
        break;
      case 16:
        aFld.Precision = 18;
        break;
      case 27:
        aFld.Precision = 15;
        break;
      case 26:
        aFld.Precision = 38;
        break;
      default:
        break;
    }
    aFld.Scale = -aScale;
    if (aSubType == 0) {
      aFld.NumericFieldType = aFld.FieldType;
      aFld.FieldType = iftNumeric;
    }
  }
}

void TIBDBExtract::SetRelationType(TTblData& aTbl, std::string_view aRelationType) {
  if (aRelationType == "GLOBAL TEMPORARY") {
    aTbl.GlobalTemporary = true;
  } else if (aRelationType == "GLOBAL TEMPORARY DELETE" || aRelationType == "5") {
    aTbl.GlobalTemporary = true;
    aTbl.TblOnCommit = tocDelete;
  } else if (aRelationType == "GLOBAL TEMPORARY PRESERVE" || aRelationType == "4") {
    aTbl.GlobalTemporary = true;
    aTbl.TblOnCommit = tocPreserve;
  }
}

std::int32_t TIBDBExtract::FieldCharLength(TDBFieldType aType, std::int32_t aCharLength,
                                           std::int32_t aFieldLength) {
  const bool charType = aType == iftVarchar || aType == iftChar || aType == iftCstring;
  return charType && aCharLength == 0 ? aFieldLength : aCharLength;
}

bool TIBDBExtract::OdsGE10() const {
  return Objs().IBServerOptions().ODS_GE10();
}

std::string TIBDBExtract::TextColumns(const std::string& aExpr, const std::string& aAlias,
                                      int aLength) const {
  if (!fInlineTexts) return aExpr + " " + aAlias;
  const std::string n = std::to_string(aLength);
  return "case when char_length(" + aExpr + ") <= " + n + " then cast(" + aExpr + " as varchar(" +
         n + ")) end " + aAlias + "_T, case when char_length(" + aExpr + ") > " + n + " then " +
         aExpr + " end " + aAlias;
}

const TDbArrayBounds* TIBDBExtract::ArrayBoundsOf(const std::string& aFieldSource) {
  if (!fDimensions) {
    // Every array's bounds in one query, the first time an array turns up.
    fDimensions = std::make_unique<std::unordered_map<std::string, TDbArrayBounds>>();
    std::unique_ptr<TDBCQuery> q = NewQuery();
    SetLines(*q, {"Select dm.*", "from rdb$field_dimensions dm",
                  "order by dm.rdb$field_name, dm.rdb$dimension"});
    q->Open();
    TDBCField* name = q->FieldByName("RDB$FIELD_NAME");
    TDBCField* lower = q->FieldByName("RDB$LOWER_BOUND");
    TDBCField* upper = q->FieldByName("RDB$UPPER_BOUND");
    while (!q->Eof()) {
      (*fDimensions)[Text(name)].push_back({Int(lower), Int(upper)});
      q->Next();
    }
    q->Close();
  }
  auto it = fDimensions->find(aFieldSource);
  return it == fDimensions->end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------
// Helpers of the key, index, generator, exception, role and grant steps.

namespace {

// Replaces the query's text by the lines, joined by line breaks.
void SetSQL(TDBCQuery& q, std::initializer_list<const char*> aLines) {
  q.SQL()->Clear();
  for (const char* l : aLines)
    if (l) q.SQL()->Add(l);
}

std::string Str(TDBCQuery& q, const char* aField) {
  TDBCField* f = q.FieldByName(aField);
  return f && !f->IsNull() ? f->AsString() : std::string();
}

std::string TrimStr(TDBCQuery& q, const char* aField) {
  return Unpadded(Str(q, aField));
}

std::int32_t Int(TDBCQuery& q, const char* aField) {
  TDBCField* f = q.FieldByName(aField);
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

// The count of a one-row count query.
std::int32_t CountOf(TDBCQuery& q) {
  q.Open();
  std::int32_t n = q.Eof() ? 0 : (*q.Fields())[0]->AsInteger();
  q.Close();
  return n;
}

// Name rule of the constraint steps: a server-generated INTEG_ name becomes
// the system name and leaves the name empty.
void SetConstraintName(TCtrData& c, const std::string& aName) {
  if (upz::StartsText(aName, "INTEG_")) {
    c.SysName = aName;
    c.SetObjName("");
  } else {
    c.SetObjName(aName);
  }
}

// Index rule of the key steps: the backing index is named in a USING clause
// unless it is a system index, or carries the key's name and is ascending.
void SetUsingIndex(TCtrData& c, const std::string& aIndex, std::int32_t aIndexType) {
  if (aIndex.empty() || upz::StartsText(aIndex, "RDB$")) return;
  if (aIndex == c.ObjName() && aIndexType == 0) return;
  c.UsingIndex = aIndex;
  c.UsingDescIndex = aIndexType != 0;
}

}  // namespace

bool TIBDBExtract::OfferConstraint(std::unique_ptr<TCtrData> aCtr, TDbObject aKind) {
  if (!aCtr) return false;
  const bool ok = aCtr->ObjName().empty() ? AcceptObjName(aCtr->TblName(), dboTable)
                                          : AcceptObjName(aCtr->ObjName(), aKind);
  ProcessPendingMessages();
  if (!ok) return false;
  // Unnamed keys of one text (two foreign keys of the same columns to the
  // same table, say) are all kept, each under its own key.
  TCtrData* added = aCtr.get();
  std::unique_ptr<TDbObj> o(std::move(aCtr));
  while (!Objs().AddObj(o, false) && o && added->ObjName().empty() &&
         Objs().Ctr.ObjectOf(added->ObjKeyDef()))
    ++added->Twin;
  return !o;
}

void TIBDBExtract::LinkToTable(TDbObj* aObj, const std::string& aTable, const std::string& aField) {
  TTblData* t = Objs().GetTable(aTable);
  if (!t) return;
  if (aField.empty())
    Objs().LinkDepend(aObj, t);
  else if (TFldData* f = t->FieldByName(aField))
    Objs().LinkDepend(aObj, f);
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

void TIBDBExtract::ExtractDatabaseSettings() {
  TIBDatabaseOptions& o = Objs().IBServerOptions().IBDatabaseOptions();
  o.Linger = 0;
  o.CharSetDefaultCollations.clear();
  TDBCQuery& q = *fQ;
  std::string sql =
      " select cast(1 as integer) Typ, cast(c.rdb$character_set_name as varchar(63)) Val1, "
      "cast(c.rdb$default_collate_name as varchar(63)) Val2 from rdb$character_sets c "
      "where c.rdb$default_collate_name <> c.rdb$character_set_name";
  if (o.ODSMajorVersion >= 12)
    sql +=
        " union select cast(2 as integer), cast(d.rdb$linger as varchar(63)), "
        "cast(null as varchar(63)) from rdb$database d where d.rdb$linger is not null";
  q.SQL()->Clear();
  q.SQL()->Add(sql);
  q.Open();
  TDBCFields& f = *q.Fields();
  while (!q.Eof()) {
    if (f[0]->AsInteger() == 1)
      o.CharSetDefaultCollations[upz::Trim(f[1]->AsString())] = upz::Trim(f[2]->AsString());
    else
      o.Linger = std::atoi(upz::Trim(f[1]->AsString()).c_str());
    q.Next();
  }
  q.Close();

  // The database's mappings (its own, not the server's global ones).
  o.Mappings.clear();
  if (o.ODSMajorVersion >= 12) {
    q.SQL()->Clear();
    q.SQL()->Add(
        "select m.rdb$map_name, m.rdb$map_using, m.rdb$map_plugin, m.rdb$map_db, "
        "m.rdb$map_from_type, m.rdb$map_from, m.rdb$map_to_type, m.rdb$map_to "
        "from rdb$auth_mapping m where coalesce(m.rdb$system_flag, 0) = 0");
    q.Open();
    auto text = [&f](int i) {
      return f[i]->IsNull() ? std::string() : upz::Trim(f[i]->AsString());
    };
    while (!q.Eof()) {
      TDbMapping& m = o.Mappings[text(0)];
      m.Using = text(1);
      m.Plugin = text(2);
      m.Db = text(3);
      m.FromType = text(4);
      m.From = text(5);
      m.ToType = f[6]->IsNull() ? 0 : f[6]->AsInteger();
      m.To = text(7);
      q.Next();
    }
    q.Close();
  }

  // The database's comment.
  q.SQL()->Clear();
  q.SQL()->Add("select d.rdb$description from rdb$database d");
  q.Open();
  o.Description = q.Eof() || f[0]->IsNull() ? std::string() : f[0]->AsString();
  q.Close();

  // The database's own collations, written as isql -x writes them, without
  // the COLL-VERSION the server adds itself (the ICU version of its machine).
  o.Collations.clear();
  q.SQL()->Clear();
  q.SQL()->Add(
      "select c.rdb$collation_name, s.rdb$character_set_name, c.rdb$collation_attributes, "
      "c.rdb$base_collation_name, c.rdb$specific_attributes from rdb$collations c "
      "join rdb$character_sets s on s.rdb$character_set_id = c.rdb$character_set_id "
      "where coalesce(c.rdb$system_flag, 0) = 0 order by c.rdb$collation_name");
  q.Open();
  while (!q.Eof()) {
    const std::string name = Unpadded(f[0]->AsString());
    const std::int32_t attrs = f[2]->IsNull() ? 0 : f[2]->AsInteger();
    std::string def = "FOR " + upz::Trim(f[1]->AsString()) + " FROM EXTERNAL (" +
                      QuoteSqlLiteral(upz::Trim(f[3]->AsString()), dbInterBase) + ")";
    if (attrs & 1) def += " PAD SPACE";
    if (attrs & 2) def += " CASE INSENSITIVE";
    if (attrs & 4) def += " ACCENT INSENSITIVE";
    std::string specific;
    std::stringstream attributes(f[4]->IsNull() ? std::string() : f[4]->AsString());
    for (std::string a; std::getline(attributes, a, ';');)
      if (!a.empty() && !upz::StartsText(a, "COLL-VERSION="))
        specific += (specific.empty() ? "" : ";") + a;
    if (!specific.empty()) def += " " + QuoteSqlLiteral(specific, dbInterBase);
    o.Collations[name] = def;
    q.Next();
  }
  q.Close();
  q.SQL()->Clear();
}

// ---------------------------------------------------------------------------
// Helpers of the function, view, procedure and trigger steps.

namespace {

// The query's text: the lines joined by line breaks.
void SetSQL(TDBCQuery& q, const std::vector<std::string>& aLines) {
  q.SQL()->Clear();
  for (const std::string& l : aLines) q.SQL()->Add(l);
}

// An integer column of the current row; 0 for null or a missing column.
std::int32_t IntOf(TDBCQuery& q, const char* aName) {
  TDBCField* f = q.FieldByName(aName);
  return f && !f->IsNull() ? f->AsInteger() : 0;
}
// A text column of the current row; empty for null or a missing column.
std::string StrOf(TDBCQuery& q, const char* aName) {
  TDBCField* f = q.FieldByName(aName);
  return f && !f->IsNull() ? f->AsString() : std::string();
}
bool IsNullOf(TDBCQuery& q, const char* aName) {
  TDBCField* f = q.FieldByName(aName);
  return !f || f->IsNull();
}
// A text column read through TIBDBExtract::TextColumns: its inline part when
// texts are read inline (aInline) and it is there, else the column itself.
// Without inline texts the query has no inline part to ask for.
std::string TextOf(TDBCQuery& q, const std::string& aName, bool aInline) {
  TDBCField* t = aInline ? q.FieldByName(aName + "_T") : nullptr;
  return t && !t->IsNull() ? t->AsString() : StrOf(q, aName.c_str());
}
bool TextIsNull(TDBCQuery& q, const std::string& aName, bool aInline) {
  TDBCField* t = aInline ? q.FieldByName(aName + "_T") : nullptr;
  return (!t || t->IsNull()) && IsNullOf(q, aName.c_str());
}

// A text read through TIBDBExtract::TextColumns: inline when it fit, else
// from its blob.
class TTextColumn {
 public:
  TTextColumn(TDBCQuery& q, const std::string& aAlias, bool aInline)
      : fInline(aInline ? q.FieldByName(aAlias + "_T") : nullptr), fBlob(q.FieldByName(aAlias)) {}
  std::string Value() const {
    if (fInline && !fInline->IsNull()) return fInline->AsString();
    return fBlob->IsNull() ? std::string() : fBlob->AsString();
  }

 private:
  TDBCField* fInline;
  TDBCField* fBlob;
};

// A view's select text: the source text, its final "WITH CHECK" (any case)
// completed to "WITH CHECK OPTION".
std::string ViewSourceText(const std::string& aSource) {
  std::string body = TIBDBExtract::SourceText(aSource);
  if (body.size() >= 10 &&
      upz::UpperCase(std::string_view(body).substr(body.size() - 10)) == "WITH CHECK")
    body.replace(body.size() - 10, 10, "WITH CHECK OPTION");
  return body;
}

// The event of a database trigger, and the time and event of the six
// single-event trigger types.
void DecodeTriggerType(TTrgData& t) {
  if (t.IsDdlTrigger()) {
    t.SetOwnName("DATABASE");
    t.EventType = TTrgData::DdlEvents(t.Typ);
    return;
  }
  if (t.IsDatabaseTrigger()) {
    t.SetOwnName("DATABASE");
    static const char* const kEvents[] = {"CONNECT", "DISCONNECT", "TRANSACTION START",
                                          "TRANSACTION COMMIT", "TRANSACTION ROLLBACK"};
    if (t.Typ <= 8196) t.EventType = kEvents[t.Typ - 8192];
    return;
  }
  if (t.Typ >= 1 && t.Typ <= 6) {
    t.BefAft = (t.Typ % 2 == 1) ? baBefore : baAfter;
    static const TInsUpdDelType kEvents[] = {iudInsert, iudUpdate, iudDelete};
    t.InsUpdDel = TInsUpdDelSet{kEvents[(t.Typ - 1) / 2]};
  }
}

}  // namespace

void TIBDBExtract::FillFunctionArgument(TDBCQuery& q, TFldData& f) {
  f.FldType = IntOf(q, "RDB$FIELD_TYPE");
  f.FieldType = f.FldTypeFromIbType(f.FldType);
  f.FieldLength = IntOf(q, "RDB$FIELD_LENGTH");
  f.CharLength = f.FieldLength;
  if (f.FieldType == iftVarchar || f.FieldType == iftChar || f.FieldType == iftCstring) {
    const std::int32_t bpc = IntOf(q, "RDB$BYTES_PER_CHARACTER");
    f.CharLength = f.FieldLength / (bpc < 1 ? 1 : bpc);
  }
  InferNumericType(f, f.FldType, IntOf(q, "RDB$FIELD_SUB_TYPE"), IntOf(q, "RDB$FIELD_SCALE"),
                   fRdbUdfPrecision ? IntOf(q, "RDB$FIELD_PRECISION") : 0, fRdbUdfPrecision,
                   OdsGE10());
  f.BlobSubType = IntOf(q, "RDB$FIELD_SUB_TYPE");
  f.GetCharsetCollation(IntOf(q, "RDB$CHARACTER_SET_ID"),
                        upz::Trim(StrOf(q, "RDB$CHARACTER_SET_NAME")), 0, "");
}

void TIBDBExtract::FillProcedureParameter(TDBCQuery& q, TFldData& p) {
  p.FldType = IntOf(q, "F_FLD_TYPE");
  p.FieldType = p.FldTypeFromIbType(p.FldType);
  p.FieldLength = IntOf(q, "F_FLD_LENGTH");
  p.CharLength = IntOf(q, "F_CHR_LENGTH");
  p.BlobSubType = IntOf(q, "F_FLD_SUB_TYPE");
  p.BlobSegSize = IntOf(q, "F_SEGMENT_LENGTH");
  ReadDefault(p, TextOf(q, "FLD_DEFAULT_SOURCE", fInlineTexts));
  InferNumericType(p, p.FldType, IntOf(q, "F_FLD_SUB_TYPE"), IntOf(q, "F_FLD_SCALE"),
                   fRdbFldPrecision ? IntOf(q, "F_FLD_PRECISION") : 0, fRdbFldPrecision, OdsGE10());
  const std::string source = Unpadded(StrOf(q, "RDB$FIELD_SOURCE"));
  const bool domainBased = !upz::StartsWith(source, "RDB$");
  if (domainBased) {
    p.FieldType = iftDomain;
    p.DomainName = source;
    if (fRdbProcParamDefaultSource) p.FDefValue.clear();
  }
  // The server keeps a parameter's own default with the parameter, for a
  // parameter of a plain type as well as for one of a domain.
  if (fRdbProcParamDefaultSource && !TextIsNull(q, "PROC_DEFAULT_SOURCE", fInlineTexts))
    ReadDefault(p, TextOf(q, "PROC_DEFAULT_SOURCE", fInlineTexts));
  if (fRdbProcParamCollationID && !IsNullOf(q, "PROC_COLLATION_ID"))
    p.GetCharsetCollation(
        IntOf(q, "RDB$CHARACTER_SET_ID"), upz::Trim(StrOf(q, "RDB$CHARACTER_SET_NAME")),
        IntOf(q, "PROC_COLLATION_ID"), upz::Trim(StrOf(q, "PROC_COLLATION_NAME")));
  else
    p.GetCharsetCollation(IntOf(q, "RDB$CHARACTER_SET_ID"),
                          upz::Trim(StrOf(q, "RDB$CHARACTER_SET_NAME")),
                          IntOf(q, "RDB$COLLATION_ID"), upz::Trim(StrOf(q, "RDB$COLLATION_NAME")));
  if (fRdbProcParamParameterMechanism && IntOf(q, "RDB$PARAMETER_MECHANISM") != 0) {
    p.TypeOf = true;
    p.FieldType = iftDomain;
    if (fRdbParamTableColumn) {
      const std::string rel = Unpadded(StrOf(q, "RDB$RELATION_NAME"));
      const std::string col = Unpadded(StrOf(q, "RDB$FIELD_NAME"));
      if (!rel.empty() && !col.empty()) p.TypeOfTbl = rel, p.TypeOfFld = col;
    }
  }
  if (fRdbProcParamNullFlag && IntOf(q, "PROC_NULL_FLAG") != 0) p.Nullable = false;
}

// ---------------------------------------------------------------------------
// Step 1: external functions.

void TIBDBExtract::ExtractFunctions() {
  TDBCQuery& q = *fQ;
  std::unique_ptr<TDBCQuery> qa = NewQuery();
  // Firebird 3 keeps PSQL functions (and those of an external engine) in the
  // same table, without the legacy flag; the functions of a package are the
  // package's.
  const bool ods12 = Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 12;
  SetSQL(q, {"select * from rdb$Functions where (rdb$system_flag<>1 or rdb$system_flag is null) ",
             ods12 ? "and rdb$package_name is null " : "", "order by Rdb$Function_Name "});
  std::unique_ptr<TDBCQuery> qf = ods12 ? NewQuery() : nullptr;
  // The arguments of every such function in one query, in function and
  // position order, read along with the functions.
  if (qf) {
    SetSQL(*qf, FunctionArgumentQuery());
    qf->Open();
  }
  q.Open();
  while (!q.Eof()) {
    // A package's functions belong to the package.
    if (TDBCField* pkg = q.FieldByName("RDB$PACKAGE_NAME"); pkg && !pkg->IsNull()) {
      q.Next();
      continue;
    }
    if (ods12 && q.FieldByName("RDB$LEGACY_FLAG")->AsInteger() != 1) {
      ExtractPsqlFunction(q, *qf);
      q.Next();
      continue;
    }
    auto udf = std::make_unique<TUdfData>(&Objs());
    udf->SetObjName(Unpadded(q.FieldByName("RDB$FUNCTION_NAME")->AsString()));
    udf->EntryPoint = upz::Trim(q.FieldByName("RDB$ENTRYPOINT")->AsString());
    udf->ModuleName = upz::Trim(q.FieldByName("RDB$MODULE_NAME")->AsString());
    udf->SetDescription(q.FieldByName("RDB$DESCRIPTION")->AsString());
    const std::int32_t retArg = q.FieldByName("RDB$RETURN_ARGUMENT")->AsInteger();

    std::vector<std::string> lines = {
        "Select A.Rdb$Field_Type, A.Rdb$Field_Length, A.Rdb$Field_Scale,",
        "A.Rdb$Field_Sub_Type, A.Rdb$Character_Set_ID, A.Rdb$Mechanism,",
        "A.Rdb$Argument_Position,"};
    if (fRdbUdfPrecision) lines.push_back("A.Rdb$Field_Precision,");
    for (const char* l :
         {"(Select C.RDB$Character_Set_Name from Rdb$Character_Sets C",
          "where C.Rdb$Character_Set_ID=A.Rdb$Character_Set_ID) RDB$Character_Set_Name,",
          "(Select C.RDB$Bytes_Per_Character from Rdb$Character_Sets C",
          "where C.Rdb$Character_Set_ID=A.Rdb$Character_Set_ID) RDB$Bytes_Per_Character",
          "from Rdb$Function_Arguments A"})
      lines.push_back(l);
    lines.push_back("where A.Rdb$Function_Name=" + QuoteSqlLiteral(udf->ObjName(), dbInterBase));
    lines.push_back("Order by A.Rdb$Argument_Position");
    SetSQL(*qa, lines);
    qa->Open();
    while (!qa->Eof()) {
      const std::int32_t pos = qa->FieldByName("RDB$ARGUMENT_POSITION")->AsInteger();
      const std::int32_t mechanism = qa->FieldByName("RDB$MECHANISM")->AsInteger();
      if (pos == retArg) {
        TFldData& r = *udf->RtnFld();
        FillFunctionArgument(*qa, r);
        if (mechanism == -1) udf->FreeIt = true;
        if (mechanism == 0) r.FncByValue = true;
        if (mechanism == 2) r.FncByDescriptor = true;
        if (retArg != 0) r.FncParameter = retArg;
      }
      if (pos != 0) {
        auto a = std::make_unique<TFldData>(&Objs());
        FillFunctionArgument(*qa, *a);
        if (mechanism == 2) a->FncByDescriptor = true;
        udf->AddArg(std::move(a));
      }
      qa->Next();
    }
    qa->Close();
    qa->SQL()->Clear();
    const std::string name = udf->ObjName();
    OfferObj(std::move(udf), name);
    q.Next();
  }
  q.Close();
  if (qf) qf->Close();
}

std::vector<std::string> TIBDBExtract::FunctionArgumentQuery() const {
  // The columns a procedure parameter is read from, under the same names.
  return {"select A.RDB$FUNCTION_NAME, A.RDB$ARGUMENT_NAME, A.RDB$ARGUMENT_POSITION,",
          "A.RDB$DESCRIPTION,",
          "A.RDB$FIELD_SOURCE,",
          "F.RDB$FIELD_TYPE F_FLD_TYPE, F.RDB$FIELD_LENGTH F_FLD_LENGTH,",
          "F.RDB$CHARACTER_LENGTH F_CHR_LENGTH, F.RDB$FIELD_SUB_TYPE F_FLD_SUB_TYPE,",
          "F.RDB$SEGMENT_LENGTH F_SEGMENT_LENGTH,",
          TextColumns("F.RDB$DEFAULT_SOURCE", "FLD_DEFAULT_SOURCE", 1000) + ",",
          "F.RDB$FIELD_PRECISION F_FLD_PRECISION, F.RDB$FIELD_SCALE F_FLD_SCALE,",
          "A.RDB$ARGUMENT_MECHANISM RDB$PARAMETER_MECHANISM,",
          TextColumns("A.RDB$DEFAULT_SOURCE", "PROC_DEFAULT_SOURCE", 1000) + ",",
          "A.RDB$COLLATION_ID PROC_COLLATION_ID,",
          "A.RDB$NULL_FLAG PROC_NULL_FLAG, A.RDB$RELATION_NAME, A.RDB$FIELD_NAME,",
          "F.RDB$CHARACTER_SET_ID, F.RDB$COLLATION_ID,",
          "(Select C1.Rdb$Collation_Name from Rdb$Collations C1",
          "where C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID",
          "and C1.Rdb$Collation_ID=F.Rdb$Collation_ID) Rdb$Collation_Name,",
          "(Select C1.Rdb$Collation_Name from Rdb$Collations C1",
          "where C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID",
          "and C1.Rdb$Collation_ID=A.Rdb$Collation_ID) Proc_Collation_Name,",
          "(Select C2.Rdb$Character_Set_Name from Rdb$Character_Sets C2",
          "where C2.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) Rdb$Character_Set_Name",
          "from rdb$function_arguments A join rdb$fields F",
          "on F.rdb$field_name = A.rdb$field_source",
          "join rdb$functions FN on FN.rdb$function_name = A.rdb$function_name",
          "and FN.rdb$package_name is null",
          "where A.RDB$PACKAGE_NAME IS NULL and FN.rdb$legacy_flag is distinct from 1",
          "and (FN.rdb$system_flag <> 1 or FN.rdb$system_flag is null)",
          "Order by A.rdb$function_name, A.rdb$argument_position"};
}

void TIBDBExtract::ExtractPsqlFunction(TDBCQuery& q, TDBCQuery& qa) {
  auto fnc = std::make_unique<TFncData>(&Objs());
  const std::string rawName = q.FieldByName("RDB$FUNCTION_NAME")->AsString();
  fnc->SetObjName(Unpadded(rawName));
  fnc->SetDescription(q.FieldByName("RDB$DESCRIPTION")->AsString());
  fnc->Deterministic = q.FieldByName("RDB$DETERMINISTIC_FLAG")->AsInteger() == 1;
  fnc->EngineName = upz::Trim(q.FieldByName("RDB$ENGINE_NAME")->AsString());
  const std::string source = SourceText(q.FieldByName("RDB$FUNCTION_SOURCE")->AsString());
  if (fnc->IsExternal()) {
    fnc->EntryPoint = upz::Trim(q.FieldByName("RDB$ENTRYPOINT")->AsString());
    fnc->ExternalBody = source;
  } else {
    fnc->SetBody(source);
  }
  fnc->SourceBody = fnc->Body();
  const std::int32_t retArg = q.FieldByName("RDB$RETURN_ARGUMENT")->AsInteger();
  // The arguments come in the function query's order: this function's are
  // the next rows, if it has any.
  TDBCField* owner = qa.FieldByName("RDB$FUNCTION_NAME");
  while (!qa.Eof() && Text(owner) == fnc->ObjName()) {
    if (qa.FieldByName("RDB$ARGUMENT_POSITION")->AsInteger() == retArg) {
      FillProcedureParameter(qa, *fnc->RtnFld());
    } else {
      auto p = std::make_unique<TFldData>(&Objs());
      p->SetObjName(Unpadded(qa.FieldByName("RDB$ARGUMENT_NAME")->AsString()));
      p->SetDescription(qa.FieldByName("RDB$DESCRIPTION")->AsString());
      FillProcedureParameter(qa, *p);
      fnc->AddParam(std::move(p));
    }
    qa.Next();
  }
  const std::string name = fnc->ObjName();
  OfferObj(std::move(fnc), name);
}

// ---------------------------------------------------------------------------
// Step 2: domains.

void TIBDBExtract::ExtractDomains() {
  TDBCQuery& q = *fQ;
  SetLines(q, {"select F.*, (Select C.Rdb$Character_Set_Name from Rdb$Character_Sets C where "
               "C.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) RDB$CHARACTER_SET_NAME, (Select "
               "C1.Rdb$Collation_Name from Rdb$Collations C1 where "
               "C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID and "
               "C1.Rdb$Collation_ID=F.Rdb$Collation_ID) RDB$COLLATION_NAME,",
               TextColumns("F.RDB$DEFAULT_SOURCE", "D_DEFAULT_SOURCE", 250) + ",",
               TextColumns("F.RDB$COMPUTED_SOURCE", "D_COMPUTED_SOURCE", 1000) + ",",
               TextColumns("F.RDB$DESCRIPTION", "D_DESCRIPTION", 250) + ",",
               TextColumns("F.RDB$VALIDATION_SOURCE", "D_VALIDATION_SOURCE", 250),
               "from RDB$fields F where "
               "(F.rdb$system_flag<>1 or F.rdb$system_flag is null) and (F.rdb$field_name not like "
               "'RDB$%') order by F.rdb$field_name "});
  q.Open();
  TDBCField* fName = q.FieldByName("RDB$FIELD_NAME");
  TDBCField* fType = q.FieldByName("RDB$FIELD_TYPE");
  const TTextColumn fDefault(q, "D_DEFAULT_SOURCE", fInlineTexts);
  TDBCField* fLength = q.FieldByName("RDB$FIELD_LENGTH");
  TDBCField* fCharLength = q.FieldByName("RDB$CHARACTER_LENGTH");
  const TTextColumn fComputed(q, "D_COMPUTED_SOURCE", fInlineTexts);
  TDBCField* fNullFlag = q.FieldByName("RDB$NULL_FLAG");
  TDBCField* fPrecision = fRdbFldPrecision ? q.FieldByName("RDB$FIELD_PRECISION") : nullptr;
  TDBCField* fScale = q.FieldByName("RDB$FIELD_SCALE");
  TDBCField* fSubType = q.FieldByName("RDB$FIELD_SUB_TYPE");
  TDBCField* fSegment = q.FieldByName("RDB$SEGMENT_LENGTH");
  TDBCField* fCharSetId = q.FieldByName("RDB$CHARACTER_SET_ID");
  TDBCField* fCharSetName = q.FieldByName("RDB$CHARACTER_SET_NAME");
  TDBCField* fCollationName = q.FieldByName("RDB$COLLATION_NAME");
  TDBCField* fCollationId = q.FieldByName("RDB$COLLATION_ID");
  const TTextColumn fDescription(q, "D_DESCRIPTION", fInlineTexts);
  const TTextColumn fValidation(q, "D_VALIDATION_SOURCE", fInlineTexts);
  TDBCField* fDims = q.FieldByName("RDB$DIMENSIONS");
  const bool odsGE10 = OdsGE10();

  while (!q.Eof()) {
    auto dmn = std::make_unique<TDmnData>(&Objs());
    dmn->SetObjCreated(true);
    const std::string name = Text(fName);
    dmn->SetObjName(name);
    TFldData& d = *dmn->Data();
    d.SysName = name;
    const std::int32_t type = Int(fType);
    d.FldType = type;
    d.FieldType = d.FldTypeFromIbType(type);
    ReadDefault(d, fDefault.Value());
    d.FieldLength = Int(fLength);
    d.CharLength = Int(fCharLength);
    d.SetBody(SourceText(fComputed.Value()));
    d.Nullable = Int(fNullFlag) == 0;
    const std::int32_t subType = Int(fSubType);
    InferNumericType(d, type, subType, Int(fScale), fPrecision ? Int(fPrecision) : 0,
                     fRdbFldPrecision, odsGE10);
    d.BlobSubType = subType;
    d.BlobSubTypeIdent = subType == 1 ? "TEXT" : subType == 2 ? "BLR" : "";
    d.BlobSegSize = Int(fSegment);
    d.GetCharsetCollation(Int(fCharSetId), Text(fCharSetName), Int(fCollationId),
                          Text(fCollationName));
    // An array domain keeps its bounds, as an array column does.
    if (!fDims->IsNull())
      if (const TDbArrayBounds* b = ArrayBoundsOf(name)) d.ArrayBounds = *b;
    dmn->SetDescription(fDescription.Value());
    d.CheckSource = SourceText(fValidation.Value());
    d.CheckDef = DomainCheck(d.CheckSource);
    d.CheckSourceOf = d.CheckDef;
    OfferObj(std::move(dmn), name);
    q.Next();
  }
  q.Close();
  q.SQL()->Clear();
}

// ---------------------------------------------------------------------------
// Step 3: tables and their fields. Four queries whatever the number of
// tables: the table list, the names of the character sets and collations, the
// fields of every listed table (joined with the table list's own conditions,
// table by table, handed to their table by name and put in position order),
// and the bounds of every array once the first array field turns up. The
// tables are filed once all their fields are in.

void TIBDBExtract::ExtractTables() {
  const bool ibe = IgnoreIBEObjects();
  const char* ibeLine = ibe ? " and rdb$relation_name not like 'IBE$%' " : "";

  // The tables first, held until their fields are in; SQL SECURITY from
  // Firebird 4 on.
  const bool sqlSecurity = Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 13;
  std::unique_ptr<TDBCQuery> tq = NewQuery();
  SetLines(*tq,
           {" select rdb$Relation_Name, Rdb$Description, rdb$External_File,",
            fRdbRelationType ? " rdb$Relation_Type, " : "",
            sqlSecurity ? " rdb$Sql_Security, " : "", " rdb$System_Flag, rdb$View_BLR",
            " from rdb$relations ", " where (rdb$system_flag <> 1 or Rdb$System_Flag is null) ",
            " and Rdb$View_BLR is null ", ibeLine, " order by rdb$relation_name "});
  tq->Open();
  TDBCField* tName = tq->FieldByName("RDB$RELATION_NAME");
  TDBCField* tDescription = tq->FieldByName("RDB$DESCRIPTION");
  TDBCField* tExternal = tq->FieldByName("RDB$EXTERNAL_FILE");
  TDBCField* tType = fRdbRelationType ? tq->FieldByName("RDB$RELATION_TYPE") : nullptr;
  TDBCField* tSecurity = sqlSecurity ? tq->FieldByName("RDB$SQL_SECURITY") : nullptr;
  std::vector<std::unique_ptr<TTblData>> tables;
  std::unordered_map<std::string, TTblData*> byName;
  while (!tq->Eof()) {
    auto tbl = std::make_unique<TTblData>(&Objs());
    tbl->SetObjName(Text(tName));
    if (std::string d = tDescription->AsString(); !d.empty()) tbl->SetDescription(d);
    tbl->ExternalFile = tExternal->AsString();
    if (tType) SetRelationType(*tbl, Text(tType));
    if (tSecurity && !tSecurity->IsNull())
      tbl->SqlSecurity = tSecurity->AsInteger() != 0 ? "DEFINER" : "INVOKER";
    byName.emplace(tbl->ObjName(), tbl.get());
    tables.push_back(std::move(tbl));
    tq->Next();
  }
  tq->Close();
  tq.reset();

  const std::int32_t count = static_cast<std::int32_t>(tables.size());
  if (fOnProgressUpdateEx) DoProgressUpdateEx(true, "Tables", 0, count);

  // The names of the character sets and collations, by id: looked up here
  // rather than by a subquery per column.
  std::unordered_map<std::int32_t, std::string> charSetNames;
  std::unordered_map<std::int32_t, std::string> collationNames;  // by set * 65536 + collation
  {
    std::unique_ptr<TDBCQuery> cq = NewQuery();
    SetLines(*cq, {"select cast(0 as integer) K, S.Rdb$Character_Set_ID, cast(0 as integer) C_ID,",
                   "S.Rdb$Character_Set_Name NAME from Rdb$Character_Sets S",
                   "union all select cast(1 as integer), C.Rdb$Character_Set_ID,",
                   "C.Rdb$Collation_ID, C.Rdb$Collation_Name from Rdb$Collations C"});
    cq->Open();
    TDBCFields& c = *cq->Fields();
    while (!cq->Eof()) {
      const std::int32_t set = Int(c[1]);
      if (Int(c[0]) == 0)
        charSetNames.emplace(set, Text(c[3]));
      else
        collationNames.emplace(set * 65536 + Int(c[2]), Text(c[3]));
      cq->Next();
    }
    cq->Close();
  }
  auto nameOf = [](const std::unordered_map<std::int32_t, std::string>& aNames,
                   std::int32_t aKey) -> std::string {
    auto it = aNames.find(aKey);
    return it == aNames.end() ? std::string() : it->second;
  };

  // The names given to NOT NULL constraints (the server names the others
  // INTEG_n), by table and column; few databases have any.
  std::map<std::pair<std::string, std::string>, std::string> notNullNames;
  {
    std::unique_ptr<TDBCQuery> nq = NewQuery();
    SetLines(*nq, {"select C.Rdb$Relation_Name, K.Rdb$Trigger_Name, C.Rdb$Constraint_Name",
                   "from Rdb$Relation_Constraints C join Rdb$Check_Constraints K",
                   "on K.Rdb$Constraint_Name = C.Rdb$Constraint_Name",
                   "where C.Rdb$Constraint_Type = 'NOT NULL'",
                   "and C.Rdb$Constraint_Name not starting with 'INTEG_'"});
    nq->Open();
    TDBCFields& c = *nq->Fields();
    while (!nq->Eof()) {
      notNullNames[{Text(c[0]), Text(c[1])}] = Text(c[2]);
      nq->Next();
    }
    nq->Close();
  }

  // The fields of every table in one query, table by table. Firebird reads
  // them along the index on the table name, without sorting the join; the
  // fields of one table are put in position order here. Inline texts are
  // kept short: a server sends as many rows at a time as its buffer holds of
  // the widest row.
  const bool ods13 = Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 13;
  std::unique_ptr<TDBCQuery> fq = ManyRows(NewQuery(), fConnection, Objs());
  // A column without COLLATE of its own has its type's collation.
  SetLines(*fq, {"Select R.Rdb$Relation_Name, R.Rdb$Field_Name, R.rdb$field_position,",
                 "R.Rdb$default_Value,",
                 TextColumns("R.Rdb$default_source", "RDB$DEFAULT_SOURCE", 250) + ",",
                 " R.Rdb$null_flag,",
                 "coalesce(R.Rdb$collation_ID, F.Rdb$collation_ID) Rdb$collation_ID,",
                 "F.Rdb$Character_Set_ID F_Character_Set_ID,",
                 TextColumns("R.Rdb$DESCRIPTION", "RDB$DESCRIPTION", 250) + ",",
                 "F.Rdb$field_name F_Fld_Name,",
                 "F.Rdb$field_type,",
                 "F.Rdb$field_length F_Fld_length,",
                 "F.Rdb$character_length F_chr_length,",
                 "F.Rdb$field_sub_type F_Fld_sub_type,",
                 "F.Rdb$Segment_Length F_Segment_Length,",
                 TextColumns("F.Rdb$VALIDATION_Source", "F_VALIDATION_SOURCE", 250) + ",",
                 TextColumns("F.Rdb$default_Source", "F_DEFAULT_SOURCE", 250) + ",",
                 TextColumns("F.Rdb$COMPUTED_Source", "RDB$COMPUTED_SOURCE", 1000) + ",",
                 fRdbFldPrecision ? "F.RDB$FIELD_PRECISION," : "",
                 "F.Rdb$Field_Scale F_Field_Scale,",
                 "F.Rdb$Dimensions",
                 fRdbRelFldGeneratorName ? ",R.Rdb$GENERATOR_NAME" : "",
                 fRdbRelFldIdentityType ? ",R.Rdb$IDENTITY_TYPE" : "",
                 fRdbRelFldIdentityType ? ",case when R.Rdb$Generator_Name is not null then "
                                          "(Select G.Rdb$Initial_Value from Rdb$Generators G "
                                          "where G.Rdb$Generator_Name = R.Rdb$Generator_Name) "
                                          "end Identity_Start"
                                        : "",
                 ods13 ? ",(Select G.Rdb$Generator_Increment from Rdb$Generators G where "
                         "G.Rdb$Generator_Name = R.Rdb$Generator_Name) Identity_Increment"
                       : "",
                 "from rdb$Relation_Fields R, RDB$FIELDS F, rdb$relations T",
                 "where T.rdb$relation_name = R.rdb$relation_name and "
                 "F.rdb$field_name=R.Rdb$field_source",
                 " and (T.rdb$system_flag <> 1 or T.Rdb$System_Flag is null) ",
                 " and T.Rdb$View_BLR is null ",
                 ibe ? " and T.rdb$relation_name not like 'IBE$%' " : "",
                 "order by R.rdb$relation_name"});
  fq->Open();
  TDBCField* fRelation = fq->FieldByName("RDB$RELATION_NAME");
  TDBCField* fName = fq->FieldByName("RDB$FIELD_NAME");
  TDBCField* fPosition = fq->FieldByName("RDB$FIELD_POSITION");
  TDBCField* fDefaultValue = fq->FieldByName("RDB$DEFAULT_VALUE");
  const TTextColumn fDefaultSource(*fq, "RDB$DEFAULT_SOURCE", fInlineTexts);
  TDBCField* fNullFlag = fq->FieldByName("RDB$NULL_FLAG");
  TDBCField* fCollationId = fq->FieldByName("RDB$COLLATION_ID");
  TDBCField* fCharSetId = fq->FieldByName("F_CHARACTER_SET_ID");
  const TTextColumn fDescription(*fq, "RDB$DESCRIPTION", fInlineTexts);
  TDBCField* fSource = fq->FieldByName("F_FLD_NAME");
  TDBCField* fType = fq->FieldByName("RDB$FIELD_TYPE");
  TDBCField* fLength = fq->FieldByName("F_FLD_LENGTH");
  TDBCField* fCharLength = fq->FieldByName("F_CHR_LENGTH");
  TDBCField* fSubType = fq->FieldByName("F_FLD_SUB_TYPE");
  TDBCField* fSegment = fq->FieldByName("F_SEGMENT_LENGTH");
  const TTextColumn fValidation(*fq, "F_VALIDATION_SOURCE", fInlineTexts);
  const TTextColumn fDomainDefault(*fq, "F_DEFAULT_SOURCE", fInlineTexts);
  const TTextColumn fComputed(*fq, "RDB$COMPUTED_SOURCE", fInlineTexts);
  TDBCField* fPrecision = fRdbFldPrecision ? fq->FieldByName("RDB$FIELD_PRECISION") : nullptr;
  TDBCField* fScale = fq->FieldByName("F_FIELD_SCALE");
  TDBCField* fDims = fq->FieldByName("RDB$DIMENSIONS");
  const bool identity = fRdbRelFldGeneratorName && fRdbRelFldIdentityType;
  TDBCField* fGenerator = identity ? fq->FieldByName("RDB$GENERATOR_NAME") : nullptr;
  TDBCField* fIdentityType = identity ? fq->FieldByName("RDB$IDENTITY_TYPE") : nullptr;
  TDBCField* fIdentityStart = identity ? fq->FieldByName("IDENTITY_START") : nullptr;
  TDBCField* fIdentityIncrement =
      identity && ods13 ? fq->FieldByName("IDENTITY_INCREMENT") : nullptr;
  const bool odsGE10 = OdsGE10();
  const TCustomObjs& objs = Objs();

  // The fields of the table being read, filed in position order (a position
  // of null first, then by name) when the next table's rows begin.
  struct TPending {
    bool HasPosition;
    std::int32_t Position;
    std::unique_ptr<TFldData> Fld;
    std::string Error;  // reported when the field is filed
  };
  std::vector<TPending> pending;
  TTblData* tbl = nullptr;
  auto fileFields = [&]() {
    std::stable_sort(pending.begin(), pending.end(), [](const TPending& a, const TPending& b) {
      if (a.HasPosition != b.HasPosition) return !a.HasPosition;
      if (a.Position != b.Position) return a.Position < b.Position;
      return a.Fld->ObjName() < b.Fld->ObjName();
    });
    for (TPending& p : pending) {
      if (!p.Error.empty()) DoErrorMessage(p.Error);
      p.Fld->Position = tbl->Flds.Count();
      tbl->AddField(std::move(p.Fld));
    }
    pending.clear();
  };
  std::string relation;
  while (!fq->Eof()) {
    std::string rel = Text(fRelation);
    if (!tbl || rel != relation) {
      if (tbl) fileFields();
      relation = std::move(rel);
      auto it = byName.find(relation);
      tbl = it == byName.end() ? nullptr : it->second;
    }
    if (!tbl) {
      fq->Next();
      continue;
    }
    auto fld = std::make_unique<TFldData>(&Objs());
    std::string error;
    const std::string name = Text(fName);
    fld->SetObjName(name);
    const std::string source = Text(fSource);
    fld->SysName = source;
    fld->DBPosition = Int(fPosition);
    const std::int32_t type = Int(fType);
    fld->FldType = type;
    fld->FieldType = fld->FldTypeFromIbType(type);
    fld->SetDescription(fDescription.Value());
    fld->Nullable = Int(fNullFlag) == 0;
    if (!fld->Nullable && !notNullNames.empty())
      if (auto it = notNullNames.find({relation, name}); it != notNullNames.end())
        fld->NotNullName = it->second;
    const std::int32_t subType = Int(fSubType);
    InferNumericType(*fld, type, subType, Int(fScale), fPrecision ? Int(fPrecision) : 0,
                     fRdbFldPrecision, odsGE10);
    fld->SetBody(SourceText(fComputed.Value()));
    fld->BlobSubType = subType;
    fld->BlobSegSize = Int(fSegment);
    fld->FieldLength = Int(fLength);
    fld->CharLength = FieldCharLength(fld->FieldType, Int(fCharLength), fld->FieldLength);
    const bool ownDefault = !fDefaultValue->IsNull();
    // RDB$<number> is the column's own type; another RDB$ name is one of the
    // server's domains, which the column is written with.
    const bool systemDomain = source.starts_with("RDB$") &&
                              source.find_first_not_of("0123456789", 4) != std::string::npos;
    if (systemDomain) fld->SystemDomain = source;
    if (source.starts_with("RDB$")) {
      ReadDefault(*fld, ownDefault ? fDefaultSource.Value() : fDomainDefault.Value());
      std::string check = upz::Trim(fValidation.Value());
      if (check.size() > 5) check = upz::Trim(std::string_view(check).substr(5));
      fld->CheckDef = std::move(check);
    } else {
      // Based on a user domain: its check is the domain's, and a default it
      // merely inherits is the domain's text, so neither is read again. A
      // default of its own is kept even when it equals the domain's: the
      // column then has it whatever becomes of the domain's.
      fld->DomainName = source;
      if (objs.GetDomain(source)) {
        if (ownDefault) ReadDefault(*fld, fDefaultSource.Value());
      } else {
        ReadDefault(*fld, ownDefault ? fDefaultSource.Value() : fDomainDefault.Value());
        error = "Domain: " + source + " not found for: " + tbl->ObjName() + "(" + name + ").";
      }
      fld->FieldType = iftDomain;
    }
    if (!fCharSetId->IsNull() && !fCollationId->IsNull()) {
      const std::int32_t set = Int(fCharSetId);
      const std::int32_t collation = Int(fCollationId);
      fld->GetCharsetCollation(set, nameOf(charSetNames, set), collation,
                               nameOf(collationNames, set * 65536 + collation));
    }
    if (!fDims->IsNull())
      if (const TDbArrayBounds* b = ArrayBoundsOf(source)) fld->ArrayBounds = *b;
    // Identity type 1 is BY DEFAULT, 0 (Firebird 4 on) ALWAYS.
    const bool identityType =
        identity && !fIdentityType->IsNull() && (Int(fIdentityType) == 1 || ods13);
    if (identityType && !fGenerator->IsNull()) {
      fld->Identity = true;
      fld->IdentityAlways = Int(fIdentityType) == 0;
      if (!fIdentityStart->IsNull() && fIdentityStart->AsInt64() != 0)
        fld->IdentityStart = std::to_string(fIdentityStart->AsInt64());
      if (fIdentityIncrement && !fIdentityIncrement->IsNull() && fIdentityIncrement->AsInt64() != 1)
        fld->IdentityIncrement = std::to_string(fIdentityIncrement->AsInt64());
    }
    pending.push_back({!fPosition->IsNull(), Int(fPosition), std::move(fld), std::move(error)});
    fq->Next();
  }
  if (tbl) fileFields();
  fq->Close();
  fq.reset();

  std::int32_t done = 0;
  for (std::unique_ptr<TTblData>& t : tables) {
    const std::string name = t->ObjName();
    LogObj(name);
    std::unique_ptr<TDbObj> obj(std::move(t));
    Objs().AddObj(obj, true);
    ++done;
    if (fOnProgressUpdateEx) DoProgressUpdateEx(true, name, done, count);
    ProcessPendingMessages();
  }
}

// ---------------------------------------------------------------------------
// Step 4: views.

void TIBDBExtract::ExtractViews() {
  std::unique_ptr<TDBCQuery> packed = ManyRows(NewQuery(), fConnection, Objs());
  TDBCQuery& q = dynamic_cast<dbcpacked::TPackedQuery*>(packed.get()) ? *packed : *fQ;
  const bool ibe = IgnoreIBEObjects();
  std::vector<std::string> lines = {
      "select R.Rdb$Relation_Name, " + TextColumns("R.Rdb$View_Source", "RDB$VIEW_SOURCE", 8000) +
          ", " + TextColumns("R.Rdb$Description", "RDB$DESCRIPTION", 1000) + " ",
      "from Rdb$Relations R ", "where (R.Rdb$System_Flag <> 1 or R.Rdb$System_Flag is Null) ",
      "and not R.Rdb$View_BLR is null and R.Rdb$Flags = 1 "};
  if (ibe) lines.push_back(" and R.Rdb$relation_name not like 'IBE$%' ");
  lines.push_back("Order by R.Rdb$Relation_Name ");
  SetSQL(q, lines);

  // The columns of every view in one query, each with the table column its
  // source stands for (the first column of that source, as the catalogue
  // gives it) when the source is a system-named one.
  struct TViewColumn {
    std::string Name, Description, Source, SourceRelation, SourceField;
  };
  std::unordered_map<std::string, std::vector<TViewColumn>> columns;
  {
    std::unique_ptr<TDBCQuery> qf = ManyRows(NewQuery(), fConnection, Objs());
    std::vector<std::string> fl = {
        "Select R.Rdb$Relation_Name, R.Rdb$Field_Name, R.Rdb$Field_Position, R.Rdb$Field_Source, " +
            TextColumns("R.Rdb$Description", "RDB$DESCRIPTION", 1000) + ",",
        "case when position('RDB$' in R.Rdb$Field_Source) > 0 then (Select first 1 "
        "S.Rdb$Relation_Name from Rdb$Relation_Fields S where S.Rdb$Field_Source = "
        "R.Rdb$Field_Source) end SRC_RELATION_NAME,",
        "case when position('RDB$' in R.Rdb$Field_Source) > 0 then (Select first 1 "
        "S.Rdb$Field_Name from Rdb$Relation_Fields S where S.Rdb$Field_Source = "
        "R.Rdb$Field_Source) end SRC_FIELD_NAME",
        "from Rdb$Relation_Fields R join Rdb$Relations V on V.Rdb$Relation_Name = "
        "R.Rdb$Relation_Name",
        "where (V.Rdb$System_Flag <> 1 or V.Rdb$System_Flag is Null) ",
        "and not V.Rdb$View_BLR is null and V.Rdb$Flags = 1 "};
    if (ibe) fl.push_back(" and V.Rdb$relation_name not like 'IBE$%' ");
    fl.push_back("order by R.Rdb$Relation_Name, R.Rdb$Field_Position, R.Rdb$Field_Name");
    SetSQL(*qf, fl);
    qf->Open();
    TDBCField* rel = qf->FieldByName("RDB$RELATION_NAME");
    TDBCField* name = qf->FieldByName("RDB$FIELD_NAME");
    TDBCField* source = qf->FieldByName("RDB$FIELD_SOURCE");
    TDBCField* srcRel = qf->FieldByName("SRC_RELATION_NAME");
    TDBCField* srcFld = qf->FieldByName("SRC_FIELD_NAME");
    const TTextColumn description(*qf, "RDB$DESCRIPTION", fInlineTexts);
    std::vector<TViewColumn>* current = nullptr;
    std::string currentName;
    while (!qf->Eof()) {
      std::string r = Text(rel);
      if (!current || r != currentName) {
        currentName = std::move(r);
        current = &columns[currentName];
      }
      current->push_back(
          {Text(name), description.Value(), Text(source), Text(srcRel), Text(srcFld)});
      qf->Next();
    }
    qf->Close();
  }

  q.Open();
  TDBCField* vName = q.FieldByName("RDB$RELATION_NAME");
  const TTextColumn vSource(q, "RDB$VIEW_SOURCE", fInlineTexts);
  const TTextColumn vDescription(q, "RDB$DESCRIPTION", fInlineTexts);
  while (!q.Eof()) {
    auto viw = std::make_unique<TViwData>(&Objs());
    const std::string name = Text(vName);
    viw->SetObjName(name);
    viw->SetDescription(vDescription.Value());
    viw->SetBody(ViewSourceText(vSource.Value()));
    if (auto it = columns.find(name); it != columns.end()) {
      for (TViewColumn& c : it->second) {
        auto f = std::make_unique<TFldData>(&Objs());
        f->SetObjName(c.Name);
        f->SetDescription(c.Description);
        viw->AddField(std::move(f));
        if (c.Source.find("RDB$") != std::string::npos) {
          if (TTblData* t = Objs().GetTable(c.SourceRelation))
            Objs().LinkDepend(viw.get(), t, c.SourceField, -1, -1);
        } else if (TDmnData* d = Objs().GetDomain(c.Source)) {
          Objs().LinkDepend(viw.get(), d, "", -1, -1);
        }
      }
      columns.erase(it);
    }
    OfferObj(std::move(viw), name);
    q.Next();
  }
  q.Close();
}

// ---------------------------------------------------------------------------
// Step 5: generators.

void TIBDBExtract::ExtractGenerators() {
  TDBCQuery& q = *fQ;
  const char* ibe = IgnoreIBEObjects() ? " and rdb$generator_name not like 'IBE$%' " : nullptr;
  std::int32_t count = 0, done = 0;
  if (fOnProgressUpdateEx) {
    SetSQL(q, {"select Count(*)", "from rdb$generators",
               "where (Rdb$System_Flag = 0 or Rdb$System_Flag is Null) ", ibe});
    count = CountOf(q);
    DoProgressUpdateEx(true, "Generators", 0, count);
  }
  SetSQL(q, {"select * from rdb$generators ",
             "where (Rdb$System_Flag = 0 or Rdb$System_Flag is Null) ", ibe,
             "order by rdb$generator_name "});
  q.Open();
  while (!q.Eof()) {
    auto g = std::make_unique<TGnrData>(&Objs());
    g->SetObjName(TrimStr(q, "RDB$GENERATOR_NAME"));
    if (fRdbGnrDescription) g->SetDescription(Str(q, "RDB$DESCRIPTION"));
    if (fRdbGeneratorIncrement) {
      const std::int32_t inc = Int(q, "RDB$GENERATOR_INCREMENT");
      if (inc != 1) g->IncrementBy = std::to_string(inc);
    }
    // The start value (Firebird 3 and later keep it).
    if (TDBCField* start = q.FieldByName("RDB$INITIAL_VALUE"); start && !start->IsNull())
      if (const std::int64_t v = start->AsInt64(); v != 0) g->StartWith = std::to_string(v);
    const std::string name = g->ObjName();
    OfferObj(std::move(g), name);
    if (fOnProgressUpdateEx) DoProgressUpdateEx(true, name, ++done, count);
    q.Next();
  }
  q.Close();
  q.SQL()->Clear();
}

// ---------------------------------------------------------------------------
// Step 6: procedures and their parameters.

void TIBDBExtract::ExtractProcedures() {
  std::unique_ptr<TDBCQuery> packed = ManyRows(NewQuery(), fConnection, Objs());
  TDBCQuery& q = dynamic_cast<dbcpacked::TPackedQuery*>(packed.get()) ? *packed : *fQ;
  std::vector<std::string> lines = {
      " Select rdb$Procedure_Name, rdb$System_Flag, " +
          TextColumns("rdb$Description", "RDB$DESCRIPTION", 1000) + ", ",
      " " + TextColumns("rdb$Procedure_Source", "RDB$PROCEDURE_SOURCE", 8000) +
          ", rdb$Procedure_BLR ",
      " from rdb$procedures ", " where (Rdb$System_Flag <> 1 or Rdb$System_Flag is Null) "};
  // A package's procedures belong to the package.
  const bool ods12 = Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 12;
  if (ods12) lines.push_back(" and rdb$package_name is null ");
  // Firebird 3: a procedure of an external engine names it and its entry point.
  if (ods12) lines.insert(lines.begin() + 2, " , rdb$Engine_Name, rdb$Entrypoint ");
  if (IgnoreIBEObjects()) lines.push_back(" and rdb$procedure_name not like 'IBE$%' ");
  lines.push_back(" order by rdb$procedure_name ");
  SetSQL(q, lines);

  // The parameters of every procedure in one query, in procedure, kind and
  // position order; they are handed to their procedure by name.
  std::vector<std::string> pl = {
      "select P.RDB$PROCEDURE_NAME, P.RDB$PARAMETER_NAME,",
      "P.RDB$PARAMETER_TYPE,",
      "P.RDB$PARAMETER_NUMBER,",
      TextColumns("P.RDB$DESCRIPTION", "RDB$DESCRIPTION", 1000) + ",",
      "P.RDB$FIELD_SOURCE,",
      "F.RDB$FIELD_TYPE F_FLD_TYPE,",
      "F.RDB$FIELD_LENGTH F_FLD_LENGTH,",
      "F.RDB$CHARACTER_LENGTH F_CHR_LENGTH,",
      "F.RDB$FIELD_SUB_TYPE F_FLD_SUB_TYPE,",
      "F.RDB$SEGMENT_LENGTH F_SEGMENT_LENGTH,",
      TextColumns("F.RDB$DEFAULT_SOURCE", "FLD_DEFAULT_SOURCE", 1000) + ","};
  if (fRdbFldPrecision) pl.push_back("F.RDB$FIELD_PRECISION F_FLD_PRECISION,");
  if (fRdbProcParamParameterMechanism) pl.push_back("P.Rdb$Parameter_Mechanism,");
  if (fRdbProcParamDefaultSource)
    pl.push_back(TextColumns("P.Rdb$DEFAULT_SOURCE", "PROC_DEFAULT_SOURCE", 1000) + ",");
  if (fRdbProcParamCollationID) pl.push_back("P.Rdb$COLLATION_ID as PROC_COLLATION_ID,");
  if (fRdbProcParamNullFlag) pl.push_back("P.Rdb$NULL_FLAG as PROC_NULL_FLAG,");
  for (const char* l :
       {"F.RDB$FIELD_SCALE F_FLD_SCALE,", "F.RDB$Character_Set_ID,", "F.RDB$Collation_ID,",
        "(Select C1.Rdb$Collation_Name from Rdb$Collations C1",
        "where C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID",
        "and C1.Rdb$Collation_ID=F.Rdb$Collation_ID) Rdb$Collation_Name,"})
    pl.push_back(l);
  if (fRdbProcParamCollationID)
    for (const char* l : {"(Select C1.Rdb$Collation_Name from Rdb$Collations C1",
                          "where C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID",
                          "and C1.Rdb$Collation_ID=P.Rdb$Collation_ID) as Proc_Collation_Name,"})
      pl.push_back(l);
  if (fRdbParamTableColumn) pl.push_back("P.RDB$RELATION_NAME, P.RDB$FIELD_NAME,");
  for (const char* l :
       {"(Select C2.Rdb$Character_Set_Name from Rdb$Character_Sets C2",
        "where C2.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) Rdb$Character_Set_Name",
        "from rdb$procedure_parameters P, rdb$fields F",
        "where F.rdb$field_name = P.rdb$field_source",
        "Order by P.rdb$procedure_name, P.rdb$parameter_type, P.rdb$parameter_number"})
    pl.push_back(l);
  // Firebird 3 keeps the parameters of packaged procedures in the same
  // table: only those of procedures outside any package.
  if (Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 12)
    pl.insert(pl.end() - 1, "and P.RDB$PACKAGE_NAME IS NULL");
  struct TParams {
    std::vector<std::unique_ptr<TFldData>> Inputs, Outputs;
  };
  std::unordered_map<std::string, TParams> params;
  {
    std::unique_ptr<TDBCQuery> qp = ManyRows(NewQuery(), fConnection, Objs());
    SetSQL(*qp, pl);
    qp->Open();
    TDBCField* pProcedure = qp->FieldByName("RDB$PROCEDURE_NAME");
    TDBCField* pName = qp->FieldByName("RDB$PARAMETER_NAME");
    TDBCField* pType = qp->FieldByName("RDB$PARAMETER_TYPE");
    const TTextColumn pDescription(*qp, "RDB$DESCRIPTION", fInlineTexts);
    TParams* owner = nullptr;
    std::string procedure;
    while (!qp->Eof()) {
      if (std::string n = Text(pProcedure); !owner || n != procedure) {
        procedure = std::move(n);
        owner = &params[procedure];
      }
      auto p = std::make_unique<TFldData>(&Objs());
      p->SetObjName(Text(pName));
      p->SetDescription(pDescription.Value());
      FillProcedureParameter(*qp, *p);
      (Int(pType) == 0 ? owner->Inputs : owner->Outputs).push_back(std::move(p));
      qp->Next();
    }
    qp->Close();
  }

  q.Open();
  TDBCField* name = q.FieldByName("RDB$PROCEDURE_NAME");
  const TTextColumn description(q, "RDB$DESCRIPTION", fInlineTexts);
  const TTextColumn source(q, "RDB$PROCEDURE_SOURCE", fInlineTexts);
  while (!q.Eof()) {
    auto prc = std::make_unique<TPrcData>(&Objs());
    prc->SetObjName(Text(name));
    prc->SetDescription(description.Value());
    prc->SetBody(SourceText(source.Value()));
    if (ods12) prc->EngineName = upz::Trim(q.FieldByName("RDB$ENGINE_NAME")->AsString());
    if (prc->IsExternal()) {
      prc->EntryPoint = upz::Trim(q.FieldByName("RDB$ENTRYPOINT")->AsString());
      prc->ExternalBody = prc->Body();
      prc->SetBody("");
    }
    prc->SourceBody = prc->Body();
    if (auto it = params.find(prc->ObjName()); it != params.end()) {
      for (std::unique_ptr<TFldData>& p : it->second.Inputs) prc->AddParam(std::move(p));
      for (std::unique_ptr<TFldData>& p : it->second.Outputs) prc->AddReturn(std::move(p));
      params.erase(it);
    }
    const std::string n = prc->ObjName();
    OfferObj(std::move(prc), n);
    q.Next();
  }
  q.Close();
}

// ---------------------------------------------------------------------------
// Packages (Firebird 3), read before the bodies are parsed: header and body
// sources, the comments on the package, its routines and their parameters,
// and what the package uses (the catalogue's dependencies of its header and
// body).

void TIBDBExtract::ExtractPackages() {
  std::unique_ptr<TDBCQuery> q = NewQuery();
  std::vector<std::string> lines = {
      "select RDB$PACKAGE_NAME, RDB$PACKAGE_HEADER_SOURCE, RDB$PACKAGE_BODY_SOURCE,",
      "RDB$DESCRIPTION, RDB$VALID_BODY_FLAG from RDB$PACKAGES",
      "where (RDB$SYSTEM_FLAG <> 1 or RDB$SYSTEM_FLAG is null)"};
  if (IgnoreIBEObjects()) lines.push_back("and RDB$PACKAGE_NAME not like 'IBE$%'");
  lines.push_back("order by RDB$PACKAGE_NAME");
  SetSQL(*q, lines);
  std::vector<TPkgData*> read;
  q->Open();
  while (!q->Eof()) {
    auto pkg = std::make_unique<TPkgData>(&Objs());
    pkg->SetObjName(Text(q->FieldByName("RDB$PACKAGE_NAME")));
    pkg->HeaderSource = SourceText(q->FieldByName("RDB$PACKAGE_HEADER_SOURCE")->AsString());
    // A body the server holds as invalid (its header changed since) is no
    // body: isql -x writes none, and nothing can call into it.
    if (TDBCField* valid = q->FieldByName("RDB$VALID_BODY_FLAG"); valid->IsNull() || Int(valid))
      pkg->BodySource = SourceText(q->FieldByName("RDB$PACKAGE_BODY_SOURCE")->AsString());
    pkg->SetDescription(q->FieldByName("RDB$DESCRIPTION")->AsString());
    pkg->CurrentHeader = pkg->HeaderSource;
    pkg->CurrentBody = pkg->BodySource;
    TPkgData* p = pkg.get();
    const std::string name = pkg->ObjName();
    if (OfferObj(std::move(pkg), name)) read.push_back(p);
    q->Next();
  }
  q->Close();
  if (read.empty()) return;
  // The grants on packages and to them, read before the packages.
  for (TGntData* g : Objs().Gnt) {
    if (g->GntObjType == dboPackage)
      if (TPkgData* p = Objs().Pkg.ObjectOf(g->GntObjName)) Objs().LinkDepend(g, p);
    if (g->GntUserType == dboPackage)
      if (TPkgData* p = Objs().Pkg.ObjectOf(g->User)) Objs().LinkDepend(g, p);
  }

  // The routines in declaration order, procedures first, then their
  // parameters' comments.
  SetLines(*q, {"select 0 KIND, RDB$PACKAGE_NAME PKG, RDB$PROCEDURE_NAME NAME, RDB$DESCRIPTION,",
                "RDB$PROCEDURE_ID POS from RDB$PROCEDURES where RDB$PACKAGE_NAME is not null",
                "union all",
                "select 1, RDB$PACKAGE_NAME, RDB$FUNCTION_NAME, RDB$DESCRIPTION, RDB$FUNCTION_ID",
                "from RDB$FUNCTIONS where RDB$PACKAGE_NAME is not null", "order by 2, 1, 5"});
  std::unique_ptr<TDBCQuery> qp = NewQuery();
  SetLines(*qp,
           {"select 0 KIND, RDB$PACKAGE_NAME PKG, RDB$PROCEDURE_NAME NAME, RDB$PARAMETER_NAME PRM,",
            "RDB$DESCRIPTION, RDB$PARAMETER_TYPE T, RDB$PARAMETER_NUMBER N",
            "from RDB$PROCEDURE_PARAMETERS where RDB$PACKAGE_NAME is not null", "union all",
            "select 1, RDB$PACKAGE_NAME, RDB$FUNCTION_NAME, RDB$ARGUMENT_NAME, RDB$DESCRIPTION, 0,",
            "RDB$ARGUMENT_POSITION from RDB$FUNCTION_ARGUMENTS",
            "where RDB$PACKAGE_NAME is not null and RDB$ARGUMENT_NAME is not null",
            "order by 2, 1, 3, 6, 7"});
  auto find = [this](const std::string& aName) {
    return dynamic_cast<TPkgData*>(Objs().Pkg.ObjectOf(aName));
  };
  q->Open();
  while (!q->Eof()) {
    if (TPkgData* p = find(Text(q->FieldByName("PKG")))) {
      TPkgData::TRoutine r;
      r.Func = Int(q->FieldByName("KIND")) == 1;
      r.Name = Text(q->FieldByName("NAME"));
      r.Description = q->FieldByName("RDB$DESCRIPTION")->AsString();
      p->Routines.push_back(std::move(r));
    }
    q->Next();
  }
  q->Close();
  qp->Open();
  while (!qp->Eof()) {
    if (TPkgData* p = find(Text(qp->FieldByName("PKG")))) {
      const bool func = Int(qp->FieldByName("KIND")) == 1;
      const std::string routine = Text(qp->FieldByName("NAME"));
      for (TPkgData::TRoutine& r : p->Routines)
        if (r.Func == func && r.Name == routine)
          r.Params.emplace_back(Text(qp->FieldByName("PRM")),
                                qp->FieldByName("RDB$DESCRIPTION")->AsString());
    }
    qp->Next();
  }
  qp->Close();

  // What the header and the body use (dependent types 18 and 19).
  SetLines(*q,
           {"select D.RDB$DEPENDENT_NAME, D.RDB$DEPENDED_ON_NAME, D.RDB$FIELD_NAME,",
            "D.RDB$DEPENDED_ON_TYPE, D.RDB$PACKAGE_NAME",
            "from RDB$DEPENDENCIES D where D.RDB$DEPENDENT_TYPE in (18, 19)", "order by 1, 2, 3"});
  q->Open();
  while (!q->Eof()) {
    TPkgData* p = find(Text(q->FieldByName("RDB$DEPENDENT_NAME")));
    const std::string on = Text(q->FieldByName("RDB$DEPENDED_ON_NAME"));
    const std::string fld = Text(q->FieldByName("RDB$FIELD_NAME"));
    const std::string onPkg = Text(q->FieldByName("RDB$PACKAGE_NAME"));
    TDbObj* used = nullptr;
    if (p && !upz::StartsText(on, "RDB$")) {
      if (!onPkg.empty()) {
        used = find(onPkg);
      } else {
        switch (Int(q->FieldByName("RDB$DEPENDED_ON_TYPE"))) {
          case 0:
            used = Objs().GetTable(on);
            if (!used) used = Objs().GetView(on);
            break;
          case 1:
            used = Objs().GetView(on);
            break;
          case 5:
            used = Objs().GetProcedure(on);
            break;
          case 7:
            used = Objs().GetException(on);
            break;
          case 9:
            used = Objs().GetDomain(on);
            break;
          case 14:
            used = Objs().GetGenerator(on);
            break;
          case 15:
            used = Objs().GetFunction(on);
            break;
          default:
            break;
        }
      }
    }
    if (used && used != p) {
      const bool column = !fld.empty() && dynamic_cast<TTblData*>(used);
      Objs().LinkDepend(p, used, column ? fld : std::string());
    }
    q->Next();
  }
  q->Close();
}

// ---------------------------------------------------------------------------
// Step 7: triggers.

std::string TIBDBExtract::ExternalTriggerBody(const std::string& aEngine,
                                              const std::string& aEntryPoint,
                                              const std::string& aSource) {
  std::string r = "EXTERNAL NAME " + QuoteSqlLiteral(aEntryPoint, dbInterBase) + " ENGINE " +
                  ::QuoteIdent(aEngine, dbInterBase, st_Firebird_30, 3, iqAutoQuote);
  if (!aSource.empty()) r += " AS " + QuoteSqlLiteral(aSource, dbInterBase);
  return r;
}

void TIBDBExtract::ExtractTriggers() {
  std::vector<std::string> filter = {
      " where (R.rdb$system_flag <> 1 or R.rdb$system_flag is Null) ",
      " and NOT EXISTS (SELECT * FROM RDB$CHECK_CONSTRAINTS CHK WHERE ",
      " T.RDB$TRIGGER_NAME = CHK.RDB$TRIGGER_NAME) ",
      " and not (R.rdb$view_blr is not null",
      " and T.rdb$trigger_name like 'CHECK_%' ",
      " and T.rdb$trigger_source is null)"};
  if (IgnoreIBEObjects()) filter.push_back(" and T.rdb$trigger_name not like 'IBE$%' ");
  std::unique_ptr<TDBCQuery> packed = ManyRows(NewQuery(), fConnection, Objs());
  TDBCQuery& q = dynamic_cast<dbcpacked::TPackedQuery*>(packed.get()) ? *packed : *fQ;
  std::int32_t count = 0, done = 0;
  // Firebird 3: a trigger of an external engine names it and its entry point.
  const bool ods12 = Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 12;
  if (fOnProgressUpdateEx) {
    std::vector<std::string> lines = {" select Count(*)", " from rdb$triggers T ",
                                      " join rdb$relations R on R.rdb$relation_name = "
                                      "T.rdb$relation_name"};
    lines.insert(lines.end(), filter.begin(), filter.end());
    SetSQL(q, lines);
    q.Open();
    if (!q.Eof()) count = (*q.Fields())[0]->AsInteger();
    q.Close();
    DoProgressUpdateEx(true, "Triggers", 0, count);
  }
  std::vector<std::string> lines = {
      " select T.RDB$TRIGGER_NAME, T.RDB$RELATION_NAME, " +
          TextColumns("T.RDB$TRIGGER_SOURCE", "RDB$TRIGGER_SOURCE", 8000) + ", " +
          TextColumns("T.RDB$DESCRIPTION", "RDB$DESCRIPTION", 1000) + ",",
      " T.RDB$TRIGGER_TYPE, T.RDB$TRIGGER_SEQUENCE, T.RDB$TRIGGER_INACTIVE,",
      " T.RDB$SYSTEM_FLAG ",
      ods12 ? " , T.RDB$ENGINE_NAME, T.RDB$ENTRYPOINT " : "",
      " from rdb$triggers T ",
      " left join rdb$relations R on R.rdb$relation_name = T.rdb$relation_name"};
  lines.insert(lines.end(), filter.begin(), filter.end());
  lines.push_back(" order by T.rdb$trigger_name ");
  SetSQL(q, lines);
  q.Open();
  TDBCField* tName = q.FieldByName("RDB$TRIGGER_NAME");
  TDBCField* tRelation = q.FieldByName("RDB$RELATION_NAME");
  TDBCField* tSequence = q.FieldByName("RDB$TRIGGER_SEQUENCE");
  TDBCField* tInactive = q.FieldByName("RDB$TRIGGER_INACTIVE");
  TDBCField* tType = q.FieldByName("RDB$TRIGGER_TYPE");
  const TTextColumn tSource(q, "RDB$TRIGGER_SOURCE", fInlineTexts);
  const TTextColumn tDescription(q, "RDB$DESCRIPTION", fInlineTexts);
  while (!q.Eof()) {
    auto trg = std::make_unique<TTrgData>(&Objs());
    trg->SetObjName(Text(tName));
    trg->SetOwnName(Text(tRelation));
    trg->Position = tSequence->AsInteger();
    trg->SetBody(SourceText(tSource.Value()));
    if (const std::string engine = ods12 ? TrimStr(q, "RDB$ENGINE_NAME") : ""; !engine.empty())
      trg->SetBody(ExternalTriggerBody(engine, TrimStr(q, "RDB$ENTRYPOINT"), trg->Body()));
    trg->SourceBody = trg->Body();
    trg->Active = tInactive->AsInteger() == 0;
    trg->SetDescription(tDescription.Value());
    trg->Typ = tType->AsInt64();
    DecodeTriggerType(*trg);
    const std::string name = trg->ObjName();
    OfferObj(std::move(trg), name);
    if (fOnProgressUpdateEx) DoProgressUpdateEx(true, name, ++done, count);
    q.Next();
  }
  q.Close();
}

// ---------------------------------------------------------------------------
// Step 8: indices.

void TIBDBExtract::ExtractIndices() {
  std::unique_ptr<TDBCQuery> packed = ManyRows(NewQuery(), fConnection, Objs());
  TDBCQuery& q = dynamic_cast<dbcpacked::TPackedQuery*>(packed.get()) ? *packed : *fQ;
  // Partial indices came with Firebird 5 (on-disk structure 13.1).
  const TIBDatabaseOptions& ods = Objs().IBServerOptions().IBDatabaseOptions();
  const bool partial =
      ods.ODSMajorVersion > 13 || (ods.ODSMajorVersion == 13 && ods.ODSMinorVersion >= 1);
  // Every index with its segments, one row per segment, in position order.
  SetLines(
      q, {"Select I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, I.RDB$UNIQUE_FLAG, "
          "I.RDB$INDEX_INACTIVE, I.RDB$INDEX_TYPE, I.RDB$SEGMENT_COUNT, ",
          TextColumns("I.RDB$DESCRIPTION", "RDB$DESCRIPTION", 1000) + ", " +
              TextColumns("I.RDB$EXPRESSION_SOURCE", "RDB$EXPRESSION_SOURCE", 4000) + ", ",
          partial ? TextColumns("I.RDB$CONDITION_SOURCE", "RDB$CONDITION_SOURCE", 4000) + ", " : "",
          "S.RDB$FIELD_NAME SEG_FIELD_NAME ", "from RDB$Indices I ",
          "left join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = I.RDB$INDEX_NAME ",
          "where Not Exists ", "(select RC.Rdb$Constraint_Name from Rdb$Relation_Constraints RC ",
          "where RC.Rdb$Index_Name=I.Rdb$Index_Name) ", "and I.rdb$index_name not like 'RDB$%' ",
          IgnoreIBEObjects() ? " and I.rdb$index_name not like 'IBE$%' " : "",
          "Order By I.rdb$index_name, S.RDB$FIELD_POSITION "});
  q.Open();
  TDBCField* iName = q.FieldByName("RDB$INDEX_NAME");
  TDBCField* iRelation = q.FieldByName("RDB$RELATION_NAME");
  TDBCField* iUnique = q.FieldByName("RDB$UNIQUE_FLAG");
  TDBCField* iInactive = q.FieldByName("RDB$INDEX_INACTIVE");
  TDBCField* iType = q.FieldByName("RDB$INDEX_TYPE");
  TDBCField* iSegments = q.FieldByName("RDB$SEGMENT_COUNT");
  TDBCField* sField = q.FieldByName("SEG_FIELD_NAME");
  const TTextColumn iDescription(q, "RDB$DESCRIPTION", fInlineTexts);
  const TTextColumn iExpression(q, "RDB$EXPRESSION_SOURCE", fInlineTexts);
  std::optional<TTextColumn> iCondition;
  if (partial) iCondition.emplace(q, "RDB$CONDITION_SOURCE", fInlineTexts);
  while (!q.Eof()) {
    auto x = std::make_unique<TIdxData>(&Objs());
    const std::string raw = iName->AsString();
    x->SetObjName(Unpadded(raw));
    x->Unique = Int(iUnique) != 0;
    x->TblName = Text(iRelation);
    x->SetDescription(iDescription.Value());
    x->Active = Int(iInactive) == 0;
    x->Desc = Int(iType) == 1;
    x->SetBody(upz::Trim(iExpression.Value()));
    if (iCondition) x->Condition = upz::Trim(iCondition->Value());
    x->SegmentCount = Int(iSegments);
    // The index's rows: one per segment (one without a segment for an
    // expression index).
    do {
      if (x->SegmentCount > 0 && !sField->IsNull()) AddKeyField(x->Flds, &Objs(), Text(sField));
      q.Next();
    } while (!q.Eof() && iName->AsString() == raw);
    // The index uses its table's columns: a change of one drops and
    // re-creates the index.
    for (TFldData* f : x->Flds) LinkToTable(x.get(), x->TblName, f->ObjName());
    const std::string name = x->ObjName();
    OfferObj(std::move(x), name);
  }
  q.Close();
  q.SQL()->Clear();
}

// ---------------------------------------------------------------------------
// Step 9: exceptions.

void TIBDBExtract::ExtractExceptions() {
  TIBServerOptions& o = Objs().IBServerOptions();
  const std::string charSet = o.DBCharSet();
  const bool reconnect =
      o.SQLServerVersion() < st_Firebird_21 && !charSet.empty() && !upz::SameText(charSet, "NONE");
  const std::string before = fConnection->IBServerOptions().DBCharSet();
  if (reconnect) fConnection->ReConnect("NONE");
  // Over a connection without character set the description is a blob.
  const bool inlineTexts = fInlineTexts && !reconnect;
  struct TRestore {
    bool& Flag;
    bool Old;
    ~TRestore() { Flag = Old; }
  } restore{fInlineTexts, fInlineTexts};
  fInlineTexts = inlineTexts;
  TDBCQuery& q = *fQ;
  SetLines(q,
           {"select E.RDB$EXCEPTION_NAME, E.RDB$MESSAGE, " +
                TextColumns("E.RDB$DESCRIPTION", "RDB$DESCRIPTION", 1000),
            "from rdb$exceptions E", "where (E.rdb$system_flag = 0 or E.rdb$system_flag is null)",
            "order by E.rdb$exception_name"});
  q.Open();
  TDBCField* eName = q.FieldByName("RDB$EXCEPTION_NAME");
  TDBCField* eMessage = q.FieldByName("RDB$MESSAGE");
  const TTextColumn eDescription(q, "RDB$DESCRIPTION", inlineTexts);
  while (!q.Eof()) {
    auto e = std::make_unique<TExcData>(&Objs());
    e->SetObjName(Text(eName));
    e->Msg = eMessage->AsString();
    e->SetDescription(eDescription.Value());
    const std::string name = e->ObjName();
    OfferObj(std::move(e), name);
    q.Next();
  }
  q.Close();
  q.SQL()->Clear();
  if (reconnect) fConnection->ReConnect(before);
}

// ---------------------------------------------------------------------------
// Step 10: unique constraints.

void TIBDBExtract::ExtractUniques() {
  std::unique_ptr<TDBCQuery> packed = ManyRows(NewQuery(), fConnection, Objs());
  TDBCQuery& q = dynamic_cast<dbcpacked::TPackedQuery*>(packed.get()) ? *packed : *fQ;
  // Every unique constraint with its columns, one row per column.
  SetSQL(q,
         {"Select C.Rdb$Constraint_Name, C.Rdb$Relation_Name, C.Rdb$Index_Name, ",
          "I.Rdb$Index_Type, S.Rdb$Field_Name SEG_FIELD_NAME ", "from Rdb$Relation_Constraints C ",
          "left Join rdb$indices I on I.Rdb$Index_Name = C.Rdb$Index_Name ",
          "left Join Rdb$Index_Segments S on S.Rdb$Index_Name = C.Rdb$Index_Name ",
          "where C.Rdb$Constraint_Type = 'UNIQUE' ",
          // The server's own (on its system tables; more of them from Firebird 4 on).
          "and C.Rdb$Relation_Name not starting with 'RDB$' ",
          IgnoreIBEObjects() ? " and C.rdb$constraint_name not like 'IBE$%' " : nullptr,
          "order by C.Rdb$Constraint_Name, S.Rdb$Field_Position"});
  q.Open();
  TDBCField* cName = q.FieldByName("RDB$CONSTRAINT_NAME");
  TDBCField* cRelation = q.FieldByName("RDB$RELATION_NAME");
  TDBCField* cIndex = q.FieldByName("RDB$INDEX_NAME");
  TDBCField* cIndexType = q.FieldByName("RDB$INDEX_TYPE");
  TDBCField* sField = q.FieldByName("SEG_FIELD_NAME");
  while (!q.Eof()) {
    auto c = std::make_unique<TCtrData>(&Objs());
    c->SetctType(ctUnique);
    const std::string raw = cName->AsString();
    SetConstraintName(*c, Unpadded(raw));
    c->SetTblName(Text(cRelation));
    SetUsingIndex(*c, Text(cIndex), Int(cIndexType));
    do {
      if (!sField->IsNull()) AddKeyField(c->Flds, &Objs(), Text(sField));
      q.Next();
    } while (!q.Eof() && cName->AsString() == raw);
    // The key uses its table's columns: a change of one drops and re-creates it.
    for (TFldData* f : c->Flds) LinkToTable(c.get(), c->TblName(), f->ObjName());
    if (fShowFullLog) DoLogNextLine(c->Def());
    OfferConstraint(std::move(c), dboUnique);
  }
  q.Close();
  q.SQL()->Clear();
}

// ---------------------------------------------------------------------------
// Step 11: primary keys.

void TIBDBExtract::ExtractPrimaryKeys() {
  std::unique_ptr<TDBCQuery> packed = ManyRows(NewQuery(), fConnection, Objs());
  TDBCQuery& q = dynamic_cast<dbcpacked::TPackedQuery*>(packed.get()) ? *packed : *fQ;
  const bool ibe = IgnoreIBEObjects();
  std::int32_t count = 0, done = 0;
  if (fOnProgressUpdateEx) {
    SetSQL(q, {"Select Count(*)", "from Rdb$Relation_Constraints C",
               "Left Join Rdb$Indices I on I.RDB$Index_Name = C.Rdb$Index_Name",
               "where C.Rdb$Constraint_Type='PRIMARY KEY'",
               ibe ? " and C.rdb$constraint_name not like 'IBE$%' " : nullptr,
               ibe ? " and C.rdb$Relation_Name not like 'IBE$%' " : nullptr});
    count = CountOf(q);
    DoProgressUpdateEx(true, "Primary keys", 0, count);
  }
  // Every primary key with its columns, one row per column.
  SetSQL(q, {"Select C.Rdb$Constraint_Name, C.Rdb$Relation_Name, C.Rdb$Index_Name, "
             "I.Rdb$Index_Type, S.Rdb$Field_Name SEG_FIELD_NAME",
             "from Rdb$Relation_Constraints C",
             "Left Join Rdb$Indices I on I.RDB$Index_Name = C.Rdb$Index_Name",
             "Left Join Rdb$Index_Segments S on S.Rdb$Index_Name = C.Rdb$Index_Name",
             "where C.Rdb$Constraint_Type='PRIMARY KEY'",
             ibe ? " and C.rdb$constraint_name not like 'IBE$%' " : nullptr,
             ibe ? " and C.rdb$Relation_Name not like 'IBE$%' " : nullptr,
             "Order by C.rdb$relation_name, C.Rdb$Constraint_Name, S.Rdb$Field_Position"});
  q.Open();
  TDBCField* cName = q.FieldByName("RDB$CONSTRAINT_NAME");
  TDBCField* cRelation = q.FieldByName("RDB$RELATION_NAME");
  TDBCField* cIndex = q.FieldByName("RDB$INDEX_NAME");
  TDBCField* cIndexType = q.FieldByName("RDB$INDEX_TYPE");
  TDBCField* sField = q.FieldByName("SEG_FIELD_NAME");
  while (!q.Eof()) {
    auto c = std::make_unique<TCtrData>(&Objs());
    c->SetctType(ctPKey);
    c->SetTblName(Text(cRelation));
    LinkToTable(c.get(), c->TblName());
    const std::string raw = cName->AsString();
    const std::string index = Text(cIndex);
    const std::int32_t indexType = Int(cIndexType);
    do {
      if (!sField->IsNull()) {
        const std::string fld = Text(sField);
        AddKeyField(c->Flds, &Objs(), fld);
        LinkToTable(c.get(), c->TblName(), fld);
      }
      q.Next();
    } while (!q.Eof() && cName->AsString() == raw);
    SetConstraintName(*c, Unpadded(raw));
    SetUsingIndex(*c, index, indexType);
    if (fShowFullLog) DoLogNextLine("---" + c->Def());
    const std::string caption = c->Caption();
    OfferConstraint(std::move(c), dboPKey);
    if (fOnProgressUpdateEx) DoProgressUpdateEx(true, caption, ++done, count);
  }
  q.Close();
  q.SQL()->Clear();
}

// ---------------------------------------------------------------------------
// Step 12: foreign keys.

void TIBDBExtract::ExtractForeignKeys() {
  std::unique_ptr<TDBCQuery> packed = ManyRows(NewQuery(), fConnection, Objs());
  TDBCQuery& q = dynamic_cast<dbcpacked::TPackedQuery*>(packed.get()) ? *packed : *fQ;
  const char* ibe = IgnoreIBEObjects() ? " and C.rdb$constraint_name not like 'IBE$%' " : nullptr;
  std::int32_t count = 0, done = 0;
  if (fOnProgressUpdateEx) {
    SetSQL(q, {"Select Count(*)", "from Rdb$Relation_Constraints C, rdb$ref_constraints R, ",
               "rdb$indices I1, rdb$indices I2 ", "where C.Rdb$Constraint_Type='FOREIGN KEY' ",
               "and I1.Rdb$index_name = C.Rdb$index_name ",
               "and I2.Rdb$index_name=I1.Rdb$foreign_key ",
               "and R.rdb$constraint_name=C.rdb$constraint_name ", ibe});
    count = CountOf(q);
    DoProgressUpdateEx(true, "Foreign keys", 0, count);
  }
  // Every foreign key with its columns and the referenced columns beside
  // them, one row per column position.
  std::string sql =
      "Select C.rdb$constraint_name, C.rdb$constraint_type, C.rdb$relation_name "
      "FK_RELATION_NAME, C.rdb$index_name FK_INDEX_NAME, ";
  if (fRdbUpdateRule) sql += "R.rdb$UPDATE_RULE, ";
  if (fRdbDeleteRule) sql += "R.rdb$DELETE_RULE, ";
  sql +=
      "I2.rdb$relation_name PK_RELATION_NAME, I2.RDB$Index_Name PK_INDEX_NAME, "
      "I1.RDB$Index_Type FK_INDEX_TYPE, I2.RDB$Index_Type PK_INDEX_TYPE, "
      "S1.Rdb$Field_Name FK_FIELD_NAME, S2.Rdb$Field_Name PK_FIELD_NAME "
      "from Rdb$Relation_Constraints C "
      "join rdb$ref_constraints R on R.rdb$constraint_name=C.rdb$constraint_name "
      "join rdb$indices I1 on I1.Rdb$index_name = C.Rdb$index_name "
      "join rdb$indices I2 on I2.Rdb$index_name=I1.Rdb$foreign_key "
      "left join Rdb$Index_Segments S1 on S1.Rdb$Index_Name = I1.Rdb$Index_Name "
      "left join Rdb$Index_Segments S2 on S2.Rdb$Index_Name = I2.Rdb$Index_Name "
      "and S2.Rdb$Field_Position = S1.Rdb$Field_Position "
      "where C.Rdb$Constraint_Type='FOREIGN KEY' ";
  if (ibe) sql += ibe;
  sql += "Order by C.rdb$relation_name, C.rdb$constraint_name, S1.Rdb$Field_Position ";
  q.SQL()->Clear();
  q.SQL()->Add(sql);
  auto rule = [](const std::string& r, TUDAction aDefault) {
    if (r == "CASCADE") return udaCascade;
    if (r == "SET DEFAULT") return udaDefault;
    if (r == "SET NULL") return udaNull;
    if (r == "NO ACTION") return udaStatedNoAction;
    return aDefault;
  };
  q.Open();
  TDBCField* cName = q.FieldByName("RDB$CONSTRAINT_NAME");
  TDBCField* cRelation = q.FieldByName("FK_RELATION_NAME");
  TDBCField* cRefRelation = q.FieldByName("PK_RELATION_NAME");
  TDBCField* cIndex = q.FieldByName("FK_INDEX_NAME");
  TDBCField* cIndexType = q.FieldByName("FK_INDEX_TYPE");
  TDBCField* cUpdate = fRdbUpdateRule ? q.FieldByName("RDB$UPDATE_RULE") : nullptr;
  TDBCField* cDelete = fRdbDeleteRule ? q.FieldByName("RDB$DELETE_RULE") : nullptr;
  TDBCField* sField = q.FieldByName("FK_FIELD_NAME");
  TDBCField* sRefField = q.FieldByName("PK_FIELD_NAME");
  // The keys a foreign key may reference, by table, in the collection's order.
  std::unordered_map<std::string, std::vector<TCtrData*>> keysByTable;
  for (TCtrData* k : Objs().Ctr) keysByTable[k->TblName()].push_back(k);
  while (!q.Eof()) {
    auto c = std::make_unique<TCtrData>(&Objs());
    c->SetctType(ctFKey);
    c->SetTblName(Text(cRelation));
    LinkToTable(c.get(), c->TblName());
    c->SetRefTblName(Text(cRefRelation));
    LinkToTable(c.get(), c->RefTblName());
    const std::string raw = cName->AsString();
    SetConstraintName(*c, Unpadded(raw));
    SetUsingIndex(*c, Text(cIndex), Int(cIndexType));
    if (cUpdate) c->OnUpdate = rule(Text(cUpdate), c->OnUpdate);
    if (cDelete) c->OnDelete = rule(Text(cDelete), c->OnDelete);
    std::vector<std::string> refs;
    do {
      if (!sField->IsNull()) {
        const std::string fld = Text(sField);
        AddKeyField(c->Flds, &Objs(), fld);
        LinkToTable(c.get(), c->TblName(), fld);
      }
      if (!sRefField->IsNull()) refs.push_back(Text(sRefField));
      q.Next();
    } while (!q.Eof() && cName->AsString() == raw);
    for (const std::string& fld : refs) {
      AddKeyField(c->RefFlds, &Objs(), fld);
      LinkToTable(c.get(), c->RefTblName(), fld);
    }
    // The key it references is dropped only after it and created before it.
    auto keys = keysByTable.find(c->RefTblName());
    if (keys != keysByTable.end())
      if (TCtrData* key = FindReferencedKey(keys->second, *c)) Objs().LinkDepend(c.get(), key);
    if (fShowFullLog) DoLogNextLine("---" + c->Def());
    const std::string caption = c->Caption();
    OfferConstraint(std::move(c), dboFKey);
    if (fOnProgressUpdateEx) DoProgressUpdateEx(true, caption, ++done, count);
  }
  q.Close();
  q.SQL()->Clear();
}

// ---------------------------------------------------------------------------
// Step 13: check constraints.

void TIBDBExtract::ExtractCheckConstraints() {
  std::unique_ptr<TDBCQuery> packed = ManyRows(NewQuery(), fConnection, Objs());
  TDBCQuery& q = dynamic_cast<dbcpacked::TPackedQuery*>(packed.get()) ? *packed : *fQ;
  const bool ibe = IgnoreIBEObjects();
  SetLines(
      q,
      {"select C.Rdb$Constraint_Name, C.Rdb$Trigger_Name, ",
       TextColumns("T.Rdb$Trigger_Source", "RDB$TRIGGER_SOURCE", 4000) + ", T.Rdb$Relation_Name ",
       "from Rdb$Check_Constraints C, ", "Rdb$Triggers T ",
       "where T.Rdb$Trigger_Name = C.Rdb$Trigger_Name ", "and T.Rdb$Trigger_Type = 1 ",
       "and T.Rdb$Trigger_Name like 'CHECK_%' ",
       ibe ? " and C.rdb$constraint_name not like 'IBE$%' " : "",
       ibe ? " and T.rdb$Relation_name not like 'IBE$%' " : "", "Order by C.Rdb$Constraint_Name "});
  q.Open();
  TDBCField* cName = q.FieldByName("RDB$CONSTRAINT_NAME");
  TDBCField* cRelation = q.FieldByName("RDB$RELATION_NAME");
  const TTextColumn cSource(q, "RDB$TRIGGER_SOURCE", fInlineTexts);
  while (!q.Eof()) {
    auto c = std::make_unique<TCtrData>(&Objs());
    c->SetctType(ctCheck);
    c->SetTblName(Text(cRelation));
    const std::string src = upz::Trim(cSource.Value());
    c->SetBody(SourceText(src.size() > 5 ? std::string_view(src).substr(5) : std::string_view()));
    c->Source = SourceText(src);
    SetConstraintName(*c, Text(cName));
    if (fShowFullLog) DoLogNextLine(c->Def());
    // Unnamed checks of one text are all kept, each under its own key.
    TCtrData* added = c.get();
    std::unique_ptr<TDbObj> o(std::move(c));
    while (!Objs().AddObj(o, false) && o && added->ObjName().empty() &&
           Objs().Ctr.ObjectOf(added->ObjKeyDef()))
      ++added->Twin;
    o.reset();
    ProcessPendingMessages();
    q.Next();
  }
  q.Close();
  q.SQL()->Clear();
}

// ---------------------------------------------------------------------------
// Step 14: roles.

void TIBDBExtract::ExtractRoles() {
  if (!fRdbRoles) return;
  TDBCQuery& q = *fQ;
  const std::string description =
      fRdbRolDescription ? ", " + TextColumns("R.RDB$DESCRIPTION", "RDB$DESCRIPTION", 1000) : "";
  SetLines(q, {"Select R.RDB$ROLE_NAME, R.RDB$OWNER_NAME" + description + " from RDB$Roles R",
               fRdbRolSysFlag ? "where (Rdb$System_Flag = 0 or Rdb$System_Flag is Null)" : "",
               "Order By R.Rdb$Role_Name"});
  q.Open();
  TDBCField* rName = q.FieldByName("RDB$ROLE_NAME");
  TDBCField* rOwner = q.FieldByName("RDB$OWNER_NAME");
  std::optional<TTextColumn> rDescription;
  if (fRdbRolDescription) rDescription.emplace(q, "RDB$DESCRIPTION", fInlineTexts);
  while (!q.Eof()) {
    auto r = std::make_unique<TRolData>(&Objs());
    r->SetObjName(Text(rName));
    r->OwnName = Text(rOwner);
    if (rDescription) r->SetDescription(rDescription->Value());
    const std::string name = r->ObjName();
    std::unique_ptr<TDbObj> o(std::move(r));
    Objs().AddObj(o, true);
    if (fShowFullLog) DoLogNextLine("--- " + name);
    ProcessPendingMessages();
    q.Next();
  }
  q.Close();
  q.SQL()->Clear();
}

// ---------------------------------------------------------------------------
// Step 16: parsing bodies and linking dependencies. The step's first log line
// comes from the driver; "Linking dependencies..." goes between parsing and
// linking.

void TIBDBExtract::ParseBodies() {
  TCustomObjs* objs = fStructure ? fStructure->Objs() : nullptr;
  if (!objs) return;
  TIbExParser parser(this);
  parser.SetObjs(objs);
  parser.IBServerOptions().Assign(&objs->IBServerOptions());
  parser.SetUpdateProgress(false);
  // A body the parser cannot read is no error of the extraction: the object
  // is compared by its text, and what it uses is what the server recorded.
  // Its first error is said once, as a warning; an error about no object
  // reaches the error event.
  parser.SetOnErrorMessage([](TObject*, const std::string&) {});
  parser.SetOnLogNextLine([this](TObject*, const std::string& t) { DoLogNextLine(t); });
  // Packages before the bodies that call their routines.
  if (ExtractObjects().Contains(coPackage) &&
      objs->IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 12)
    ExtractPackages();
  parser.ParseBodiesOf(objs);
  std::vector<TDbObj*> unread;
  TMsgManager others;
  for (const auto& m : parser.MsgManager()->Messages()) {
    auto* obj = dynamic_cast<TDbObj*>(m->Obj);
    if (m->MsgType != mt_Err || !obj) {
      others.AddMsg(m->Msg, m->MsgType, m->Obj);
      if (m->MsgType == mt_Err) {
        if (fOnErrorMessage)
          fOnErrorMessage(this, m->Msg);
        else
          ShowEngineMessage(m->Msg);
      }
      continue;
    }
    if (std::find(unread.begin(), unread.end(), obj) != unread.end()) continue;
    unread.push_back(obj);
    const std::string text = m->Msg +
                             " (compared by its text; what it uses is taken from the "
                             "server's dependencies)";
    DoLogNextLine("Warning: " + text);
    others.AddMsg(text, mt_Wrn, obj);
  }
  LinkServerDependencies(unread);
  DoLogNextLine("Linking dependencies...");
  parser.Link_Depend();
  fMsgMngr->CopyFrom(&others);
}
