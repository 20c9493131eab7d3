// Check constraints.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <string>
#include <utility>

#include "engine/access/dbcDBEngine.h"
#include "engine/extract/dbcPackedRows.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "platform/StrUtils.h"

// ---------------------------------------------------------------------------
// Check constraints.

void TIBDBExtract::ExtractCheckConstraints() {
  std::unique_ptr<TDBCQuery> packed;
  TDBCQuery& q = ManyRowsQuery(packed);
  const bool ibe = IgnoreIBEObjects();
  // Only type-1 triggers named CHECK_% are read, and with IgnoreIBEObjects the IBE$ constraints
  // and tables are left out. Ordering by constraint name fixes the order in which the checks are
  // filed.
  SetLines(
      q,
      {"select C.Rdb$Constraint_Name, C.Rdb$Trigger_Name, ",
       TextColumns("T.Rdb$Trigger_Source", "RDB$TRIGGER_SOURCE", 4000) + ", T.Rdb$Relation_Name ",
       "from Rdb$Check_Constraints C, ", "Rdb$Triggers T ",
       "where T.Rdb$Trigger_Name = C.Rdb$Trigger_Name ", "and T.Rdb$Trigger_Type = 1 ",
       "and T.Rdb$Trigger_Name like 'CHECK_%' ",
       ibe ? " and C.rdb$constraint_name not like 'IBE$%' " : "",
       ibe ? " and T.rdb$Relation_name not like 'IBE$%' " : "", "Order by C.Rdb$Constraint_Name "});
  ReadRows(q, fInlineTexts, [&](TNamedRow& r) {
    auto c = std::make_unique<TCtrData>(&Objs());
    c->SetctType(ctCheck);
    c->SetTblName(Text(r["RDB$RELATION_NAME"]));
    const std::string src = upz::Trim(r.TextOf("RDB$TRIGGER_SOURCE"));
    // The body is the trimmed source without its first five characters, and a source of five
    // characters or fewer gives an empty body; Source keeps the whole text.
    c->SetBody(SourceText(src.size() > 5 ? std::string_view(src).substr(5) : std::string_view()));
    c->Source = SourceText(src);
    SetConstraintName(*c, Text(r["RDB$CONSTRAINT_NAME"]));
    if (fShowFullLog) DoLogNextLine(c->Def());
    // Unnamed checks of one text are all kept, each under its own key.
    TCtrData* added = c.get();
    std::unique_ptr<TDbObj> o(std::move(c));
    // When the collection refuses the object and leaves it in o, an unnamed check whose key is
    // already filed gets its Twin raised and is offered again. Any other refusal stops the loop,
    // and o.reset frees the object.
    while (!Objs().AddObj(o, false) && o && added->ObjName().empty() &&
           Objs().Ctr.ObjectOf(added->ObjKeyDef()))
      ++added->Twin;
    o.reset();
    ProcessPendingMessages();
  });
  q.SQL()->Clear();
}
