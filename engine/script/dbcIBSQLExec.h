// The Firebird/InterBase script executor.
#pragma once

#include <string>
#include <vector>

#include "engine/script/dbcSQL_Exec.h"

class TIBSQLExec : public TSQLExec {
 public:
  // --- execution (dbcIBSQLExecRun.cpp) ------------------------------------------
  // Reads CONNECT '<db>' USER '<u>' PASSWORD '<p>' ROLE '<r>' into the
  // connection options: the database, then the next three quoted strings in
  // this order (the keywords between them are not read; a doubled quote inside
  // stands for one); missing ones stay empty.
  void ParseConnect(const std::string& Str) override;
  // Connects with the executor's options and logs "Connect: "<db>"".
  void ConnectToDatabase() override;
  // Logs "Disconnect: "<db>"" and disconnects, when connected.
  void DisconnectFromDatabase() override;
  // One statement outside a run, committed (and marked Disabled) on success,
  // rolled back on failure; a new transaction is started afterwards.
  void ExecuteStatement(TStatement* st) override;
  bool ExecuteScript() override;
  // Stores the current statement's description: with udComment the statement's
  // own text; on a target whose server refuses writes to system tables
  // (Firebird 3 and later, by the connection's database facts) COMMENT ON
  // (CommentOnSQL); else an update of the system table.
  bool UpdateDescription() override;
  // SET NAMES sets the executor's character set; the rest as TSQLExec.
  bool ExecStatement(TStatement* Statement) override;
  // A Firebird 3 (or later) server keeps one metadata cache for all the
  // attachments of a database and frees a request when its statement is
  // freed: a new attachment is needed only when a statement meets an object
  // in use, so RECONNECT waits for such a statement.
  bool DeferReconnect() const override;

  // The COMMENT ON statement that stores st's description on a Firebird server
  // (names quoted for the SQL dialect); empty for a kind without one.
  static std::string CommentOnSQL(const TStatement& st, int aSQLDialect);
  // ------------------------------------------------------------------------------

  explicit TIBSQLExec(TComponent* AOwner = nullptr);

  // Replaces the list by the statements of a Firebird script: the script is
  // read by the Firebird body parser (server version of this executor, SQL
  // dialect 1 at the start, or the target's dialect when one is set), every
  // statement it recognises is added with its line in the script (Line), and
  // its CONNECT, SET NAMES and SET SQL DIALECT take effect in this executor's
  // options. The parser's messages are copied into the message manager.
  // LoadProblems lists every statement that could not be read and every one
  // the executor does not run (SELECT, an unknown SET, a package; with
  // KeepDatabase CREATE DATABASE too); LoadNotes what the run does otherwise
  // than the script says.
  void LoadScript(const TStringList& aScript) override;

  // The script runs on the executor's own database only: a loaded script's
  // CONNECT does not replace the executor's database and credentials, a
  // CONNECT statement reconnects to that database, and CREATE DATABASE is a
  // load problem and never run.
  bool KeepDatabase() const { return fKeepDatabase; }
  void SetKeepDatabase(bool v) { fKeepDatabase = v; }
  // The SQL dialect of the target database: a loaded script is read and run
  // in it whatever its SET SQL DIALECT says (0: none set; the script is read
  // in dialect 1 until its SET SQL DIALECT, which then takes effect).
  int TargetDialect() const { return fTargetDialect; }
  void SetTargetDialect(int v) { fTargetDialect = v; }
  // What the last load keeps otherwise than the script says (a CONNECT to
  // another database, another SQL dialect), one sentence each.
  const std::vector<std::string>& LoadNotes() const { return fLoadNotes; }

  // With KeepDatabase: a CONNECT makes a new attachment to the executor's own
  // database.
  bool ConnectNamesDatabase() const override { return !fKeepDatabase; }
  // With KeepDatabase: refused, nothing created.
  bool ExecCreateDatabase() override;

 private:
  bool fKeepDatabase = false;
  int fTargetDialect = 0;
  std::vector<std::string> fLoadNotes;
};
