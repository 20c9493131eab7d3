// Domains.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <string>
#include <utility>

#include "engine/access/dbcDBEngine.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "platform/StrUtils.h"

namespace {

// The check condition of a domain: without a leading CONSTRAINT and CHECK.
std::string DomainCheck(const std::string& aSource) {
  // Strips an optional leading CONSTRAINT word and then an optional CHECK word, trimming after
  // each. Example: "  CHECK (VALUE > 0)" becomes "(VALUE > 0)".
  std::string s = upz::Trim(aSource);
  // 10 and 5 are the lengths of "CONSTRAINT" and "CHECK", and they skip exactly those words.
  if (upz::StartsText(s, "CONSTRAINT")) s = upz::Trim(std::string_view(s).substr(10));
  if (upz::StartsText(s, "CHECK")) s = upz::Trim(std::string_view(s).substr(5));
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Domains.

void TIBDBExtract::ExtractDomains() {
  // Uses the shared query, whose SQL is cleared at the end so the next extractor starts from an
  // empty text.
  TDBCQuery& q = *fQ;
  // Selects one row per domain, ordered by name. A null system flag counts as a user domain, and
  // names starting with RDB$ are left out. Character set and collation names come from subselects.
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
  // Computed once, outside the per-row callback.
  const bool odsGE10 = OdsGE10();
  ReadRows(q, fInlineTexts, [&](TNamedRow& r) {
    auto dmn = std::make_unique<TDmnData>(&Objs());
    dmn->SetObjCreated(true);
    const std::string name = Text(r["RDB$FIELD_NAME"]);
    dmn->SetObjName(name);
    TFldData& d = *dmn->Data();
    d.SysName = name;
    // The raw catalogue type is kept in FldType, and FieldType is derived from it.
    const std::int32_t type = Int(r["RDB$FIELD_TYPE"]);
    d.FldType = type;
    d.FieldType = d.FldTypeFromIbType(type);
    ReadDefault(d, r.TextOf("D_DEFAULT_SOURCE"));
    d.FieldLength = Int(r["RDB$FIELD_LENGTH"]);
    d.CharLength = Int(r["RDB$CHARACTER_LENGTH"]);
    d.SetBody(SourceText(r.TextOf("D_COMPUTED_SOURCE")));
    // Any non-zero null flag makes the domain NOT NULL.
    d.Nullable = Int(r["RDB$NULL_FLAG"]) == 0;
    const std::int32_t subType = Int(r["RDB$FIELD_SUB_TYPE"]);
    // Precision is read only when fRdbFldPrecision is set; otherwise 0 is passed together with
    // that flag.
    InferNumericType(d, type, subType, Int(r["RDB$FIELD_SCALE"]),
                     fRdbFldPrecision ? Int(r["RDB$FIELD_PRECISION"]) : 0, fRdbFldPrecision,
                     odsGE10);
    d.BlobSubType = subType;
    // Sub-types 1 and 2 get the identifiers TEXT and BLR. Any other sub-type keeps only its number
    // in BlobSubType.
    d.BlobSubTypeIdent = subType == 1 ? "TEXT" : subType == 2 ? "BLR" : "";
    d.BlobSegSize = Int(r["RDB$SEGMENT_LENGTH"]);
    d.GetCharsetCollation(Int(r["RDB$CHARACTER_SET_ID"]), Text(r["RDB$CHARACTER_SET_NAME"]),
                          Int(r["RDB$COLLATION_ID"]), Text(r["RDB$COLLATION_NAME"]));
    // An array domain keeps its bounds, as an array column does.
    if (!r["RDB$DIMENSIONS"]->IsNull())
      if (const TDbArrayBounds* b = ArrayBoundsOf(name)) d.ArrayBounds = *b;
    dmn->SetDescription(r.TextOf("D_DESCRIPTION"));
    // The raw validation source is kept as it is, and the stripped condition goes to both CheckDef
    // and CheckSourceOf.
    d.CheckSource = SourceText(r.TextOf("D_VALIDATION_SOURCE"));
    d.CheckDef = DomainCheck(d.CheckSource);
    d.CheckSourceOf = d.CheckDef;
    // OfferObj takes ownership of the domain under its name.
    OfferObj(std::move(dmn), name);
  });
  q.SQL()->Clear();
}
