// Indices that back no key.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <string>
#include <utility>

#include "engine/access/dbcDBEngine.h"
#include "engine/extract/dbcPackedRows.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "platform/StrUtils.h"

// ---------------------------------------------------------------------------
// Indices.

void TIBDBExtract::ExtractIndices() {
  std::unique_ptr<TDBCQuery> packed;
  TDBCQuery& q = ManyRowsQuery(packed);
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
  TNamedRow r(q, fInlineTexts);
  while (!q.Eof()) {
    auto x = std::make_unique<TIdxData>(&Objs());
    const std::string raw = r["RDB$INDEX_NAME"]->AsString();
    x->SetObjName(Unpadded(raw));
    x->Unique = Int(r["RDB$UNIQUE_FLAG"]) != 0;
    x->TblName = Text(r["RDB$RELATION_NAME"]);
    x->SetDescription(r.TextOf("RDB$DESCRIPTION"));
    x->Active = Int(r["RDB$INDEX_INACTIVE"]) == 0;
    x->Desc = Int(r["RDB$INDEX_TYPE"]) == 1;
    x->SetBody(upz::Trim(r.TextOf("RDB$EXPRESSION_SOURCE")));
    if (partial) x->Condition = upz::Trim(r.TextOf("RDB$CONDITION_SOURCE"));
    x->SegmentCount = Int(r["RDB$SEGMENT_COUNT"]);
    // The index's rows: one per segment (one without a segment for an
    // expression index).
    do {
      if (TDBCField* f = r["SEG_FIELD_NAME"]; x->SegmentCount > 0 && !f->IsNull())
        AddKeyField(x->Flds, &Objs(), Text(f));
      q.Next();
    } while (!q.Eof() && r["RDB$INDEX_NAME"]->AsString() == raw);
    // The index uses its table's columns: a change of one drops and
    // re-creates the index.
    for (TFldData* f : x->Flds) LinkToTable(x.get(), x->TblName, f->ObjName());
    const std::string name = x->ObjName();
    OfferObj(std::move(x), name);
  }
  q.Close();
  q.SQL()->Clear();
}
