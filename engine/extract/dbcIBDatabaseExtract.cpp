#include "engine/extract/dbcIBDatabaseExtract.h"

#include <exception>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/access/dbcDBEngine.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/model/dbcMsgMngr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/script/dbcIBExParser.h"
#include "platform/StrUtils.h"

namespace {

constexpr std::int32_t kProgressMax = TIBDBExtract::StepCount;

// An extraction that cannot go on.
class EExtractError : public Exception {
 public:
  using Exception::Exception;
};

// A catalogue name or text as read, without its padding.
std::string Text(TDBCField* f) {
  return upz::Trim(f->AsString());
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
  fDimensions.reset();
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

void TIBDBExtract::InferNumericType(TFldData& aFld, std::int32_t aType, std::int32_t aSubType,
                                    std::int32_t aScale, std::int32_t aPrecision, bool hasPrecision,
                                    bool odsGE10) {
  const bool integral = aType == 7 || aType == 8 || aType == 27 || (aType == 16 && odsGE10);
  if (hasPrecision) {
    aFld.Precision = aPrecision;
    if (integral && aPrecision > 0) {
      const std::int32_t cap = aType == 7 ? 4 : aType == 8 ? 9 : aType == 16 ? 18 : 15;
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

bool TIBDBExtract::OdsGE10() const {
  return Objs().IBServerOptions().ODS_GE10();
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

void TIBDBExtract::ExtractDomains() {
  TDBCQuery& q = *fQ;
  SetLines(q, {"select F.*, (Select C.Rdb$Character_Set_Name from Rdb$Character_Sets C where "
               "C.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) RDB$CHARACTER_SET_NAME, (Select "
               "C1.Rdb$Collation_Name from Rdb$Collations C1 where "
               "C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID and "
               "C1.Rdb$Collation_ID=F.Rdb$Collation_ID) RDB$COLLATION_NAME from RDB$fields F where "
               "(F.rdb$system_flag<>1 or F.rdb$system_flag is null) and (F.rdb$field_name not like "
               "'RDB$%') order by F.rdb$field_name "});
  q.Open();
  TDBCField* fName = q.FieldByName("RDB$FIELD_NAME");
  TDBCField* fType = q.FieldByName("RDB$FIELD_TYPE");
  TDBCField* fDefault = q.FieldByName("RDB$DEFAULT_SOURCE");
  TDBCField* fLength = q.FieldByName("RDB$FIELD_LENGTH");
  TDBCField* fCharLength = q.FieldByName("RDB$CHARACTER_LENGTH");
  TDBCField* fComputed = q.FieldByName("RDB$COMPUTED_SOURCE");
  TDBCField* fNullFlag = q.FieldByName("RDB$NULL_FLAG");
  TDBCField* fPrecision = fRdbFldPrecision ? q.FieldByName("RDB$FIELD_PRECISION") : nullptr;
  TDBCField* fScale = q.FieldByName("RDB$FIELD_SCALE");
  TDBCField* fSubType = q.FieldByName("RDB$FIELD_SUB_TYPE");
  TDBCField* fSegment = q.FieldByName("RDB$SEGMENT_LENGTH");
  TDBCField* fCharSetId = q.FieldByName("RDB$CHARACTER_SET_ID");
  TDBCField* fCharSetName = q.FieldByName("RDB$CHARACTER_SET_NAME");
  TDBCField* fCollationName = q.FieldByName("RDB$COLLATION_NAME");
  TDBCField* fCollationId = q.FieldByName("RDB$COLLATION_ID");
  TDBCField* fDescription = q.FieldByName("RDB$DESCRIPTION");
  TDBCField* fValidation = q.FieldByName("RDB$VALIDATION_SOURCE");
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
    d.FDefValue = CleanDefault(fDefault->AsString());
    d.FieldLength = Int(fLength);
    d.CharLength = Int(fCharLength);
    d.SetBody(upz::Trim(fComputed->AsString()));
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
    dmn->SetDescription(fDescription->AsString());
    d.CheckDef = DomainCheck(fValidation->AsString());
    OfferObj(std::move(dmn), name);
    q.Next();
  }
  q.Close();
  q.SQL()->Clear();
}

// ---------------------------------------------------------------------------
// Step 3: tables and their fields.

void TIBDBExtract::ExtractTables() {
  const bool ibe = IgnoreIBEObjects();
  const char* ibeLine = ibe ? " and rdb$relation_name not like 'IBE$%' " : "";

  // The tables first, held until their fields are in.
  std::unique_ptr<TDBCQuery> tq = NewQuery();
  SetLines(*tq,
           {" select rdb$Relation_Name, Rdb$Description, rdb$External_File,",
            fRdbRelationType ? " rdb$Relation_Type, " : "", " rdb$System_Flag, rdb$View_BLR",
            " from rdb$relations ", " where (rdb$system_flag <> 1 or Rdb$System_Flag is null) ",
            " and Rdb$View_BLR is null ", ibeLine, " order by rdb$relation_name "});
  tq->Open();
  TDBCField* tName = tq->FieldByName("RDB$RELATION_NAME");
  TDBCField* tDescription = tq->FieldByName("RDB$DESCRIPTION");
  TDBCField* tExternal = tq->FieldByName("RDB$EXTERNAL_FILE");
  TDBCField* tType = fRdbRelationType ? tq->FieldByName("RDB$RELATION_TYPE") : nullptr;
  std::vector<std::unique_ptr<TTblData>> tables;
  std::unordered_map<std::string, TTblData*> byName;
  while (!tq->Eof()) {
    auto tbl = std::make_unique<TTblData>(&Objs());
    tbl->SetObjName(Text(tName));
    if (std::string d = tDescription->AsString(); !d.empty()) tbl->SetDescription(d);
    tbl->ExternalFile = tExternal->AsString();
    if (tType) {
      const std::string t = Text(tType);
      if (t == "GLOBAL TEMPORARY") {
        tbl->GlobalTemporary = true;
      } else if (t == "GLOBAL TEMPORARY DELETE" || t == "5") {
        tbl->GlobalTemporary = true;
        tbl->TblOnCommit = tocDelete;
      } else if (t == "GLOBAL TEMPORARY PRESERVE" || t == "4") {
        tbl->GlobalTemporary = true;
        tbl->TblOnCommit = tocPreserve;
      }
    }
    byName.emplace(tbl->ObjName(), tbl.get());
    tables.push_back(std::move(tbl));
    tq->Next();
  }
  tq->Close();
  tq.reset();

  const std::int32_t count = static_cast<std::int32_t>(tables.size());
  if (fOnProgressUpdateEx) DoProgressUpdateEx(true, "Tables", 0, count);

  // The fields of every table in one query, by table and position.
  std::unique_ptr<TDBCQuery> fq = NewQuery();
  SetLines(*fq, {"Select R.Rdb$Relation_Name, R.Rdb$Field_Name, R.rdb$field_position,",
                 "R.Rdb$default_Value,R.Rdb$default_source,",
                 " R.Rdb$null_flag, R.Rdb$collation_ID,",
                 "F.Rdb$Character_Set_ID F_Character_Set_ID,",
                 "R.Rdb$DESCRIPTION,",
                 "F.Rdb$field_name F_Fld_Name,",
                 "F.Rdb$field_type,",
                 "F.Rdb$field_length F_Fld_length,",
                 "F.Rdb$character_length F_chr_length,",
                 "F.Rdb$field_sub_type F_Fld_sub_type,",
                 "F.Rdb$Segment_Length F_Segment_Length,",
                 "F.Rdb$VALIDATION_Source F_VALIDATION_SOURCE,",
                 "F.Rdb$default_Value F_DEFAULT_VALUE,",
                 "F.Rdb$default_Source F_DEFAULT_SOURCE,",
                 "F.Rdb$COMPUTED_Source,",
                 fRdbFldPrecision ? "F.RDB$FIELD_PRECISION," : "",
                 "F.Rdb$Field_Scale F_Field_Scale,",
                 "F.Rdb$Dimensions,",
                 fRdbRelFldGeneratorName ? "R.Rdb$GENERATOR_NAME," : "",
                 fRdbRelFldIdentityType ? "R.Rdb$IDENTITY_TYPE," : "",
                 "(Select C1.Rdb$Collation_Name from Rdb$Collations C1",
                 "where C1.Rdb$Collation_ID=R.Rdb$Collation_ID",
                 "and C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) Rdb$Collation_Name,",
                 "(Select C2.Rdb$Character_Set_Name from Rdb$Character_Sets C2",
                 "where C2.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) Rdb$Character_Set_Name",
                 "from rdb$Relation_Fields R, RDB$FIELDS F, rdb$relations T",
                 "where T.rdb$relation_name = R.rdb$relation_name and "
                 "F.rdb$field_name=R.Rdb$field_source",
                 " and (T.rdb$system_flag <> 1 or T.Rdb$System_Flag is null) ",
                 " and T.Rdb$View_BLR is null ",
                 ibe ? " and T.rdb$relation_name not like 'IBE$%' " : "",
                 "order by R.rdb$relation_name, R.rdb$field_position, R.rdb$field_name"});
  fq->Open();
  TDBCField* fRelation = fq->FieldByName("RDB$RELATION_NAME");
  TDBCField* fName = fq->FieldByName("RDB$FIELD_NAME");
  TDBCField* fPosition = fq->FieldByName("RDB$FIELD_POSITION");
  TDBCField* fDefaultValue = fq->FieldByName("RDB$DEFAULT_VALUE");
  TDBCField* fDefaultSource = fq->FieldByName("RDB$DEFAULT_SOURCE");
  TDBCField* fNullFlag = fq->FieldByName("RDB$NULL_FLAG");
  TDBCField* fCollationId = fq->FieldByName("RDB$COLLATION_ID");
  TDBCField* fCharSetId = fq->FieldByName("F_CHARACTER_SET_ID");
  TDBCField* fDescription = fq->FieldByName("RDB$DESCRIPTION");
  TDBCField* fSource = fq->FieldByName("F_FLD_NAME");
  TDBCField* fType = fq->FieldByName("RDB$FIELD_TYPE");
  TDBCField* fLength = fq->FieldByName("F_FLD_LENGTH");
  TDBCField* fCharLength = fq->FieldByName("F_CHR_LENGTH");
  TDBCField* fSubType = fq->FieldByName("F_FLD_SUB_TYPE");
  TDBCField* fSegment = fq->FieldByName("F_SEGMENT_LENGTH");
  TDBCField* fValidation = fq->FieldByName("F_VALIDATION_SOURCE");
  TDBCField* fDomainDefault = fq->FieldByName("F_DEFAULT_SOURCE");
  TDBCField* fComputed = fq->FieldByName("RDB$COMPUTED_SOURCE");
  TDBCField* fPrecision = fRdbFldPrecision ? fq->FieldByName("RDB$FIELD_PRECISION") : nullptr;
  TDBCField* fScale = fq->FieldByName("F_FIELD_SCALE");
  TDBCField* fDims = fq->FieldByName("RDB$DIMENSIONS");
  const bool identity = fRdbRelFldGeneratorName && fRdbRelFldIdentityType;
  TDBCField* fGenerator = identity ? fq->FieldByName("RDB$GENERATOR_NAME") : nullptr;
  TDBCField* fIdentityType = identity ? fq->FieldByName("RDB$IDENTITY_TYPE") : nullptr;
  TDBCField* fCollationName = fq->FieldByName("RDB$COLLATION_NAME");
  TDBCField* fCharSetName = fq->FieldByName("RDB$CHARACTER_SET_NAME");
  const bool odsGE10 = OdsGE10();
  const TCustomObjs& objs = Objs();

  TTblData* tbl = nullptr;
  std::string relation;
  while (!fq->Eof()) {
    std::string rel = Text(fRelation);
    if (!tbl || rel != relation) {
      relation = std::move(rel);
      auto it = byName.find(relation);
      tbl = it == byName.end() ? nullptr : it->second;
    }
    if (!tbl) {
      fq->Next();
      continue;
    }
    auto fld = std::make_unique<TFldData>(&Objs());
    const std::string name = Text(fName);
    fld->SetObjName(name);
    const std::string source = Text(fSource);
    fld->SysName = source;
    fld->DBPosition = Int(fPosition);
    fld->Position = tbl->Flds.Count();
    const std::int32_t type = Int(fType);
    fld->FldType = type;
    fld->FieldType = fld->FldTypeFromIbType(type);
    fld->SetDescription(fDescription->AsString());
    fld->Nullable = Int(fNullFlag) == 0;
    const std::int32_t subType = Int(fSubType);
    InferNumericType(*fld, type, subType, Int(fScale), fPrecision ? Int(fPrecision) : 0,
                     fRdbFldPrecision, odsGE10);
    fld->SetBody(upz::Trim(fComputed->AsString()));
    fld->BlobSubType = subType;
    fld->BlobSegSize = Int(fSegment);
    fld->FieldLength = Int(fLength);
    fld->CharLength = Int(fCharLength);
    if (fld->CharLength == 0 &&
        (fld->FieldType == iftVarchar || fld->FieldType == iftChar || fld->FieldType == iftCstring))
      fld->CharLength = fld->FieldLength;
    const bool ownDefault = !fDefaultValue->IsNull();
    if (source.starts_with("RDB$")) {
      fld->FDefValue =
          CleanDefault(ownDefault ? fDefaultSource->AsString() : fDomainDefault->AsString());
      std::string check = upz::Trim(fValidation->AsString());
      if (check.size() > 5) check = upz::Trim(std::string_view(check).substr(5));
      fld->CheckDef = std::move(check);
    } else {
      // Based on a user domain: its check is the domain's, and a default it
      // merely inherits is the domain's text, so neither is read again.
      fld->DomainName = source;
      if (const TDmnData* dmn = objs.GetDomain(source)) {
        if (ownDefault) {
          fld->FDefValue = CleanDefault(fDefaultSource->AsString());
          if (fld->FDefValue == dmn->Data()->FDefValue) fld->FDefValue.clear();
        }
      } else {
        fld->FDefValue =
            CleanDefault(ownDefault ? fDefaultSource->AsString() : fDomainDefault->AsString());
        DoErrorMessage("Domain: " + source + " not found for: " + tbl->ObjName() + "(" + name +
                       ").");
      }
      fld->FieldType = iftDomain;
    }
    if (!fCharSetId->IsNull() && !fCollationId->IsNull())
      fld->GetCharsetCollation(Int(fCharSetId), Text(fCharSetName), Int(fCollationId),
                               Text(fCollationName));
    if (!fDims->IsNull())
      if (const TDbArrayBounds* b = ArrayBoundsOf(source)) fld->ArrayBounds = *b;
    if (identity && Int(fIdentityType) == 1 && !fGenerator->IsNull()) fld->Identity = true;
    tbl->AddField(std::move(fld));
    fq->Next();
  }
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
  TCustomObjs* objs = fStructure ? fStructure->Objs() : nullptr;
  if (!objs) return;
  TIbExParser parser(this);
  parser.SetObjs(objs);
  parser.IBServerOptions().Assign(&objs->IBServerOptions());
  parser.SetUpdateProgress(false);
  // The extractor's own handlers: the parser's first error reaches the error
  // event, and every message is copied into the extractor's manager below.
  parser.SetOnErrorMessage([this](TObject*, const std::string& t) {
    if (fOnErrorMessage)
      fOnErrorMessage(this, t);
    else
      ShowEngineMessage(t);
  });
  parser.SetOnLogNextLine([this](TObject*, const std::string& t) { DoLogNextLine(t); });
  parser.ParseBodiesOf(objs);
  DoLogNextLine("Linking dependencies...");
  parser.Link_Depend();
  fMsgMngr->CopyFrom(parser.MsgManager());
}
