#include "engine/compare/dbcSyncPair.h"

#include <exception>

#include "engine/compare/dbcPlan.h"
#include "engine/compare/dbcUpdateRun.h"
#include "engine/model/dbcCompObj.h"
#include "platform/StrUtils.h"

TSyncDatabase::TSyncDatabase(const TSyncLogin& aLogin, const std::string& aName) {
  Database.SetName(aName + "Database");
  Connection.SetName(aName + "Connection");
  Structure.SetName(aName + "Structure");
  Extractor.SetName(aName + "Extract");
  Database.SetDBName(aLogin.DatabaseName);
  if (!aLogin.User.empty()) Database.SetDBParam("user_name", aLogin.User);
  if (!aLogin.Password.empty()) Database.SetDBParam("password", aLogin.Password);
  if (!aLogin.Role.empty()) Database.SetDBParam("sql_role_name", aLogin.Role);
  if (!aLogin.CharSet.empty()) Database.SetDBParam("lc_ctype", aLogin.CharSet);
  // Neither reading a database nor the script's statements may fire its
  // database and DDL triggers: an ON CONNECT trigger that raises would lock
  // the comparison out, a DDL trigger would act on (or refuse) every
  // statement of the script. Skipped where the server allows it (SYSDBA, the
  // owner); for another user the script's order keeps them out of its way.
  Database.SetDBParam("no_db_triggers", "1");
  Connection.SetDatabase(&Database);
  Extractor.SetDBCConnection(&Connection);
  Extractor.SetDBStructure(&Structure);
  Extractor.SetShowFullLog(false);
}

TSyncPair::TSyncPair(const TSyncLogin& aMaster, const TSyncLogin& aTarget)
    : Master(aMaster, "Master"), Target(aTarget, "Target") {
  // The master is only read, and a catalogue read touches few pages: a small
  // page cache (2 MB at 8 KB pages, against the engine's 16 MB) takes no
  // longer. The target keeps the engine's own, as the script runs on it.
  Master.Database.SetDBParam("cache_pages", "256");
  Comparer.SetName("DBComparer");
  SQLExec.SetName("SQLExec");
  // The updater's run's comparison, unless the owner changes it; the server
  // version is chosen when comparing.
  SetUpdateRunComparison(Comparer, SQLExec);
  Comparer.SetDBStructureMaster(&Master.Structure);
  Comparer.SetDBStructureTarget(&Target.Structure);
  Comparer.SetExtractorMaster(&Master.Extractor);
  Comparer.SetExtractorTarget(&Target.Extractor);
  Comparer.SetSQLExec(&SQLExec);
  Comparer.SetShowFullLog(false);
  SQLExec.SetDBCConnection(&Target.Connection);
}

void TSyncPair::SetHandlers(const TLogNextLineEvent& aLog, const TErrorMessageEvent& aError) {
  for (TSyncDatabase* d : {&Master, &Target}) {
    d->Extractor.SetOnLogNextLine(aLog);
    d->Extractor.SetOnErrorMessage(aError);
    d->Connection.OnErrorMessage = aError;
  }
  Comparer.SetOnLogNextLine(aLog);
  Comparer.SetOnErrorMessage(aError);
  SQLExec.SetOnLogNextLine(aLog);
  SQLExec.SetOnErrorMessage(aError);
}

bool TSyncPair::Extract() {
  // The compared kinds decide what is extracted; the comparer resets its
  // permissions itself.
  return Comparer.ExtractDatabases();
}

void TSyncPair::Compare() {
  const auto& db = Target.Structure.Objs()->IBServerOptions().IBDatabaseOptions();
  TIBSQLServerVersionType v = fServerVersionSet
                                  ? fServerVersion
                                  : ServerVersionOfOds(db.ODSMajorVersion, db.ODSMinorVersion);
  Comparer.IBServerOptions().SetSQLServerVersion(v);
  // A version asked for writes that version's texts whatever the target is,
  // unless the target's server is still to decide.
  Comparer.SetTargetServerDecides(fTargetServerDecides);
  SQLExec.IBServerOptions().SetSQLServerVersion(v);
  Comparer.SetAllowCompare(true);
  // The target's rows (the row gate's counts, the plan's hazards, the values
  // a pass checks) are read through its own connection, open for the length
  // of the comparison. A connection that cannot be opened is tried again at
  // each read, whose failure keeps what the rows would decide.
  bool connected = false;
  if (CheckRows) {
    try {
      Target.Connection.SetConnected(true);
      connected = Target.Connection.Connected();
    } catch (const std::exception&) {
    }
  }
  Comparer.SetTargetRows(CheckRows ? TargetRowsOf(Target.Connection) : TTargetRows());
  Comparer.CompareDatabases();
  Comparer.SetTargetRows({});
  if (connected) {
    try {
      Target.Connection.SetConnected(false);
    } catch (const std::exception&) {
    }
  }
}

bool TSyncPair::HasChanges() const {
  return SQLExec.IsUpdateScript() && !PlannedChanges(SQLExec).empty();
}

bool TSyncPair::Execute() {
  return SQLExec.ExecuteScript();
}

std::vector<std::string> TSyncPair::ScriptLines(TScriptPart aPart) {
  // Statements are left out by disabling them for the rendering.
  std::vector<TStatement*> hidden;
  auto hide = [&hidden](TStatement* st) {
    if (st->Disabled) return;
    st->Disabled = true;
    hidden.push_back(st);
  };
  bool header = aPart != TScriptPart::All;
  for (int i = 0; i < SQLExec.StatementsCount(); ++i) {
    TStatement* st = SQLExec.GetStatement(i);
    if (header) {
      switch (st->Typ) {
        case stComment:
          header = i == 0;  // only the database information comment leads
          break;
        case stSetNames:
        case stSqlDialect:
        case stConnect:
        case stSet:
          break;
        default:
          header = false;
      }
    }
    if (header || (aPart == TScriptPart::Statements && st->Typ == stComment)) hide(st);
  }
  TStringList l;
  SQLExec.GetScript(l, false);
  for (TStatement* st : hidden) st->Disabled = false;
  std::vector<std::string> r;
  for (const std::string& s : l) {
    if (aPart == TScriptPart::Statements && upz::TrimView(s).empty()) continue;
    r.push_back(upz::StartsText(s, "CONNECT ") ? WithoutPasswords(s) : s);
  }
  return r;
}

TIBSQLServerVersionType ServerVersionOfOds(int aMajor, int aMinor) {
  if (aMajor >= 13) return aMajor > 13 || aMinor >= 1 ? st_Firebird_50 : st_Firebird_40;
  if (aMajor == 12) return st_Firebird_30;
  if (aMajor == 11)
    return aMinor >= 2 ? st_Firebird_25 : aMinor == 1 ? st_Firebird_21 : st_Firebird_20;
  if (aMajor == 10) return aMinor >= 1 ? st_FireBird_15 : st_FireBird_1x;
  return st_Firebird_25;  // unknown: the version the updater writes for
}
