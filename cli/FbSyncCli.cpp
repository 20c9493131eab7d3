#include "cli/FbSyncCli.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "engine/compare/dbcSyncPair.h"
#include "engine/extract/dbcCustomExtract.h"
#include "engine/model/dbcMsgMngr.h"
#include "platform/StrUtils.h"

namespace fbsync {

namespace {

const char* kDescription =
    "fbsync compares the metadata of two Firebird databases and writes, or runs, the DDL\n"
    "script that makes TARGET like MASTER (domains, tables, columns and every other kind\n"
    "the engine builds). Each statement of the script runs and commits by itself; a\n"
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
    "  fbsync exec zem.fdb sync.sql\n"
    "\nExit codes: diff 0 = nothing to change, 2 = changes, 1 = error;\n"
    "apply/exec 0 = every statement ran, 3 = some failed (count printed), 1 = error.\n";

struct Kind {
  const char* name;
  TCmpObjSetType kinds;
};

const std::vector<Kind>& KindNames() {
  static const std::vector<Kind> k = {
      {"domains", {coDomain}},
      {"tables", {coTable}},
      {"views", {coView}},
      {"procedures", {coProcedure}},
      {"triggers", {coTrigger}},
      {"indices", {coIndex}},
      {"generators", {coGenerator}},
      {"exceptions", {coException}},
      {"functions", {coFunction}},
      {"roles", {coRole}},
      {"grants", {coGrant, coRoleGrant, coUserGrant, coObjGrant}},
      {"keys", {coPrimaryKey, coForeignKey, coUnique, coCheck}},
      {"primary-keys", {coPrimaryKey}},
      {"foreign-keys", {coForeignKey}},
      {"uniques", {coUnique}},
      {"checks", {coCheck}},
      {"descriptions", {coDescription}},
      {"all", AllCmpObjs},
  };
  return k;
}

// Removes every secret from a text before it is printed: PASSWORD clauses and
// the passwords themselves.
class Scrubber {
 public:
  void AddSecret(const std::string& s) {
    if (!s.empty()) fSecrets.push_back(s);
  }
  std::string operator()(const std::string& text) const {
    return WithoutSecrets(WithoutPassword(text));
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

struct Options {
  std::string master, target, script, output;
  std::string user, password, role, charset = "UTF8";
  std::string objects, serverVersion;
  std::vector<std::string> include, exclude;
  bool dryRun = false, warnings = false, fullLog = false, positions = false;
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

class Session {
 public:
  Session(const Options& o, std::ostream& out, std::ostream& err, bool progress)
      : fO(o), fOut(out), fErr(err), fProgress(progress) {}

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
        fErr << "fbsync: --server-version: unknown version \"" << fO.serverVersion
             << "\" (use 2.0, 2.1, 2.5 or 3.0)\n";
        return false;
      }
      fVersion = v;
    }
    fPair = std::make_unique<TSyncPair>(*m, *t);
    fPair->Comparer.SetCompareObjects(kinds);
    // The name filter: the extraction framework's masks (PREFIX*, *SUFFIX),
    // and exact names besides.
    for (TSyncDatabase* d : {&fPair->Master, &fPair->Target})
      d->Extractor.SetOnAcceptObj(
          [this](TObject*, const std::string& name, TDbObject, bool& accept) {
            if (!accept) return;
            if (AnyMatches(fO.exclude, name)) accept = false;
            if (!fO.include.empty() && !AnyMatches(fO.include, name)) accept = false;
          });
    fPair->Comparer.SetShowFullLog(fO.fullLog);
    fPair->SQLExec.SetShowFullLog(fO.fullLog);
    if (fVersion) fPair->SetServerVersion(*fVersion);
    if (fO.positions)
      fPair->Comparer.IBServerOptions().IBCompareOptions().SetUpdateFieldPosition(true);
    fPair->SetHandlers([this](TObject*, const std::string& s) { Log(s); },
                       [this](TObject*, const std::string& s) { Error(s); });
    return true;
  }

  // Extracts and compares; false (reported) on an error.
  bool Compare() {
    if (!fPair->Extract()) {
      fErr << "fbsync: the databases could not be read\n";
      return false;
    }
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
  }

  // Runs the executor's list; prints each statement and each failure.
  int Execute() {
    TIBSQLExec& x = fPair->SQLExec;
    const int killAfter = StatementNumberFromEnv("FBSYNC_TEST_KILL_AFTER");
    const int stopAfter = StatementNumberFromEnv("FBSYNC_TEST_STOP_AFTER");
    int ran = 0;
    x.SetOnAfterStatementExecute([this, &x, killAfter, stopAfter, &ran](TObject*, int i) {
      const TStatement* st = x.GetStatement(i);
      // Statements that change the database by name; script-control ones
      // (SET NAMES, CONNECT, ...) only when they fail.
      const bool failed = !st->ErrMsg.empty();
      if (!IsUpdateStatType(st->Typ) && !failed) return;
      // A statement without an object name (REVOKE, EXECUTE PROCEDURE, ...)
      // is shown by its first line.
      std::string shown =
          IsUpdateStatType(st->Typ) && !st->ObjName.empty() ? st->Caption() : st->TrimmedText();
      if (size_t eol = shown.find_first_of("\r\n"); eol != std::string::npos) shown.resize(eol);
      fOut << fScrub(shown) << "\n";
      if (failed) fOut << "  FAILED: " << fScrub(st->ErrMsg) << "\n";
      // The interruption tests stop the run here, between two committed
      // statements, the way a power cut or a killed process would.
      ++ran;
      if (ran == killAfter || ran == stopAfter) fOut.flush();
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
      keeper.SetDBName(fPair->Target.Database.DBName());
      keeper.DBParams().Assign(&fPair->Target.Database.DBParams());
      keeper.Open();
      snapshot.SetDefaultDatabase(&keeper);
      snapshot.TRParams().Add("concurrency");
      snapshot.TRParams().Add("read");
      snapshot.StartTransaction();
    } catch (const std::exception&) {
    }
    fExecuting = true;
    bool ok = fPair->Execute();
    fExecuting = false;
    int failed = x.Errors();
    if (ok && failed == 0) return kOk;
    fOut << failed << " statement(s) failed\n";
    return kFailedStatements;
  }

  TSyncPair& Pair() { return *fPair; }
  const Scrubber& Scrub() const { return fScrub; }

 private:
  void Log(const std::string& s) {
    if (fO.fullLog || fProgress) fErr << fScrub(s) << "\n";
  }
  void Error(const std::string& s) {
    ++fErrors;
    // While executing, failures are printed with their statements.
    if (!fExecuting) fErr << "fbsync: " << fScrub(s) << "\n";
  }

  const Options& fO;
  std::ostream& fOut;
  std::ostream& fErr;
  bool fProgress;
  bool fKindsGiven = false;
  bool fExecuting = false;
  int fErrors = 0;
  std::optional<TIBSQLServerVersionType> fVersion;
  Scrubber fScrub;
  std::unique_ptr<TSyncPair> fPair;
};

int Diff(const Options& o, std::ostream& out, std::ostream& err, bool progress) {
  Session s(o, out, err, progress);
  if (!s.Make(o.master, o.target) || !s.Compare()) return kError;
  if (o.output.empty()) {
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
  return s.Pair().HasChanges() ? kChanges : kOk;
}

int Apply(const Options& o, std::ostream& out, std::ostream& err, bool progress) {
  Session s(o, out, err, progress);
  if (!s.Make(o.master, o.target) || !s.Compare()) return kError;
  if (o.dryRun) {
    s.PrintScript(out);
    return kOk;
  }
  if (!s.Pair().HasChanges()) {
    out << "Nothing to change.\n";
    return kOk;
  }
  return s.Execute();
}

int Exec(const Options& o, std::ostream& out, std::ostream& err, bool progress) {
  Session s(o, out, err, progress);
  // The master is not read: the target stands in for it.
  if (!s.Make(o.target, o.target)) return kError;
  TIBSQLExec& x = s.Pair().SQLExec;
  x.SetConnectionOptions(s.Pair().Target.Connection.ConnectionOptions());
  x.LoadFromFile(o.script);
  if (x.StatementsCount() == 0) {
    err << "fbsync: no statement loaded from " << o.script << "\n";
    return kError;
  }
  if (o.dryRun) {
    s.PrintScript(out);
    return kOk;
  }
  return s.Execute();
}

}  // namespace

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

std::optional<TIBSQLServerVersionType> ParseServerVersion(const std::string& text) {
  std::string t = upz::LowerCase(upz::Trim(text));
  if (upz::StartsWith(t, "fb")) t = t.substr(2);
  if (upz::StartsWith(t, "firebird")) t = upz::Trim(t.substr(8));
  if (t == "1.5" || t == "15") return st_FireBird_15;
  if (t == "2.0" || t == "2" || t == "20") return st_Firebird_20;
  if (t == "2.1" || t == "21") return st_Firebird_21;
  if (t == "2.5" || t == "25") return st_Firebird_25;
  if (t == "3.0" || t == "3" || t == "30" || t == "4.0" || t == "4" || t == "5.0" || t == "5")
    return st_Firebird_30;
  return std::nullopt;
}

int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
        bool errIsTerminal) {
  Options o;
  CLI::App app{kDescription, "fbsync"};
  app.footer(kExamples);
  app.require_subcommand(1);
  app.fallthrough();  // the common options may follow the sub-command

  app.add_option("--user,-u", o.user, "user name (else ISC_USER, else SYSDBA)");
  app.add_option("--password,-p", o.password, "password (else ISC_PASSWORD); never printed");
  app.add_option("--role", o.role, "SQL role");
  app.add_option("--charset", o.charset, "connection character set")->capture_default_str();
  app.add_option("--objects", o.objects,
                 "kinds to compare, comma-separated: domains, tables, views, procedures, "
                 "triggers, indices, generators, exceptions, functions, roles, grants, keys "
                 "(or primary-keys, foreign-keys, uniques, checks), descriptions, all "
                 "(default: all, descriptions where the target takes COMMENT ON)");
  app.add_option("--include", o.include,
                 "name masks of objects to take (NAME, PREFIX*, *SUFFIX); repeatable");
  app.add_option("--exclude", o.exclude, "name masks of objects to leave out; repeatable");
  app.add_flag("--warnings", o.warnings, "print the risky conversions after the script");
  app.add_flag("--full-log", o.fullLog, "print the detailed log to standard error");
  app.add_flag("--positions", o.positions,
               "also move columns to their positions in MASTER (ALTER COLUMN ... POSITION)");
  app.add_option("--server-version", o.serverVersion,
                 "server version the script is written for: 2.0, 2.1, 2.5, 3.0 "
                 "(default: the target's own)");

  CLI::App* diff = app.add_subcommand("diff", "write the script that makes TARGET like MASTER");
  diff->add_option("MASTER", o.master, "the reference database")->required();
  diff->add_option("TARGET", o.target, "the database to change")->required();
  diff->add_option("-o,--output", o.output, "write the script to FILE instead of standard output");

  CLI::App* apply = app.add_subcommand("apply", "compare and run the script on TARGET");
  apply->add_option("MASTER", o.master, "the reference database")->required();
  apply->add_option("TARGET", o.target, "the database to change")->required();
  apply->add_flag("--dry-run", o.dryRun, "print the script and change nothing");

  CLI::App* exec = app.add_subcommand("exec", "run a script file on TARGET");
  exec->add_option("TARGET", o.target, "the database to change")->required();
  exec->add_option("SCRIPT", o.script, "the script file")->required()->check(CLI::ExistingFile);
  exec->add_flag("--dry-run", o.dryRun, "print the loaded script and change nothing");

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
  SetShowEngineMessageHook([&err](const std::string& s) { err << "fbsync: " << s << "\n"; });
  int rc = kError;
  try {
    if (*diff)
      rc = Diff(o, out, err, errIsTerminal);
    else if (*apply)
      rc = Apply(o, out, err, errIsTerminal);
    else if (*exec)
      rc = Exec(o, out, err, errIsTerminal);
  } catch (const std::exception& e) {
    Scrubber s;
    s.AddSecret(o.password);
    err << "fbsync: " << s(e.what()) << "\n";
    rc = kError;
  }
  SetShowEngineMessageHook(nullptr);
  return rc;
}

}  // namespace fbsync
