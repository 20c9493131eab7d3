// Generators (sequences).
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <string>
#include <utility>

#include "engine/access/dbcDBEngine.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Gnr.h"

// ---------------------------------------------------------------------------
// Generators.

void TIBDBExtract::ExtractGenerators() {
  TDBCQuery& q = *fQ;
  // The IBE$ filter, or null when it is not wanted, is used for both the count and the select.
  const char* ibe = IgnoreIBEObjects() ? " and rdb$generator_name not like 'IBE$%' " : nullptr;
  TKindProgress progress{"Generators"};
  // Uses the same condition as the select, so the progress total matches the rows read.
  StartProgress(progress, q,
                {"select Count(*)", "from rdb$generators",
                 "where (Rdb$System_Flag = 0 or Rdb$System_Flag is Null) ", ibe});
  SetSQL(q, {"select * from rdb$generators ",
             "where (Rdb$System_Flag = 0 or Rdb$System_Flag is Null) ", ibe,
             "order by rdb$generator_name "});
  q.Open();
  while (!q.Eof()) {
    auto g = std::make_unique<TGnrData>(&Objs());
    g->SetObjName(TrimStr(q, "RDB$GENERATOR_NAME"));
    if (fRdbGnrDescription) g->SetDescription(Str(q, "RDB$DESCRIPTION"));
    // The increment is read only when the column exists. An increment of 1 is left unset; 10 gives
    // IncrementBy "10".
    if (fRdbGeneratorIncrement) {
      const std::int32_t inc = Int(q, "RDB$GENERATOR_INCREMENT");
      if (inc != 1) g->IncrementBy = std::to_string(inc);
    }
    // The start value (Firebird 3 and later keep it).
    if (TDBCField* start = q.FieldByName("RDB$INITIAL_VALUE"); start && !start->IsNull())
      if (const std::int64_t v = start->AsInt64(); v != 0) g->StartWith = std::to_string(v);
    const std::string name = g->ObjName();
    OfferObj(std::move(g), name);
    // Progress advances once per generator, named by it.
    Advance(progress, name);
    q.Next();
  }
  q.Close();
  q.SQL()->Clear();
}
