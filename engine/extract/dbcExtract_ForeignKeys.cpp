// Foreign keys.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/access/dbcDBEngine.h"
#include "engine/extract/dbcPackedRows.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Ctr.h"

// ---------------------------------------------------------------------------
// Foreign keys.

void TIBDBExtract::ExtractForeignKeys() {
  std::unique_ptr<TDBCQuery> packed;
  TDBCQuery& q = ManyRowsQuery(packed);
  // The same IBE$ filter goes into both the count and the main query. When it is null, it is left
  // out of both.
  const char* ibe = IgnoreIBEObjects() ? " and C.rdb$constraint_name not like 'IBE$%' " : nullptr;
  TKindProgress progress{"Foreign keys"};
  // Without the segment joins the count gives one row per key, which matches the one Advance call
  // made per key below.
  StartProgress(
      progress, q,
      {"Select Count(*)", "from Rdb$Relation_Constraints C, rdb$ref_constraints R, ",
       "rdb$indices I1, rdb$indices I2 ", "where C.Rdb$Constraint_Type='FOREIGN KEY' ",
       "and I1.Rdb$index_name = C.Rdb$index_name ", "and I2.Rdb$index_name=I1.Rdb$foreign_key ",
       "and R.rdb$constraint_name=C.rdb$constraint_name ", ibe});
  // Every foreign key with its columns and the referenced columns beside
  // them, one row per column position.
  std::string sql =
      "Select C.rdb$constraint_name, C.rdb$constraint_type, C.rdb$relation_name "
      "FK_RELATION_NAME, C.rdb$index_name FK_INDEX_NAME, ";
  // The rule columns are selected only when the catalogue flags say they exist, and the row reads
  // below test the same flags.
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
  // Rows of one key are kept adjacent and in column order, which the do-while grouping below
  // relies on.
  sql += "Order by C.rdb$relation_name, C.rdb$constraint_name, S1.Rdb$Field_Position ";
  q.SQL()->Clear();
  q.SQL()->Add(sql);
  // Any text other than the four listed rules, an empty one included, keeps aDefault, which is the
  // key's current value.
  auto rule = [](const std::string& r, TUDAction aDefault) {
    if (r == "CASCADE") return udaCascade;
    if (r == "SET DEFAULT") return udaDefault;
    if (r == "SET NULL") return udaNull;
    if (r == "NO ACTION") return udaStatedNoAction;
    return aDefault;
  };
  q.Open();
  TNamedRow r(q, false);
  // The keys a foreign key may reference, by table, in the collection's order.
  std::unordered_map<std::string, std::vector<TCtrData*>> keysByTable;
  // Built once: every constraint already collected is grouped by table, so each key searches only
  // the keys of its referenced table.
  for (TCtrData* k : Objs().Ctr) keysByTable[k->TblName()].push_back(k);
  // Each pass builds one foreign key from the run of rows that share its constraint name.
  while (!q.Eof()) {
    auto c = std::make_unique<TCtrData>(&Objs());
    c->SetctType(ctFKey);
    c->SetTblName(Text(r["FK_RELATION_NAME"]));
    LinkToTable(c.get(), c->TblName());
    c->SetRefTblName(Text(r["PK_RELATION_NAME"]));
    LinkToTable(c.get(), c->RefTblName());
    // The padded raw name is kept to compare with later rows, and the unpadded name becomes the
    // key's name.
    const std::string raw = r["RDB$CONSTRAINT_NAME"]->AsString();
    SetConstraintName(*c, Unpadded(raw));
    SetUsingIndex(*c, Text(r["FK_INDEX_NAME"]), Int(r["FK_INDEX_TYPE"]));
    if (fRdbUpdateRule) c->OnUpdate = rule(Text(r["RDB$UPDATE_RULE"]), c->OnUpdate);
    if (fRdbDeleteRule) c->OnDelete = rule(Text(r["RDB$DELETE_RULE"]), c->OnDelete);
    std::vector<std::string> refs;
    // The first row always belongs to the current key. Null columns from the left joins add
    // nothing. Example: a key on (A, B) referencing (X, Y) spans two rows and gives Flds A, B and
    // refs X, Y.
    do {
      if (TDBCField* f = r["FK_FIELD_NAME"]; !f->IsNull()) {
        const std::string fld = Text(f);
        AddKeyField(c->Flds, &Objs(), fld);
        LinkToTable(c.get(), c->TblName(), fld);
      }
      if (TDBCField* f = r["PK_FIELD_NAME"]; !f->IsNull()) refs.push_back(Text(f));
      q.Next();
    } while (!q.Eof() && r["RDB$CONSTRAINT_NAME"]->AsString() == raw);
    // Referenced columns are added after the run is read, in field-position order.
    for (const std::string& fld : refs) {
      AddKeyField(c->RefFlds, &Objs(), fld);
      LinkToTable(c.get(), c->RefTblName(), fld);
    }
    // The key it references is dropped only after it and created before it.
    auto keys = keysByTable.find(c->RefTblName());
    if (keys != keysByTable.end())
      if (TCtrData* key = FindReferencedKey(keys->second, *c)) Objs().LinkDepend(c.get(), key);
    if (fShowFullLog) DoLogNextLine("---" + c->Def());
    // The caption is taken before OfferConstraint takes ownership of c.
    const std::string caption = c->Caption();
    OfferConstraint(std::move(c), dboFKey);
    Advance(progress, caption);
  }
  q.Close();
  q.SQL()->Clear();
}
