// Two databases wired for a synchronisation, as the command line and the
// tests use them: for each database a database component, the engine
// connection over it, a structure and an extractor; for the pair a comparer
// and a Firebird executor that runs the script on the target.
//
//   TSyncPair p({"/data/ref.fdb"}, {"srv/3050:/data/zem.fdb", "SYSDBA", "pw"});
//   p.SetHandlers(log, error);
//   if (p.Extract()) { p.Compare(); if (p.HasChanges()) p.Execute(); }
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/access/dbcConnection_FIB.h"
#include "engine/compare/dbcDBComparer.h"
#include "engine/extract/dbcIBDatabaseExtract.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/script/dbcIBSQLExec.h"
#include "platform/FbAccess.h"

// Where a database is and how to log in. Empty user and password leave them
// to ISC_USER and ISC_PASSWORD (the client library reads them).
struct TSyncLogin {
  std::string DatabaseName;  // a local path (embedded), host:path or host/port:path
  std::string User;
  std::string Password;
  std::string Role;
  std::string CharSet = "UTF8";  // connection character set; empty: the database's own
};

// One database of the pair.
class TSyncDatabase {
 public:
  explicit TSyncDatabase(const TSyncLogin& aLogin, const std::string& aName);
  TSyncDatabase(const TSyncDatabase&) = delete;
  TSyncDatabase& operator=(const TSyncDatabase&) = delete;

  TFbDatabase Database;
  TDBCConnectionFIB Connection;
  TDBStructure Structure;
  TIBDBExtract Extractor;
};

class TSyncPair {
 public:
  TSyncPair(const TSyncLogin& aMaster, const TSyncLogin& aTarget);
  TSyncPair(const TSyncPair&) = delete;
  TSyncPair& operator=(const TSyncPair&) = delete;

  // Log and error texts of every component (extractors, comparer, executor).
  void SetHandlers(const TLogNextLineEvent& aLog, const TErrorMessageEvent& aError);

  // Extracts the target, then the master; true when neither reported an error.
  bool Extract();
  // Builds the script into SQLExec. The comparer writes for aVersion, or,
  // with none given, for the target's own server. The target is connected
  // while the comparison counts its rows.
  void Compare();
  // Runs the script on the target; true when every statement ran.
  bool Execute();
  // The script changes the target: it holds a statement beyond the header
  // that is not left out (by the plan, or because it ran already).
  bool HasChanges() const;
  // What ScriptLines renders: the whole script, the script after its header,
  // or the statements after the header without comments and empty lines.
  enum class TScriptPart { All, Body, Statements };
  // The rendered script, one entry per line; the CONNECT statement without
  // its password.
  std::vector<std::string> ScriptLines(TScriptPart aPart = TScriptPart::All);

  // The server version a comparison writes for; unset: the target's own.
  // With aTargetServerDecides the target's own server still decides what the
  // script may hold (as in the updater's run); else the script is written for
  // that version alone.
  void SetServerVersion(TIBSQLServerVersionType v, bool aTargetServerDecides = false) {
    fServerVersion = v;
    fServerVersionSet = true;
    fTargetServerDecides = aTargetServerDecides;
  }

  // True (the default): Compare checks the plan's hazards on the target's
  // rows (see dbcPlan.h).
  bool CheckRows = true;

  TSyncDatabase Master;
  TSyncDatabase Target;
  TDBComparer Comparer;
  TIBSQLExec SQLExec;

 private:
  TIBSQLServerVersionType fServerVersion = st_Firebird_25;
  bool fServerVersionSet = false;
  bool fTargetServerDecides = true;
};

// The server version that matches an on-disk structure version: 13.1 and up
// Firebird 5.0, 13.0 Firebird 4.0, 12 Firebird 3.0, 11.2 Firebird 2.5, 11.1 2.1,
// 11.0 2.0, 10.1 1.5, older 1.x.
TIBSQLServerVersionType ServerVersionOfOds(int aMajor, int aMinor);
