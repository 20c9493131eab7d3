// Tables and their fields.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/access/dbcDBEngine.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "platform/StrUtils.h"

// ---------------------------------------------------------------------------
// Tables and their fields. Four queries whatever the number of
// tables: the table list, the names of the character sets and collations, the
// fields of every listed table (joined with the table list's own conditions,
// table by table, handed to their table by name and put in position order),
// and the bounds of every array once the first array field turns up. The
// tables are filed once all their fields are in.

void TIBDBExtract::ExtractTables() {
  const bool ibe = IgnoreIBEObjects();
  const char* ibeLine = ibe ? " and rdb$relation_name not like 'IBE$%' " : "";

  // The tables first, held until their fields are in; SQL SECURITY and the
  // membership in the default publication from Firebird 4 on.
  const bool sqlSecurity = Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 13;
  std::unique_ptr<TDBCQuery> tq = NewQuery();
  SetLines(*tq, {" select rdb$Relation_Name, Rdb$Description, rdb$External_File,",
                 fRdbRelationType ? " rdb$Relation_Type, " : "",
                 sqlSecurity ? " rdb$Sql_Security, " : "",
                 sqlSecurity ? " (select count(*) from rdb$publication_tables p"
                               " where p.rdb$publication_name = 'RDB$DEFAULT'"
                               " and p.rdb$table_name = r.rdb$relation_name) as published, "
                             : "",
                 " rdb$System_Flag, rdb$View_BLR", " from rdb$relations r ",
                 " where (rdb$system_flag <> 1 or Rdb$System_Flag is null) ",
                 " and Rdb$View_BLR is null ", ibeLine, " order by rdb$relation_name "});
  tq->Open();
  TDBCField* tName = tq->FieldByName("RDB$RELATION_NAME");
  TDBCField* tDescription = tq->FieldByName("RDB$DESCRIPTION");
  TDBCField* tExternal = tq->FieldByName("RDB$EXTERNAL_FILE");
  TDBCField* tType = fRdbRelationType ? tq->FieldByName("RDB$RELATION_TYPE") : nullptr;
  TDBCField* tSecurity = sqlSecurity ? tq->FieldByName("RDB$SQL_SECURITY") : nullptr;
  TDBCField* tPublished = sqlSecurity ? tq->FieldByName("PUBLISHED") : nullptr;
  std::vector<std::unique_ptr<TTblData>> tables;
  std::unordered_map<std::string, TTblData*> byName;
  while (!tq->Eof()) {
    auto tbl = std::make_unique<TTblData>(&Objs());
    tbl->SetObjName(Text(tName));
    if (std::string d = StoredText(tDescription->AsString()); !d.empty()) tbl->SetDescription(d);
    tbl->ExternalFile = tExternal->AsString();
    if (tType) SetRelationType(*tbl, Text(tType));
    if (tSecurity && !tSecurity->IsNull())
      tbl->SqlSecurity = tSecurity->AsInteger() != 0 ? "DEFINER" : "INVOKER";
    if (tPublished) tbl->Published = tPublished->AsInteger() > 0;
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
    ReadRows(*cq, [&](TDBCFields& c) {
      const std::int32_t set = Int(c[1]);
      if (Int(c[0]) == 0)
        charSetNames.emplace(set, Text(c[3]));
      else
        collationNames.emplace(set * 65536 + Int(c[2]), Text(c[3]));
    });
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
    ReadRows(*nq, [&](TDBCFields& c) { notNullNames[{Text(c[0]), Text(c[1])}] = Text(c[2]); });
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
