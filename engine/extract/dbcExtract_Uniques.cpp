// Unique constraints.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <string>
#include <utility>

#include "engine/access/dbcDBEngine.h"
#include "engine/extract/dbcPackedRows.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Ctr.h"

// ---------------------------------------------------------------------------
// Unique constraints.

void TIBDBExtract::ExtractUniques() {
  std::unique_ptr<TDBCQuery> packed;
  TDBCQuery& q = ManyRowsQuery(packed);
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
