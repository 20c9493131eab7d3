// The Firebird/InterBase script executor.
#pragma once

#include "engine/script/dbcSQL_Exec.h"

class TIBSQLExec : public TSQLExec {
 public:
  explicit TIBSQLExec(TComponent* AOwner = nullptr);
};
