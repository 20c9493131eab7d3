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
  std::string s = upz::Trim(aSource);
  if (upz::StartsText(s, "CONSTRAINT")) s = upz::Trim(std::string_view(s).substr(10));
  if (upz::StartsText(s, "CHECK")) s = upz::Trim(std::string_view(s).substr(5));
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Domains.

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
