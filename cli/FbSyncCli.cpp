#include "cli/FbSyncCli.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/FbSyncMaster.h"
#include "cli/FbSyncOptions.h"
#include "cli/FbSyncOthers.h"
#include "cli/FbSyncOutcome.h"
#include "cli/FbSyncTargets.h"
#include "engine/compare/dbcCatalogue.h"
#include "engine/compare/dbcDump.h"
#include "engine/compare/dbcPlan.h"
#include "engine/compare/dbcSyncPair.h"
#include "engine/compare/dbcThreeWay.h"
#include "engine/compare/dbcUpdateRun.h"
#include "engine/extract/dbcCustomExtract.h"
#include "engine/model/dbcKinds.h"
#include "engine/model/dbcMsgMngr.h"
#include "platform/FbAccess.h"
#include "platform/FbAccessInterrupt.h"
#include "platform/FbBackup.h"
#include "platform/SqlScanner.h"
#include "platform/StrUtils.h"

namespace fbsync {

namespace {

const char* kDescription =
    "fbsync compares the metadata of Firebird databases (3.0 files, 3.0, 4.0 and 5.0\n"
    "servers) and writes, or runs, the DDL script that makes each TARGET like MASTER (a\n"
    "database, a script or a dump folder): domains, tables, columns and every other kind\n"
    "the engine builds. Each statement of the script runs and commits by itself; a\n"
    "failing statement is rolled back, reported with the server's message, and the\n"
    "others go on.\n";

const char* kExamples =
    "\nDatabases: a local path opens the file with the embedded engine; host:path and\n"
    "host/port:path reach a server over TCP. Credentials: --user/--password, else\n"
    "ISC_USER/ISC_PASSWORD. No password is ever printed, not even in the script's\n"
    "CONNECT line.\n"
    "\nExamples:\n"
    "  fbsync diff ref.fdb /data/zem.fdb                 script to standard output\n"
    "  fbsync diff ref.fdb srv/3050:/data/zem.fdb -o sync.sql --warnings\n"
    "  fbsync diff ref.fdb zem.fdb --objects domains,tables --exclude 'TMP_*'\n"
    "  fbsync apply ref.fdb zem.fdb --dry-run            print the script, change nothing\n"
    "  ISC_PASSWORD=secret fbsync apply ref.fdb srv:/data/zem.fdb --user SYSDBA\n"
    "  fbsync apply ref.fdb zem.fdb --backup zem-before.nbk   copy first, then change\n"
    "  fbsync exec zem.fdb sync.sql\n"
    "  fbsync apply ref.fdb zem.fdb --allow-data-loss    also drop tables and columns with rows\n"
    "  fbsync apply ref.fdb srv:/data/zem.fdb --online   only what is safe while others write\n"
    "  fbsync diff ref.fdb zem.fdb --format json         the plan as one JSON document\n"
    "\nBefore anything runs, the plan is checked against TARGET's rows: a new key over\n"
    "duplicates or NULLs, a foreign key over orphans, a CHECK its rows break, SET NOT NULL\n"
    "over NULLs, a table without formats left for its change are not made (and what they\n"
    "replace stays); a table or column holding rows is not dropped without\n"
    "--allow-data-loss. Each is listed with its reason and rows, without --warnings.\n"
    "\nexec reads the whole script first and runs nothing when a statement cannot be\n"
    "read or run (it names each line), when it holds CREATE DATABASE, or when its\n"
    "text is not UTF-8 (or UTF-16 with a byte order mark); it runs on TARGET only.\n"
    "\nExit codes:\n"
    "  0  diff: no difference at all; apply: TARGET now matches MASTER;\n"
    "     exec: every statement ran\n"
    "  1  error (nothing or not everything could be done): also a refused script, or a\n"
    "     run stopped because the database or the connection can no longer be trusted\n"
    "     (apply: also when others stayed attached to TARGET past --wait-for-others)\n"
    "  2  diff: differences found, scripted or not\n"
    "  3  apply/exec: statements failed (count printed)\n"
    "  4  apply: every statement ran, but changes were refused, kept back or held by a\n"
    "     hazard and TARGET still differs (each listed with its reason)\n"
    "  128+N  killed by signal N (130 for SIGINT, 143 for SIGTERM)\n";

// The versions --server-version takes: "1.5, 2.0, ... or 5.0".
std::string VersionList() {
  std::string r;
  const auto& names = ServerVersionNames();
  for (size_t i = 0; i < names.size(); ++i)
    r += std::string(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i].name;
  return r;
}

struct Kind {
  const char* name;
  TCmpObjSetType kinds;
};

// The kinds --objects names, in the order its help lists them.
const std::vector<Kind>& KindNames() {
  static const std::vector<Kind> k = [] {
    std::vector<Kind> r;
    for (const TKind& kind : kKinds)
      if (*kind.Option) r.push_back({kind.Option, kind.Compared});
    return r;
  }();
  return k;
}

// A message as a text line shows it: the control characters a terminal would
// obey (ESC, DEL, C1, ...) written as escapes (\x1b), its line breaks and
// tabs kept; a name from a database can then neither move the cursor nor
// retitle the window.
std::string ShownLines(const std::string& text) {
  std::string r;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find_first_of("\n\t", start);
    std::string_view part(text.data() + start,
                          (end == std::string::npos ? text.size() : end) - start);
    const bool cr =
        end != std::string::npos && text[end] == '\n' && !part.empty() && part.back() == '\r';
    if (cr) part.remove_suffix(1);
    r += upz::EscapeControlChars(part);
    if (end == std::string::npos) break;
    if (cr) r += '\r';
    r += text[end];
    start = end + 1;
  }
  return r;
}

// Removes every secret from a text before it is printed: PASSWORD clauses and
// the passwords themselves.
class Scrubber {
 public:
  void AddSecret(const std::string& s) {
    if (!s.empty()) fSecrets.push_back(s);
  }
  std::string operator()(const std::string& text) const {
    return WithoutSecrets(WithoutPasswords(text, TPasswordsIn::Message));
  }
  // A script: PASSWORD clauses are taken out only where they are SQL, never
  // inside a literal, a quoted name or a comment, whose text stays whole.
  std::string Script(const std::string& text) const {
    return WithoutSecrets(WithoutPasswords(text));
  }

 private:
  std::string WithoutSecrets(std::string r) const {
    for (const std::string& s : fSecrets)
      for (size_t p = r.find(s); p != std::string::npos; p = r.find(s, p + 3))
        r.replace(p, s.size(), "***");
    return r;
  }

  std::vector<std::string> fSecrets;
};

// The login for a database argument: options, else the environment.
std::optional<TSyncLogin> Login(const Options& o, const std::string& text, std::ostream& err) {
  std::string error;
  auto name = ParseDatabaseName(text, &error);
  if (!name) {
    err << "fbsync: " << error << "\n";
    return std::nullopt;
  }
  TSyncLogin l;
  l.DatabaseName = name->ClientName();
  l.User = o.user;
  l.Password = o.password;
  if (l.User.empty())
    if (const char* u = std::getenv("ISC_USER")) l.User = u;
  if (l.Password.empty())
    if (const char* p = std::getenv("ISC_PASSWORD")) l.Password = p;
  if (l.User.empty()) l.User = "SYSDBA";
  l.Role = o.role;
  l.CharSet = o.charset;
  return l;
}

// A name matches a mask of the extraction framework or equals the text.
bool AnyMatches(const std::vector<std::string>& masks, const std::string& name) {
  for (const std::string& m : masks)
    if (m == name || TCustomExtract::MatchMask(name, m)) return true;
  return false;
}

// Test-only stops, not documented: FBSYNC_TEST_KILL_AFTER=k kills the process
// with SIGKILL after the k-th statement it listed; FBSYNC_TEST_STOP_AFTER=k stops
// it (SIGSTOP) there until its parent continues it. 0 when unset or not a
// positive number.
int StatementNumberFromEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return 0;
  char* end = nullptr;
  long k = std::strtol(v, &end, 10);
  return (*end == '\0' && k > 0 && k < 1000000) ? static_cast<int>(k) : 0;
}

// Whether running the statement may change rows of the database's tables.
// Only statements known to change metadata alone (by their first word) do
// not; anything else (INSERT, UPDATE, DELETE, MERGE, EXECUTE BLOCK or
// PROCEDURE, a SELECT from a procedure, ...) may. Script settings (SET NAMES,
// CONNECT, COMMIT, ...) change nothing.
bool MayChangeRows(const TStatement& st) {
  switch (st.Typ) {
    case stInsert:
    case stUpdate:
    case stDelete:
    case stExecuteBlock:
    case stSelect:
      return true;
    default:
      if (!IsUpdateStatType(st.Typ)) return false;
  }
  const std::string text = st.TrimmedText();
  upz::TSqlScanner sc(text);
  upz::TSqlToken first;
  const std::string word = sc.NextCode(first) && first.Kind == upz::TSqlTokenKind::Word
                               ? sc.Upper(first)
                               : std::string();
  static const std::set<std::string> kMetadataOnly{"ALTER", "COMMENT",  "CREATE", "DECLARE", "DROP",
                                                   "GRANT", "RECREATE", "REVOKE", "SET"};
  return kMetadataOnly.count(word) == 0;
}

class Session {
 public:
  Session(const Options& o, std::ostream& out, std::ostream& err, bool progress)
      : fO(o), fOut(out), fErr(err), fProgress(progress) {}
  ~Session() {
    if (fPair && fReportCounts) ReportWorkerCounts(fPair->SQLExec);
  }

  // The comparison after a run executes nothing: its counts are not the run's.
  void KeepCountsUnreported() { fReportCounts = false; }

  // Builds the pair; false (reported) when an argument is wrong.
  bool Make(const std::string& master, const std::string& target) {
    auto m = Login(fO, master, fErr);
    auto t = m ? Login(fO, target, fErr) : std::nullopt;
    if (!m || !t) return false;
    fScrub.AddSecret(m->Password);
    fScrub.AddSecret(t->Password);
    TCmpObjSetType kinds = AllCmpObjs;
    if (!fO.objects.empty()) {
      std::string error;
      auto k = ParseKinds(fO.objects, &error);
      if (!k) {
        fErr << "fbsync: --objects: " << error << "\n";
        return false;
      }
      kinds = *k;
      fKindsGiven = true;
    }
    if (!fO.serverVersion.empty()) {
      auto v = ParseServerVersion(fO.serverVersion);
      if (!v) {
        fErr << "fbsync: --server-version: unknown version \"" << fO.serverVersion << "\" (use "
             << VersionList() << ")\n";
        return false;
      }
      fVersion = v;
    }
    fPair = std::make_unique<TSyncPair>(*m, *t);
    fPair->Comparer.SetCompareObjects(kinds);
    // The name filter: the extraction framework's masks (PREFIX*, *SUFFIX),
    // and exact names besides. Only when names are given: an accept event
    // keeps both databases from being read at the same time.
    const bool filtered = !fO.exclude.empty() || !fO.include.empty();
    if (filtered)
      fAccept = [this](TObject*, const std::string& name, TDbObject, bool& accept) {
        if (!accept) return;
        if (AnyMatches(fO.exclude, name)) accept = false;
        if (!fO.include.empty() && !AnyMatches(fO.include, name)) accept = false;
      };
    for (TSyncDatabase* d : {&fPair->Master, &fPair->Target})
      if (filtered) d->Extractor.SetOnAcceptObj(fAccept);
    fPair->Comparer.SetShowFullLog(fO.fullLog);
    fPair->Comparer.SetAllowDataLoss(fO.allowDataLoss);
    fPair->Comparer.SetKeptForRowsHint(kKeptForRowsHint);
    fPair->SQLExec.SetShowFullLog(fO.fullLog);
    if (fVersion) fPair->SetServerVersion(*fVersion);
    // A column's position is part of what a user sees (SELECT *, INSERT
    // without a column list): columns move to MASTER's positions unless told.
    fPair->Comparer.IBServerOptions().IBCompareOptions().SetUpdateFieldPosition(
        !fO.ignorePositions);
    // Character sets and collations (the database's default, columns,
    // domains, parameters) are part of what is compared.
    fPair->Comparer.IBServerOptions().IBCompareOptions().SetDbCharsetCompare(true);
    fPair->Comparer.IBServerOptions().IBCompareOptions().SetFldCharsetCompare(true);
    // A sequence's start value is part of its definition (isql -x shows it).
    fPair->Comparer.IBServerOptions().IBCompareOptions().SetSequenceStartCompare(true);
    if (fO.asUpdateRun) {
      // What the updater's run would change: its own kinds and options, and
      // its server version, with the target's server deciding as in the run.
      SetUpdateRunComparison(fPair->Comparer, fPair->SQLExec);
      fPair->SetServerVersion(kUpdateRunServerVersion, true);
      fKindsGiven = true;
    }
    fPair->SetHandlers([this](TObject*, const std::string& s) { Log(s); },
                       [this](TObject*, const std::string& s) { Error(s); });
    return true;
  }

  // Extracts and compares; false (reported) on an error. With --base, BASE
  // is read beside the two and every object placed (dbcThreeWay.h) before
  // the comparison, which then compares the master as placed.
  bool Compare() {
    std::unique_ptr<TThreeWayBase> base;
    if (!fO.base.empty()) {
      auto b = Login(fO, fO.base, fErr);
      if (!b) return false;
      fScrub.AddSecret(b->Password);
      base = std::make_unique<TThreeWayBase>(*b);
      base->Start(*fPair, fAccept);
    }
    if (!fPair->Extract()) {
      fErr << "fbsync: the databases could not be read\n";
      return false;
    }
    if (base) {
      std::string error;
      if (!base->Finish(&error)) {
        fErr << "fbsync: the base " << fO.base << " could not be read: " << fScrub(error) << "\n";
        return false;
      }
      fPlacements = PlaceThreeWay(*base->Objs(), *fPair->Master.Structure.Objs(),
                                  *fPair->Target.Structure.Objs(), fO.Preferred(), fPair->Comparer);
      fThreeWay = true;
    }
    // A body the parser could not read: compared by its text, said once.
    for (const auto& m : fPair->Comparer.MsgManager()->Messages())
      if (m->MsgType == mt_Wrn) fErr << "fbsync: warning: " << fScrub(m->Msg) << "\n";
    if (!fKindsGiven) {
      // Descriptions where the target takes COMMENT ON (on-disk structure 11 and up).
      const auto& db = fPair->Target.Structure.Objs()->IBServerOptions().IBDatabaseOptions();
      if (db.ODSMajorVersion < 11)
        fPair->Comparer.SetCompareObjects(AllCmpObjs - TCmpObjSetType{coDescription});
    }
    int before = fErrors;
    fPair->Compare();
    if (fErrors != before) {
      fErr << "fbsync: the comparison reported errors; the script may be incomplete\n";
      return false;
    }
    return true;
  }

  // The script with LF line ends; a line break inside a literal or a quoted
  // name is part of its value and is written as the database holds it.
  void PrintScript(std::ostream& os) {
    std::string text;
    for (const std::string& l : fPair->ScriptLines()) text += l + CRLF;
    os << fScrub.Script(WithLineEnds(text, "\n"));
    if (fO.warnings) {
      for (const TScriptWarning& w : fPair->Comparer.WrnScript())
        os << "/* Warning: " << fScrub(CommentText(w.Text)) << " */\n";
    }
    PrintPlanSummary(os, true);
  }

  // The target's other attachments, for the script's closing comments.
  void NoteOthers(const std::string& target, const std::vector<TFbAttachmentInfo>& others) {
    fOthers.clear();
    if (others.empty()) return;
    fOthers.push_back(std::to_string(others.size()) + " other attachment(s) to " + target + ":");
    for (const TFbAttachmentInfo& a : others) fOthers.push_back("  " + DescribeAttachment(a));
  }

  // The plan's summary, when there is anything to say: as comments (at the
  // end of a script) or as plain lines.
  void PrintPlanSummary(std::ostream& os, bool asComments) {
    if (asComments)
      for (std::string l : fOthers) {
        l = upz::EscapeControlChars(fScrub(l));
        for (size_t p = l.find("*/"); p != std::string::npos; p = l.find("*/", p))
          l.insert(p + 1, " ");
        os << "/* " << l << " */\n";
      }
    if (!fPair->Comparer.Refusals().empty() || !PlannedChanges(fPair->SQLExec).empty())
      for (std::string l :
           PlanSummary(PlannedChanges(fPair->SQLExec), fPair->Comparer.Refusals())) {
        l = fScrub(l);
        if (!asComments) {
          l = upz::EscapeControlChars(l);
          os << l << "\n";
          continue;
        }
        for (size_t p = l.find("*/"); p != std::string::npos; p = l.find("*/", p))
          l.insert(p + 1, " ");
        os << "/* " << l << " */\n";
      }
  }

  // The plan into an outcome.
  void FillPlan(Outcome& oc) {
    if (fThreeWay) {
      oc.ThreeWay = true;
      oc.Placements = fPlacements;
      PrintPlacements(fOut, oc.Placements,
                      [](const std::string& x) { return upz::EscapeControlChars(x); });
    }
    oc.Planned = true;
    oc.Changes = PlannedChanges(fPair->SQLExec);
    oc.Refused = fPair->Comparer.Refusals();
  }
  std::string ScriptText() {
    std::ostringstream s;
    PrintScript(s);
    return s.str();
  }
  std::vector<StatementRun>& Ran() { return fRan; }

  // The target is held in single-user shutdown: the one attachment allowed
  // is the executor's, so no second one keeps the database open.
  void SetExclusive(bool v) { fExclusive = v; }

  // Runs the executor's list; prints each statement and each failure.
  int Execute() {
    TIBSQLExec& x = fPair->SQLExec;
    const int killAfter = StatementNumberFromEnv("FBSYNC_TEST_KILL_AFTER");
    const int stopAfter = StatementNumberFromEnv("FBSYNC_TEST_STOP_AFTER");
    int ran = 0;
    // Statements the plan left out are skipped, not run.
    std::set<const TStatement*> skipped;
    for (int i = 0; i < x.StatementsCount(); ++i)
      if (x.GetStatement(i)->Disabled) skipped.insert(x.GetStatement(i));
    x.SetOnAfterStatementExecute([this, &x, killAfter, stopAfter, &ran, &skipped](TObject*, int i) {
      const TStatement* st = x.GetStatement(i);
      if (skipped.count(st)) return;
      // Statements that change the database by name; script-control ones
      // (SET NAMES, CONNECT, ...) only when they fail.
      const bool failed = !st->ErrMsg.empty();
      if (!IsUpdateStatType(st->Typ) && !failed) return;
      fRan.push_back(StatementRun{fScrub(st->TrimmedText()), !failed, fScrub(st->ErrMsg)});
      // A statement without an object name (REVOKE, EXECUTE PROCEDURE, ...)
      // is shown by its first line.
      std::string shown =
          IsUpdateStatType(st->Typ) && !st->ObjName.empty() ? st->Caption() : st->TrimmedText();
      if (size_t eol = shown.find_first_of("\r\n"); eol != std::string::npos) shown.resize(eol);
      fOut << ShownLines(fScrub(shown)) << "\n";
      if (failed) fOut << "  FAILED: " << ShownLines(fScrub(st->ErrMsg)) << "\n";
      // Written before the next statement starts, also to a file or a pipe:
      // a run ended by a signal (or a power cut) leaves on record every
      // statement it committed.
      fOut.flush();
      // The interruption tests stop the run here, between two committed
      // statements, the way a power cut or a killed process would.
      ++ran;
      if (ran == killAfter) std::raise(SIGKILL);
      if (ran == stopAfter) std::raise(SIGSTOP);
    });
    // A RECONNECT detaches and attaches again. When that detach is the
    // database's last attachment the engine closes the database, and the
    // attach opens it and reads its catalogue anew: on a 2,000-table database
    // about a quarter of a second each, the larger part of a run's time. An
    // idle second attachment for the length of the run keeps it open; a run
    // without it only goes slower.
    // The attachment also holds a read-only snapshot transaction that touches
    // no object, so it locks nothing the script changes. While it is open the
    // engine leaves the old record versions of the catalogue that each
    // committed statement makes for later instead of collecting them at once
    // (as isql does with its open default transaction): with forced writes on
    // that collection had cost a third more page writes than the script itself.
    TFbDatabase keeper;
    TFbTransaction snapshot;
    try {
      if (fExclusive) throw std::runtime_error("the database is held: one attachment");
      keeper.SetDBName(fPair->Target.Database.DBName());
      keeper.DBParams().Assign(&fPair->Target.Database.DBParams());
      keeper.Open();
      snapshot.SetDefaultDatabase(&keeper);
      snapshot.TRParams().Add("concurrency");
      snapshot.TRParams().Add("read");
      snapshot.StartTransaction();
    } catch (const std::exception&) {
    }
    // Firebird keeps the versions a change of rows leaves behind for as long
    // as an older snapshot may read them, and a primary key is built over
    // every kept version: after a rebuilt column's copy its old versions hold
    // NULL in the new column, and the key made on it afterwards fails
    // ("validation error for column ..., value "*** null ***""), leaving the
    // table without its keys. So the snapshot ends before the first statement
    // that may change rows.
    x.SetOnBeforeStatementExecute([&x, &snapshot](TObject*, int i) {
      const TStatement* st = x.GetStatement(i);
      if (st->Disabled || !snapshot.Active() || !MayChangeRows(*st)) return;
      try {
        snapshot.Commit();
      } catch (const std::exception&) {
        try {
          snapshot.Rollback();
        } catch (const std::exception&) {
        }
      }
    });
    struct HookReset {
      TIBSQLExec& x;
      ~HookReset() { x.SetOnBeforeStatementExecute(nullptr); }
    } hookReset{x};
    fExecuting = true;
    bool ok = fPair->Execute();
    fExecuting = false;
    if (!x.FatalError().empty()) return Stopped();
    int failed = x.Errors();
    if (ok && failed == 0) return kOk;
    fOut << failed << " statement(s) failed\n";
    return kFailedStatements;
  }

  // Loads the script for exec: read and run with the target's own server
  // version (unless --server-version) and SQL dialect, on the target only.
  // False (reported) when the target cannot be read or when any statement of
  // the script cannot be read or would not be run: then nothing runs.
  bool LoadScript(const std::string& file) {
    TSyncDatabase& target = fPair->Target;
    TIBSQLExec& x = fPair->SQLExec;
    try {
      target.Connection.SetConnected(true);
    } catch (const std::exception& e) {
      Error(e.what());
    }
    if (!target.Connection.Connected()) {
      fErr << "fbsync: the target could not be opened; nothing was run\n";
      return false;
    }
    const TIBDatabaseOptions facts = target.Connection.IBServerOptions().IBDatabaseOptions();
    try {
      target.Connection.SetConnected(false);
    } catch (const std::exception& e) {
      Error(e.what());
      return false;
    }
    x.SetConnectionOptions(target.Connection.ConnectionOptions());
    x.IBServerOptions().SetSQLServerVersion(
        fVersion ? *fVersion : ServerVersionOfOds(facts.ODSMajorVersion, facts.ODSMinorVersion));
    const int dialect = facts.DBSQLDialect == 1 || facts.DBSQLDialect == 3 ? facts.DBSQLDialect : 3;
    x.IBServerOptions().SetSQLDialect(static_cast<TIBSQLDialectType>(dialect));
    x.SetTargetDialect(dialect);
    // The statements are prepared in the database component's dialect.
    target.Database.SetSQLDialect(dialect);
    x.SetKeepDatabase(true);
    fLoading = true;
    x.LoadFromFile(file);
    fLoading = false;
    for (const std::string& note : x.LoadNotes())
      fErr << "fbsync: " << ShownLines(fScrub(note)) << "\n";
    if (!x.LoadProblems().empty()) {
      fErr << "fbsync: " << file << " is not run: " << x.LoadProblems().size()
           << " statement(s) cannot be read or run; nothing was run\n";
      for (const TScriptProblem& p : x.LoadProblems()) {
        fErr << "  " << (p.Line > 0 ? "line " + std::to_string(p.Line) + ": " : std::string())
             << ShownLines(fScrub(p.Reason)) << "\n";
        if (!p.Text.empty()) fErr << "    " << ShownLines(fScrub(p.Text)) << "\n";
      }
      return false;
    }
    if (x.StatementsCount() == 0) {
      fErr << "fbsync: no statement loaded from " << file << "\n";
      return false;
    }
    return true;
  }

  // The run stopped on an error after which the database or the connection
  // can no longer be trusted: said once, exit 1.
  int Stopped() {
    fErr << "fbsync: the run stopped at the failed statement: the database or its connection "
            "can no longer be trusted; it was rolled back and closed, and no further statement "
            "was tried. Check the database (gfix -v -full) before running again.\n";
    return kError;
  }

  TSyncPair& Pair() { return *fPair; }

  // The catalogue check of the two databases, with the rules of this
  // comparison (its kinds, options and name filter), into the outcome; false
  // (reported) when a catalogue could not be read.
  bool CheckCatalogue(Outcome& oc) {
    TCatalogueRules rules = CatalogueRulesOf(fPair->Comparer);
    // A three-way comparison leaves the target's own, its drift and the held
    // drops as the target has them: those are left out on both sides, and
    // everything else agrees with MASTER.
    if (fThreeWay) rules.Placed = ThreeWayCatalogueRule(fPlacements);
    if (!fO.exclude.empty() || !fO.include.empty())
      rules.NameLeftOut = [this](const std::string& name) {
        return AnyMatches(fO.exclude, name) ||
               (!fO.include.empty() && !AnyMatches(fO.include, name));
      };
    try {
      const TCatalogueCheck c =
          CheckCatalogues(fPair->Master.Database, fPair->Target.Database, rules);
      oc.CatalogueChecked = true;
      oc.StillCatalogue = c.Differs;
      oc.LeftOutByRule = c.LeftOut;
    } catch (const std::exception& e) {
      Error(std::string("the catalogues could not be compared: ") + e.what());
      return false;
    }
    return true;
  }
  // Leaves the pair to the process end when both databases are detached.
  void LeavePairToProcessEnd() {
    if (fPair && !fPair->Master.Database.Connected() && !fPair->Target.Database.Connected())
      (void)fPair.release();
  }
  const Scrubber& Scrub() const { return fScrub; }

 private:
  void Log(const std::string& s) {
    if (fO.fullLog || fProgress) fErr << ShownLines(fScrub(s)) << "\n";
  }
  void Error(const std::string& s) {
    ++fErrors;
    // While executing, failures are printed with their statements; while
    // loading a script, with the list of its problems.
    if (fExecuting || fLoading) return;
    // A failure passed on by the next layer up ("cannot connect to ...: "
    // and the same text) is said once.
    for (const std::string& said : fSaid)
      if (s.size() >= said.size() && s.compare(s.size() - said.size(), said.size(), said) == 0)
        return;
    fSaid.push_back(s);
    fErr << "fbsync: " << ShownLines(fScrub(s)) << "\n";
  }

  const Options& fO;
  std::ostream& fOut;
  std::ostream& fErr;
  bool fProgress;
  bool fKindsGiven = false;
  bool fExecuting = false;
  bool fLoading = false;
  int fErrors = 0;
  std::vector<std::string> fSaid;  // the errors printed
  std::optional<TIBSQLServerVersionType> fVersion;
  Scrubber fScrub;
  std::unique_ptr<TSyncPair> fPair;
  TAcceptObjEvent fAccept;  // the name filter, when names are given
  bool fThreeWay = false;
  std::vector<Placement> fPlacements;
  std::vector<StatementRun> fRan;
  bool fReportCounts = true;
  bool fExclusive = false;
  std::vector<std::string> fOthers;
};

bool gLeaveToProcessEnd = false;

int Diff(const Options& o, std::ostream& out, std::ostream& err, bool progress, Outcome& oc) {
  Session s(o, out, err, progress);
  struct TLeave {
    Session& S;
    ~TLeave() {
      if (gLeaveToProcessEnd) S.LeavePairToProcessEnd();
    }
  } leave{s};
  if (!s.Make(o.master, o.target) || !s.Compare()) return kError;
  s.FillPlan(oc);
  ReadOthers(s.Pair().Target.Database, o.target, oc, err);
  s.NoteOthers(o.target, oc.Others);
  if (o.Json() && o.output.empty()) {
    oc.HasScript = true;
    oc.Script = s.ScriptText();
  } else if (o.output.empty()) {
    s.PrintScript(out);
  } else {
    std::ofstream f(o.output, std::ios::binary);
    if (!f) {
      err << "fbsync: cannot write " << o.output << "\n";
      return kError;
    }
    s.PrintScript(f);
    if (!f.flush()) {
      err << "fbsync: writing " << o.output << " failed\n";
      return kError;
    }
  }
  if (!o.Json()) s.PrintPlanSummary(err, false);
  // Any difference counts, scripted or not; with nothing to change, the
  // catalogues must agree too.
  if (!oc.Changes.empty() || !oc.Refused.empty()) return kChanges;
  if (!s.CheckCatalogue(oc)) return kError;
  if (!o.Json())
    PrintCatalogueCheck(
        err, oc, [&s](const std::string& t) { return upz::EscapeControlChars(s.Scrub()(t)); },
        "fbsync: ");
  return oc.StillCatalogue.empty() ? kOk : kChanges;
}

// After apply: the target compared with the master again.
bool Verify(const Options& o, std::ostream& out, std::ostream& err, bool progress, Outcome& oc) {
  Session s(o, out, err, progress);
  s.KeepCountsUnreported();
  if (!s.Make(o.master, o.target) || !s.Compare()) return false;
  oc.Verified = true;
  oc.StillChanges = PlannedChanges(s.Pair().SQLExec);
  oc.StillRefused = s.Pair().Comparer.Refusals();
  // Nothing left to change: the catalogues say whether that is so.
  if (oc.StillChanges.empty() && oc.StillRefused.empty() && !s.CheckCatalogue(oc)) return false;
  return true;
}

// apply --backup FILE: Firebird copies TARGET to FILE before the first change
// (FbMakeCopy: nbackup by the embedded engine for a local file, gbak by the
// server into FILE on its own disk for a database there). FILE must be a new
// plain file. No copy, no change.
bool MakeBackup(const TFbDatabase& target, const std::string& file, std::ostream& out,
                std::ostream& err, const Scrubber& scrub) {
  try {
    FbMakeCopy(target, file);
  } catch (const std::exception& e) {
    err << "fbsync: " << scrub(e.what()) << "\nfbsync: no copy, so nothing was changed\n";
    return false;
  }
  const bool remote = FbServiceTarget(target.DBName()).Remote;
  out << "Copy of " << target.DBName() << " written to " << file
      << (remote ? " on its server (gbak -c restores it)" : " (nbackup -R restores it)") << "\n";
  return true;
}

// The copy of the target at index (from 0) of count targets: FILE itself for
// one target; for several, FILE with "-N" (N counted from 1) before its
// extension: zem.nbk gives zem-1.nbk, zem-2.nbk, ...
std::string CopyNameOfTarget(const std::string& file, size_t index, size_t count) {
  if (count <= 1) return file;
  const size_t slash = file.find_last_of("/\\");
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = file.rfind('.');
  if (dot == std::string::npos || dot <= base) dot = file.size();
  return file.substr(0, dot) + "-" + std::to_string(index + 1) + file.substr(dot);
}

// Before any worker starts: every target's copy must have a name of its own
// that is free where it can be looked at from here (a local target's); a
// copy on a server is looked at by its worker, before its target changes.
bool CheckCopyNamesOfTargets(const Options& o, std::ostream& err) {
  bool ok = true;
  for (size_t i = 0; i < o.targets.size(); ++i) {
    if (FbServiceTarget(o.targets[i]).Remote) continue;
    TFbDatabase db;
    db.SetDBName(o.targets[i]);
    const std::string file = CopyNameOfTarget(o.backup, i, o.targets.size());
    const TFbCopyName name = FbCheckCopyName(db, file);
    if (name.State == TFbCopyName::Free) continue;
    err << "fbsync: the copy of " << o.targets[i] << " cannot be written to \"" << file
        << "\": " << name.Reason << "\n";
    ok = false;
  }
  if (!ok) err << "fbsync: no copy, so nothing was changed\n";
  return ok;
}

int Apply(const Options& o, std::ostream& out, std::ostream& err, bool progress, Outcome& oc) {
  Session s(o, out, err, progress);
  if (!s.Make(o.master, o.target)) return kError;
  TFbExclusive exclusive(s.Pair().Target.Database);
  if (!o.dryRun && !BringLeftShutdownOnline(exclusive, o.target, err)) return kError;
  if (!s.Compare()) return kError;
  s.FillPlan(oc);
  ReadOthers(s.Pair().Target.Database, o.target, oc, err);
  s.NoteOthers(o.target, oc.Others);
  // Text lines: without secrets, and names shown with their control characters escaped.
  const TextFilter scrub = [&s](const std::string& t) {
    return upz::EscapeControlChars(s.Scrub()(t));
  };
  if (o.online && !oc.Changes.empty()) {
    // Only what is safe while others write; the rest is refused by name.
    TScriptRefusals held = HoldBackForOnline(s.Pair().SQLExec, oc.Others.size());
    oc.Refused.insert(oc.Refused.end(), held.begin(), held.end());
    oc.Changes = PlannedChanges(s.Pair().SQLExec);
    oc.Exclusive = "online";
    PrintRefusals(err, held, scrub, "fbsync: ");
  }
  if (o.dryRun) {
    if (o.Json()) {
      oc.HasScript = true;
      oc.Script = s.ScriptText();
    } else {
      s.PrintScript(out);
    }
    return kOk;
  }
  if (oc.Changes.empty()) {
    if (oc.Refused.empty()) {
      if (!s.CheckCatalogue(oc)) return kError;
      if (oc.StillCatalogue.empty()) {
        out << "Nothing to change.\n";
        PrintCatalogueCheck(out, oc, scrub, "");
        return kOk;
      }
      // Nothing to run, but the catalogues do not agree.
      oc.Verified = true;
      PrintStillDiffers(out, oc, scrub);
      return kStillDiffers;
    }
    // Nothing runs, and what differs stays.
    oc.Verified = true;
    oc.StillRefused = oc.Refused;
    PrintStillDiffers(out, oc, scrub);
    return kStillDiffers;
  }
  if (!o.backup.empty() && !MakeBackup(s.Pair().Target.Database, o.backup, out, err, s.Scrub()))
    return kError;
  if (!o.online) {
    if (!TakeTarget(exclusive, {o.waitOthers, 5, o.forceOthers}, o.target, oc, err)) return kError;
    s.SetExclusive(exclusive.IsHeld());
  }
  int rc = s.Execute();
  if (exclusive.IsHeld()) {
    // The executor leaves the target closed: the return to normal mode
    // needs the database's one attachment.
    s.Pair().Target.Database.Abandon();
    const std::string failed = exclusive.Release();
    if (!failed.empty()) {
      err << "fbsync: " << s.Scrub()(failed) << "\nfbsync: " << o.target
          << " is still shut down (single): bring it online with gfix -online\n";
      if (rc == kOk) rc = kError;
    } else {
      err << "fbsync: " << o.target << " is online again\n";
    }
  }
  oc.Executed = true;
  oc.Ran = s.Ran();
  oc.Failed = s.Pair().SQLExec.Errors();
  if (!Verify(o, out, err, progress, oc)) {
    err << "fbsync: the target could not be compared again after the run\n";
    return rc == kOk ? kError : rc;
  }
  PrintStillDiffers(out, oc, scrub);
  if (rc != kOk) return rc;
  return oc.StillChanges.empty() && oc.StillRefused.empty() && oc.StillCatalogue.empty()
             ? kOk
             : kStillDiffers;
}

// The target whose server builds a master script: one on a Firebird 4.0 or
// later server, so that the master is built by the target's own version (a
// 5.0 script holds what 3.0 cannot, and a 3.0 script means on 5.0 what 5.0
// makes of it). nullptr: the embedded engine builds it, which is the
// target's version for a local file (and for a 3.0 server, the Debian one).
const TSyncLogin* BuildOnServerOf(const TSyncLogin& target, const DatabaseDefaults& defaults) {
  return defaults.ODSMajor >= 13 && FbIsRemoteName(target.DatabaseName) ? &target : nullptr;
}

// A master given as a script or a dump folder is built into a private
// temporary database, which then stands for it; true when there was nothing
// to build.
bool BuildMaster(Options& o, std::unique_ptr<BuiltMaster>& built, std::ostream& err,
                 std::string* reference = nullptr) {
  std::string& name = reference ? *reference : o.master;
  if (KindOfMaster(name) == MasterKind::Database) return true;
  // Without a CREATE DATABASE of its own the script is built with the
  // target's default character set and dialect, as it was built there.
  auto t = Login(o, o.target, err);
  if (!t) return false;
  std::string error;
  auto defaults = ReadDatabaseDefaults(*t, &error);
  if (!defaults) {
    err << "fbsync: the target " << o.target << " could not be read: " << error << "\n";
    return false;
  }
  built = std::make_unique<BuiltMaster>();
  if (!built->Build(name, *defaults, &error, BuildOnServerOf(*t, *defaults))) {
    err << "fbsync: " << error << "\n";
    return false;
  }
  name = built->DatabasePath();
  return true;
}

// The files of a database's dump; false (reported) when it cannot be read.
bool DumpOf(const Options& o, const std::string& database, std::vector<DumpFile>* files,
            std::ostream& out, std::ostream& err, bool progress) {
  // The schema is the script that builds it into an empty database made
  // with the same default character set and dialect.
  auto m = Login(o, database, err);
  if (!m) return false;
  std::string error;
  auto defaults = ReadDatabaseDefaults(*m, &error);
  ScratchFolder scratch;
  ServerScratchDatabase onServer;
  if (!defaults) {
    err << "fbsync: " << database << " could not be read: " << error << "\n";
    return false;
  }
  // A database of a 4.0/5.0 server is written as that server takes it: the
  // empty one is made there too.
  std::string empty;
  if (BuildOnServerOf(*m, *defaults)) {
    if (!onServer.Create(*m, *defaults, &error)) {
      err << "fbsync: " << error << "\n";
      return false;
    }
    empty = onServer.Name();
  } else if (!scratch.Make(&error) ||
             !CreateScratchDatabase(empty = scratch.File("empty.fdb"), *defaults, &error)) {
    err << "fbsync: " << error << "\n";
    return false;
  }
  Session s(o, out, err, progress);
  s.KeepCountsUnreported();
  if (!s.Make(database, empty) || !s.Compare()) return false;
  *files = SplitCreationScript(s.Pair().SQLExec);
  return true;
}

// Whether two database arguments name one database: the same file (through
// any link) for local ones, the same server and path for remote ones.
bool SameDatabase(const std::string& a, const std::string& b) {
  std::string error;
  auto x = ParseDatabaseName(a, &error), y = ParseDatabaseName(b, &error);
  if (!x || !y) return a == b;
  if (!x->Host.empty() || !y->Host.empty())
    return upz::UpperCase(x->Host) == upz::UpperCase(y->Host) && x->Port == y->Port &&
           x->Path == y->Path;
  struct stat sx {
  }, sy{};
  if (stat(x->Path.c_str(), &sx) != 0 || stat(y->Path.c_str(), &sy) != 0) return x->Path == y->Path;
  return sx.st_dev == sy.st_dev && sx.st_ino == sy.st_ino;
}

// The Firebird major version a server version writes for (2 for 2.5 and
// older, 0 for an InterBase).
int FirebirdMajorOf(TIBSQLServerVersionType v) {
  switch (v) {
    case st_Firebird_30:
      return 3;
    case st_Firebird_40:
      return 4;
    case st_Firebird_50:
      return 5;
    case st_InterBase_75:
      return 0;
    default:
      return 2;
  }
}

// BASE must be a database of its own: one that is the target (or the
// master) would place every customer object (vendor change) as dropped. And
// the three databases are read for the target's server: a --server-version
// below it leaves out what only the target's server holds (a BOOLEAN
// column, a function, a package), which the comparison would then drop.
bool ThreeWayArgumentsTaken(const Options& o, std::ostream& err) {
  if (KindOfMaster(o.base) == MasterKind::Database) {
    if (SameDatabase(o.base, o.target)) {
      err << "fbsync: --base " << o.base << " is the target itself: BASE is the master as last "
          << "shipped, a database of its own\n";
      return false;
    }
    if (KindOfMaster(o.master) == MasterKind::Database && SameDatabase(o.base, o.master)) {
      err << "fbsync: --base " << o.base << " is the master itself: BASE is the master as last "
          << "shipped, a database of its own\n";
      return false;
    }
  }
  if (o.serverVersion.empty()) return true;
  auto v = ParseServerVersion(o.serverVersion);
  auto t = Login(o, o.target, err);
  if (!v || !t) return true;  // reported where the comparison reads them
  std::string error;
  auto defaults = ReadDatabaseDefaults(*t, &error);
  if (!defaults) {
    err << "fbsync: the target " << o.target << " could not be read: " << error << "\n";
    return false;
  }
  const int target = defaults->ODSMajor >= 13 ? 4 : defaults->ODSMajor == 12 ? 3 : 2;
  if (FirebirdMajorOf(*v) < target) {
    err << "fbsync: --base needs a --server-version of the target's server or later: the target "
        << "is on Firebird " << target << ", --server-version " << o.serverVersion
        << " would leave out what only the target's server holds\n";
    return false;
  }
  return true;
}

// With --base: the arguments checked, and BASE built into a private database
// when it is a script or a dump folder. The comparison places the objects.
bool ThreeWayBase(Options& o, std::unique_ptr<BuiltMaster>& builtBase, std::ostream& err) {
  return ThreeWayArgumentsTaken(o, err) && BuildMaster(o, builtBase, err, &o.base);
}

// A conflict left as the target has it, or a vendor drop held back: with
// --base the target still differs from the master as shipped.
bool ThreeWayLeavesDifference(const Options& o, const Outcome& oc) {
  for (const Placement& p : oc.Placements)
    if (LeavesDifference(p, o.Preferred())) return true;
  return false;
}

int Dump(const Options& o, std::ostream& out, std::ostream& err, bool progress) {
  std::vector<DumpFile> files;
  if (!DumpOf(o, o.master, &files, out, err, progress)) return kError;
  std::string error;
  std::string note;
  if (!WriteDump(files, o.dumpDir, &error, &note)) {
    err << "fbsync: " << error << "\n";
    return kError;
  }
  if (!note.empty()) err << "fbsync: " << note << "\n";
  out << files.size() << " file(s) written to " << o.dumpDir << " (creation order in "
      << kDumpOrderFile << ")\n";
  return kOk;
}

int Exec(const Options& o, std::ostream& out, std::ostream& err, bool progress, Outcome& oc) {
  Session s(o, out, err, progress);
  // The master is not read: the target stands in for it.
  if (!s.Make(o.target, o.target)) return kError;
  if (!s.LoadScript(o.script)) return kError;
  if (o.dryRun) {
    if (o.Json()) {
      oc.HasScript = true;
      oc.Script = s.ScriptText();
    } else {
      s.PrintScript(out);
    }
    return kOk;
  }
  int rc = s.Execute();
  oc.Executed = true;
  oc.Ran = s.Ran();
  oc.Failed = s.Pair().SQLExec.Errors();
  return rc;
}

// Standard output that could not be written (a full disk, a closed pipe) is
// an error: what was asked for did not reach its reader.
bool OutputWritten(std::ostream& out, std::ostream& err) {
  errno = 0;
  if (out.good() && out.flush()) return true;
  const int e = errno;
  err << "fbsync: writing to standard output failed"
      << (e != 0 ? std::string(": ") + std::strerror(e) : std::string()) << "\n";
  return false;
}

}  // namespace

void WipePasswordArguments(int argc, char** argv) {
  auto wipe = [](char* p) {
    for (; *p; ++p) *p = '\0';
  };
  for (int i = 1; i < argc; ++i) {
    char* a = argv[i];
    if (std::strcmp(a, "--") == 0) break;
    if (std::strcmp(a, "--password") == 0 || std::strcmp(a, "-p") == 0) {
      if (i + 1 < argc) wipe(argv[++i]);
    } else if (std::strncmp(a, "--password=", 11) == 0) {
      wipe(a + 11);
    } else if (a[0] == '-' && a[1] == 'p' && a[2] != '\0') {
      wipe(a + 2);
    }
  }
}

std::string DatabaseName::ClientName() const {
  if (Host.empty()) return Path;
  return Host + (Port ? "/" + std::to_string(Port) : "") + ":" + Path;
}

std::optional<DatabaseName> ParseDatabaseName(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<DatabaseName> {
    if (error) *error = "\"" + text + "\" is not a database: " + why;
    return std::nullopt;
  };
  if (upz::TrimView(text).empty()) return fail("the name is empty");
  DatabaseName d;
  size_t colon = text.find(':');
  // A local path holds no colon, or only a drive letter's ("C:\..."), which
  // the client library reads as local too.
  bool drive = colon == 1 && text.size() > 2 && (text[2] == '\\' || text[2] == '/');
  if (colon == std::string::npos || drive) {
    d.Path = text;
    return d;
  }
  std::string host = text.substr(0, colon);
  d.Path = text.substr(colon + 1);
  if (d.Path.empty()) return fail("no path after the host");
  size_t slash = host.find('/');
  if (slash != std::string::npos) {
    std::string port = host.substr(slash + 1);
    host = host.substr(0, slash);
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos)
      return fail("the port \"" + port + "\" is not a number");
    d.Port = std::stoi(port);
    if (d.Port < 1 || d.Port > 65535) return fail("the port " + port + " is out of range");
  }
  if (host.empty()) return fail("no host before the colon");
  d.Host = host;
  return d;
}

std::optional<TCmpObjSetType> ParseKinds(const std::string& text, std::string* error) {
  TCmpObjSetType r;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string name = upz::LowerCase(upz::Trim(text.substr(start, end - start)));
    start = end + 1;
    if (name.empty()) continue;
    bool found = false;
    for (const Kind& k : KindNames())
      if (name == k.name || name + "s" == k.name || name + "es" == k.name) {
        r = r | k.kinds;
        found = true;
      }
    if (!found) {
      if (error) {
        *error = "unknown kind \"" + name + "\"; known:";
        for (const Kind& k : KindNames()) *error += std::string(" ") + k.name;
      }
      return std::nullopt;
    }
  }
  if (r.Empty()) {
    if (error) *error = "no kind named";
    return std::nullopt;
  }
  return r;
}

std::vector<std::string> KindWords() {
  std::vector<std::string> r;
  for (const Kind& k : KindNames()) r.push_back(k.name);
  return r;
}

std::optional<TIBSQLServerVersionType> ParseServerVersion(const std::string& text) {
  std::string t = upz::LowerCase(upz::Trim(text));
  if (upz::StartsWith(t, "fb")) t = t.substr(2);
  if (upz::StartsWith(t, "firebird")) t = upz::Trim(t.substr(8));
  for (const ServerVersionName& v : ServerVersionNames()) {
    // "2.5" is also "25"; "3.0" also "30" and "3".
    const std::string name = v.name, digits = name.substr(0, 1) + name.substr(2);
    if (t == name || t == digits || (name.ends_with(".0") && t == name.substr(0, 1)))
      return v.version;
  }
  return std::nullopt;
}

int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
        bool errIsTerminal) {
  Options o;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  CLI::App app{kDescription, "fbsync"};
  app.footer(kExamples);
  app.require_subcommand(1);
  app.fallthrough();  // the common options may follow the sub-command

  CLI::App* diff = app.add_subcommand("diff", "write the script that makes TARGET like MASTER");
  diff->add_option("MASTER", o.master, "the reference: a database, a .sql script or a dump folder")
      ->required();
  diff->add_option("TARGET", o.targets, "the database(s) to change")->required();

  CLI::App* apply = app.add_subcommand("apply", "compare and run the script on TARGET");
  apply->add_option("MASTER", o.master, "the reference: a database, a .sql script or a dump folder")
      ->required();
  apply->add_option("TARGET", o.targets, "the database(s) to change")->required();

  CLI::App* exec = app.add_subcommand("exec", "run a script file on TARGET");
  exec->add_option("TARGET", o.target, "the database to change")->required();
  exec->add_option("SCRIPT", o.script, "the script file")->required()->check(CLI::ExistingFile);

  CLI::App* dump =
      app.add_subcommand("dump", "write DATABASE's schema into DIR, one file per object");
  dump->add_option("DATABASE", o.master, "the database to dump")->required();
  dump->add_option("DIR", o.dumpDir, "the folder (new, empty, or an earlier dump)")->required();
  AddOptions(app, {{kDiff, diff}, {kApply, apply}, {kExec, exec}, {kDump, dump}}, o);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kOk;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return kOk;
  } catch (const CLI::ParseError& e) {
    err << "fbsync: " << e.what() << "\n"
        << "Run with --help for more information.\n";
    return kError;
  }

  // Engine messages nobody handles go to standard error, never to a dialog.
  SetShowEngineMessageHook(
      [&err](const std::string& s) { err << "fbsync: " << ShownLines(s) << "\n"; });
  int rc = kError;
  Outcome oc;
  // With --format json standard output holds the JSON document alone; the
  // text lines go to standard error.
  std::ostream& text = o.Json() ? err : out;
  Scrubber secrets;
  secrets.AddSecret(o.password);
  std::unique_ptr<BuiltMaster> built, builtBase;
  if (*diff || *apply) {
    // A worker of a run on several targets works on its one target.
    if (auto part = WorkerPartFromEnvironment(); part && part->Index < o.targets.size()) {
      EndWithParent();
      if (!o.backup.empty()) o.backup = CopyNameOfTarget(o.backup, part->Index, o.targets.size());
      o.targets = {o.targets[part->Index]};
      o.master = part->Master;
    }
    o.target = o.targets.front();
  }
  // Several targets: each worker writes its own outcome (and JSON document).
  bool manyTargets = false;
  try {
    // SIGINT and SIGTERM cancel the running statement, roll back, detach and
    // end the program by the signal (exit 130 / 143 to a shell).
    TFbInterruptGuard interrupts;
    std::string error;
    if ((*diff || *apply) && !TargetsNamedOnce(o.targets, &error)) {
      err << "fbsync: " << error << "\n";
      rc = kError;
    } else if ((*diff || *apply) && !BuildMaster(o, built, err)) {
      rc = kError;
    } else if (!o.prefer.empty() && o.base.empty()) {
      err << "fbsync: --prefer decides the conflicts of a three-way comparison; give --base\n";
      rc = kError;
    } else if ((*diff || *apply) && o.targets.size() > 1 && !o.output.empty()) {
      err << "fbsync: -o writes the script of one target; give one target, or none of -o\n";
      rc = kError;
    } else if (*apply && o.targets.size() > 1 && !o.backup.empty() && !o.dryRun &&
               !CheckCopyNamesOfTargets(o, err)) {
      rc = kError;
    } else if ((*diff || *apply) && o.targets.size() > 1) {
      manyTargets = true;
      rc = RunTargets(
          {arguments, o.master, o.targets, o.jobs, o.password, *diff ? "diff" : "apply", o.Json()},
          out, err);
    } else if (*dump) {
      oc.Command = "dump";
      rc = Dump(o, text, err, errIsTerminal);
    } else if ((*diff || *apply) && !o.base.empty() && !ThreeWayBase(o, builtBase, err)) {
      rc = kError;
    } else if (*diff) {
      oc.Command = "diff";
      rc = Diff(o, text, err, errIsTerminal, oc);
      if (rc == kOk && ThreeWayLeavesDifference(o, oc)) rc = kChanges;
    } else if (*apply) {
      oc.Command = "apply";
      rc = Apply(o, text, err, errIsTerminal, oc);
      if (rc == kOk && !o.dryRun && ThreeWayLeavesDifference(o, oc)) rc = kStillDiffers;
    } else if (*exec) {
      oc.Command = "exec";
      rc = Exec(o, text, err, errIsTerminal, oc);
    }
  } catch (const std::exception& e) {
    err << "fbsync: " << ShownLines(secrets(e.what())) << "\n";
    rc = kError;
  }
  if (o.Json() && !manyTargets) {
    oc.ExitCode = rc;
    out << OutcomeJson(oc, [&secrets](const std::string& t) { return secrets(t); });
  }
  SetShowEngineMessageHook(nullptr);
  if (!OutputWritten(out, err)) rc = kError;
  return rc;
}

void SetLeaveToProcessEnd(bool aLeave) {
  gLeaveToProcessEnd = aLeave;
}

}  // namespace fbsync
