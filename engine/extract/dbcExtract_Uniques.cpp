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
  ReadKeys(q, false, nullptr);
}
