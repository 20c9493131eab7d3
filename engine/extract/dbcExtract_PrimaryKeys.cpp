// Primary keys, and the reader of the rows of a primary or unique key.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <string>
#include <utility>

#include "engine/access/dbcDBEngine.h"
#include "engine/extract/dbcPackedRows.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Ctr.h"

// ---------------------------------------------------------------------------
// Primary keys.

void TIBDBExtract::ExtractPrimaryKeys() {
  // q may be the query owned by packed, so packed has to stay alive for as long as q is used.
  std::unique_ptr<TDBCQuery> packed;
  TDBCQuery& q = ManyRowsQuery(packed);
  const bool ibe = IgnoreIBEObjects();
  TKindProgress progress{"Primary keys"};
  StartProgress(progress, q,
                {"Select Count(*)", "from Rdb$Relation_Constraints C",
                 "Left Join Rdb$Indices I on I.RDB$Index_Name = C.Rdb$Index_Name",
                 "where C.Rdb$Constraint_Type='PRIMARY KEY'",
                 ibe ? " and C.rdb$constraint_name not like 'IBE$%' " : nullptr,
                 ibe ? " and C.rdb$Relation_Name not like 'IBE$%' " : nullptr});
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
  // ReadKeys is passed aPrimary true, so every row becomes a primary-key constraint and advances
  // this progress.
  ReadKeys(q, true, &progress);
}

// Rows must arrive grouped by constraint name, since each loop pass consumes one constraint's
// adjacent rows. The query closes and its SQL is cleared at the end, so q can be reused.
void TIBDBExtract::ReadKeys(TDBCQuery& q, bool aPrimary, TKindProgress* aProgress) {
  q.Open();
  TNamedRow r(q, false);
  while (!q.Eof()) {
    auto c = std::make_unique<TCtrData>(&Objs());
    c->SetctType(aPrimary ? ctPKey : ctUnique);
    c->SetTblName(Text(r["RDB$RELATION_NAME"]));
    // A primary key depends on its table as a whole too.
    if (aPrimary) LinkToTable(c.get(), c->TblName());
    // Grouping compares the padded name as the server returns it. The unpadded form is used only
    // as the constraint's name.
    const std::string raw = r["RDB$CONSTRAINT_NAME"]->AsString();
    SetConstraintName(*c, Unpadded(raw));
    SetUsingIndex(*c, Text(r["RDB$INDEX_NAME"]), Int(r["RDB$INDEX_TYPE"]));
    // The do-while always consumes the current row. A left-joined row without a segment has a null
    // field name and adds no column.
    do {
      if (TDBCField* f = r["SEG_FIELD_NAME"]; !f->IsNull()) AddKeyField(c->Flds, &Objs(), Text(f));
      q.Next();
    } while (!q.Eof() && r["RDB$CONSTRAINT_NAME"]->AsString() == raw);
    // The key uses its table's columns: a change of one drops and re-creates it.
    for (TFldData* f : c->Flds) LinkToTable(c.get(), c->TblName(), f->ObjName());
    // Primary keys are logged with a "---" prefix, unique keys without one.
    if (fShowFullLog) DoLogNextLine((aPrimary ? "---" : "") + c->Def());
    // The caption is taken before the constraint is moved into OfferConstraint.
    const std::string caption = c->Caption();
    OfferConstraint(std::move(c), aPrimary ? dboPKey : dboUnique);
    // Progress advances once per key, not once per row.
    if (aProgress) Advance(*aProgress, caption);
  }
  q.Close();
  q.SQL()->Clear();
}
