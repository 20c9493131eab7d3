// Primary keys.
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
    Advance(progress, caption);
  }
  q.Close();
  q.SQL()->Clear();
}
