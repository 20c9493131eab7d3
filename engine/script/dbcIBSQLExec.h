// The Firebird/InterBase script executor.
#pragma once

#include "engine/script/dbcSQL_Exec.h"

class TIBSQLExec : public TSQLExec {
 public:
  explicit TIBSQLExec(TComponent* AOwner = nullptr);

  // Replaces the list by the statements of a Firebird script: the script is
  // read by the Firebird body parser (server version of this executor, SQL
  // dialect 1 at the start), every statement it recognises is added, and its
  // CONNECT, SET NAMES and SET SQL DIALECT take effect in this executor's
  // options. The parser's messages are copied into the message manager.
  void LoadScript(const TStringList& aScript) override;
};
