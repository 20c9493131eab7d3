/*
 * Applies the update run's comparison settings to a comparer and an executor in one call, so that
 * both read the reference and the target with the same kinds, server version and compare options.
 */
#include "engine/compare/dbcUpdateRun.h"

#include "engine/compare/dbcDBComparer.h"
#include "engine/script/dbcIBSQLExec.h"

void SetUpdateRunComparison(TDBComparer& aComparer, TIBSQLExec& aExec) {
  aComparer.SetDatabaseType(dbInterBase);
  aExec.SetDatabaseType(dbInterBase);
  aComparer.SetCompareObjects(AllCmpObjs - TCmpObjSetType{coDescription});
  aComparer.SetAllowDataLoss(true);
  // The same server version and compare options go to both objects, so the script the executor
  // runs agrees with the comparison that produced it.
  for (TIBServerOptions* o : {static_cast<TIBServerOptions*>(&aComparer.IBServerOptions()),
                              static_cast<TIBServerOptions*>(&aExec.IBServerOptions())}) {
    o->SetSQLServerVersion(kUpdateRunServerVersion);
    TIBCompareOptions& c = o->IBCompareOptions();
    c.SetModifySystemTables(true);
    c.SetAllowDataTypeConversion(true);
    c.SetUpdateFieldPosition(false);
    c.SetDbCharsetCompare(false);
    c.SetFldCharsetCompare(false);
    // The maintenance moves G_ID with RESTART WITH, which sets its start value.
    c.SetSequenceStartCompare(false);
  }
}
