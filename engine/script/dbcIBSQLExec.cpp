#include "engine/script/dbcIBSQLExec.h"

TIBSQLExec::TIBSQLExec(TComponent* AOwner) : TSQLExec(AOwner) {
  fDatabaseType = dbInterBase;
}
