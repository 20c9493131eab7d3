// Synchronisation cases as data. Every folder tests/cases/<kind>/<case>/ holds
//   master.sql    DDL (and rows) of the reference database
//   target.sql    DDL and rows of the database to change
//   expected.sql  optional: the script after its header, as written for the
//                 target (expected-fb3.sql, when present, wins for a Firebird 3
//                 or later target; with both, expected.sql is also checked
//                 against the script written for a 2.5 server)
//   check.sql     optional: SELECT statements, one per line, whose rows must be
//                 the same before and after the script ran (default: every
//                 column that both databases' tables share)
//   positions     optional, empty: columns are also moved to the master's
//                 positions, as fbsync does by default
//   no-data-loss  optional, empty: compared without --allow-data-loss, as
//                 fbsync compares by default: a table or column that holds
//                 rows is kept (and named in refused.txt)
//   descriptions  optional, empty: comments are compared too, as fbsync does
//                 by default
//   charsets      optional, empty: character sets and collations of the
//                 database and of columns are compared, as fbsync does by
//                 default
//   failing.sql   optional: the statements (one per line, as written) that
//                 must fail on the target, for example a key that its rows
//                 violate; the second comparison then writes exactly those
//   refused.txt   optional: the differences the comparison leaves in place, one
//                 "OBJECT: reason" a line (a key its rows would refuse, say);
//                 the second comparison lists them again
//   refused-25.txt optional: the same for the script written for a 2.5 server
//                 (checked with expected.sql beside expected-fb3.sql)
//   after.sql     optional: statements run on the target after its script, all
//                 of which must succeed (a new row takes no stored row's key)
//   isqlx         optional, empty: compared as fbsync compares by default
//                 (positions, character sets, comments, sequences' start values),
//                 and after the script
//                 "isql-fb -x" of the target and of the master agree, in both
//                 directions (the reverse one unless its comparison refuses a
//                 difference): their statements as a multiset, with what may
//                 rightly differ left out (see IsqlxStatements)
//   expected-fb5.sql optional: the script as written for a Firebird 5.0
//                 target, where it rightly differs from the 3.0 one (it wins
//                 over expected-fb3.sql and expected.sql in the 5.0 run)
//   no-fb5        optional: why the case cannot run on Firebird 5.0 yet; the
//                 5.0 run skips it with that text
//   no-dump-read  optional: why the target's dump cannot be read back as a
//                 master (otherwise, on the embedded engine, the synchronised
//                 target's dump is built as a master and leaves nothing to
//                 change: tests/cases/DumpReadsBack.cpp)
//   on-fb3-server optional, empty: the case also runs with both databases on
//                 the private 3.0 server (suite Firebird3Server, fixture
//                 fbserver), where the catalogue's texts come packed over the
//                 network, and its dump is read back there too: for the
//                 folders of texts beyond the database's set (a few: each
//                 costs about three times its embedded run)
// Routines and triggers of the UDR engine in these scripts use the tests' own
// module upz_udr (tests/support/udr), which the embedded engine of the tests
// loads (tests/fbroot.cmake).
// Every case runs twice: with both databases made by the embedded 3.0 engine
// (suite Folders), and with both on the private Firebird 5.0 server (suite
// Firebird5, fixture fb5server; "isql -x" there is that of the 5.0 build). A
// case whose scripts use the UDR module is skipped on 5.0: that server does
// not load the tests' module. A folder with an empty file needs-fb4 or
// needs-fb5 holds what only that server (or a later one) has, and runs only
// on 5.0; one marked needs-fb4 (and not needs-fb5) also runs on the private
// Firebird 4.0 server (suite Firebird4, fixture fb4server, "isql -x" of the
// 4.0 build). The other folders hold nothing of 4.0 that 5.0 does not
// check, and a case costs about 3.5 s on that server, so they do not run
// there. The folders marked on-fb3-server run a third time, over the private
// Firebird 3.0 server (suite Firebird3Server, fixture fbserver).
// For each case the runner builds both databases, extracts and compares them,
// checks the script against the expected text, runs it on the target, and
// checks that no statement failed, that a second comparison finds nothing to
// change, and that the rows are unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cases/DumpReadsBack.h"
#include "cli/FbSyncOptions.h"
#include "engine/compare/dbcCatalogue.h"
#include "engine/compare/dbcSyncPair.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"
#include "support/fbtest.h"

namespace fs = std::filesystem;

namespace {

struct Case {
  std::string kind, name;
  fs::path dir;
  int server = 3;       // 3: embedded 3.0 engine; 4, 5: the private 4.0 or 5.0 server
  bool remote = false;  // with server 3: the private 3.0 server instead
};

// The folders of one suite: the embedded 3.0 engine's or a server's (remote:
// the private 3.0 server's, which runs only the folders marked on-fb3-server).
std::vector<Case> FindCases(int server, bool remote = false) {
  std::vector<Case> r;
  const char* src = std::getenv("UPZ_SOURCE_DIR");
  fs::path root = fs::path(src ? src : ".") / "tests" / "cases";
  if (!fs::is_directory(root)) return r;
  for (const auto& k : fs::directory_iterator(root)) {
    if (!k.is_directory()) continue;
    for (const auto& c : fs::directory_iterator(k.path()))
      // A folder with a base.sql is a three-way case (tests/cli/ThreeWayCases_test.cpp);
      // one marked needs-fb4 or needs-fb5 runs only on that server or a later one;
      // the 4.0 server runs only those marked needs-fb4.
      if (fs::exists(c.path() / "master.sql") && !fs::exists(c.path() / "base.sql") &&
          !(server < 4 && fs::exists(c.path() / "needs-fb4")) &&
          !(server < 5 && fs::exists(c.path() / "needs-fb5")) &&
          !(server == 4 && !fs::exists(c.path() / "needs-fb4")) &&
          !(remote && !fs::exists(c.path() / "on-fb3-server")))
        r.push_back(
            {k.path().filename().string(), c.path().filename().string(), c.path(), server, remote});
  }
  std::sort(r.begin(), r.end(), [](const Case& a, const Case& b) { return a.dir < b.dir; });
  return r;
}

// The cases of one suite that this process runs. ctest runs the program as
// several shards (tests/CMakeLists.txt: UPZ_CASE_TOTAL_SHARDS,
// UPZ_CASE_SHARD_INDEX) split by case folder rather than by test, so that the
// tests of one folder share a process and with it the databases built from
// the folder's scripts (CaseDb::Build). The folders of every suite are dealt
// out in turn over the shards, each suite starting where the one before ended.
std::vector<Case> ShardCases(int server, bool remote = false) {
  static const std::vector<std::pair<int, bool>> kSuites = {
      {3, false}, {3, true}, {4, false}, {5, false}};
  const char* total = std::getenv("UPZ_CASE_TOTAL_SHARDS");
  const char* index = std::getenv("UPZ_CASE_SHARD_INDEX");
  const int shards = total ? std::max(1, std::atoi(total)) : 1;
  const int shard = index ? std::atoi(index) : 0;
  size_t dealt = 0;
  for (const auto& [s, r] : kSuites) {
    const std::vector<Case> all = FindCases(s, r);
    if (s == server && r == remote) {
      std::vector<Case> mine;
      for (size_t i = 0; i < all.size(); ++i)
        if (static_cast<int>((dealt + i) % shards) == shard) mine.push_back(all[i]);
      return mine;
    }
    dealt += all.size();
  }
  return {};
}

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<std::string> SplitLines(const std::string& text);

// Lines without trailing blanks, and without the empty lines at the end. A
// line that holds line breaks (a body stored with LF in a script of CR LF
// lines) counts as its lines.
std::vector<std::string> Normalised(const std::vector<std::string>& lines) {
  std::vector<std::string> r;
  for (const std::string& l : lines)
    for (const std::string& part :
         l.find('\n') == std::string::npos ? std::vector<std::string>{l} : SplitLines(l))
      r.push_back(upz::TrimRight(part));
  while (!r.empty() && r.back().empty()) r.pop_back();
  return r;
}

std::vector<std::string> SplitLines(const std::string& text) {
  TStringList l;
  l.SetText(text);
  return l.Lines();
}

// A line diff (longest common subsequence): "  " kept, "- " expected only,
// "+ " written only.
std::string Diff(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  const size_t n = want.size(), m = got.size();
  std::vector<std::vector<int>> l(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      l[i][j] = want[i] == got[j] ? l[i + 1][j + 1] + 1 : std::max(l[i + 1][j], l[i][j + 1]);
  std::string r;
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && want[i] == got[j]) {
      r += "  " + want[i++] + "\n";
      ++j;
    } else if (j < m && (i == n || l[i][j + 1] >= l[i + 1][j])) {
      r += "+ " + got[j++] + "\n";
    } else {
      r += "- " + want[i++] + "\n";
    }
  }
  return r;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string r;
  for (const std::string& l : lines) r += l + "\n";
  return r;
}

// One database of a case: a local file of the embedded engine, or a database
// on the private 4.0 or 5.0 server (dropped at the end).
class CaseDb {
 public:
  CaseDb(const fbtest::ServerInfo* server, const std::string& file) {
    if (server) {
      fServer = *server;
      fRemote = std::make_unique<fbtest::ServerDatabase>(*server, "UTF8", 3);
    } else {
      fLocal = std::make_unique<fbtest::TempDatabase>("UTF8", 3, file);
    }
  }
  const std::string& name() const { return fRemote ? fRemote->name() : fLocal->path(); }
  const std::string& password() const { return fServer.password; }
  bool RunScript(const std::string& sql) const {
    return fRemote ? fRemote->RunScript(sql) : fLocal->RunScript(sql);
  }
  // The case's master.sql or target.sql on the fresh database: isql-fb runs
  // it once per process and engine, every later database of it is a copy.
  bool Build(const std::string& sql) {
    return fRemote ? fRemote->BuildFromScript(sql) : fLocal->BuildFromScript(sql);
  }
  TSyncLogin Login() const {
    TSyncLogin l;
    l.DatabaseName = name();
    l.User = "SYSDBA";
    l.Password = fServer.password;
    return l;
  }
  // "isql -x" of the engine the database lives on.
  fbtest::IsqlResult Isqlx() const {
    if (!fRemote)
      return fbtest::RunFirebirdTool(
          {"isql-fb", "-nodbtriggers", "-x", "-ch", "UTF8", fLocal->path()});
    if (fServer.root.empty())  // the private 3.0 server: the system's isql
      return fbtest::RunFirebirdTool({"isql-fb", "-nodbtriggers", "-x", "-ch", "UTF8", name()},
                                     fServer.user, fServer.password);
    // The server's build's own isql, with its own root (plugins, messages).
    fbtest::ScopedEnv root("FIREBIRD", fServer.root);
    return fbtest::RunFirebirdTool(
        {fServer.root + "/bin/isql", "-nodbtriggers", "-x", "-ch", "UTF8", name()}, fServer.user,
        fServer.password);
  }

 private:
  fbtest::ServerInfo fServer;
  std::unique_ptr<fbtest::TempDatabase> fLocal;
  std::unique_ptr<fbtest::ServerDatabase> fRemote;
};

// The pair for one case, with every error text collected.
struct CaseRun {
  // With aDefaults, fbsync's own defaults whatever the folder asks.
  explicit CaseRun(const CaseDb& master, const CaseDb& target, const fs::path& caseDir = {},
                   bool aDefaults = false)
      : pair(master.Login(), target.Login()) {
    pair.SetHandlers(nullptr, [this](TObject*, const std::string& s) { errors.push_back(s); });
    const bool isqlx = aDefaults || (!caseDir.empty() && fs::exists(caseDir / "isqlx"));
    if (isqlx || (!caseDir.empty() && fs::exists(caseDir / "positions")))
      pair.Comparer.IBServerOptions().IBCompareOptions().SetUpdateFieldPosition(true);
    if (isqlx || (!caseDir.empty() && fs::exists(caseDir / "charsets"))) {
      pair.Comparer.IBServerOptions().IBCompareOptions().SetDbCharsetCompare(true);
      pair.Comparer.IBServerOptions().IBCompareOptions().SetFldCharsetCompare(true);
    }
    if (isqlx || (!caseDir.empty() && fs::exists(caseDir / "descriptions")))
      pair.Comparer.SetCompareObjects(AllCmpObjs);
    if (isqlx) pair.Comparer.IBServerOptions().IBCompareOptions().SetSequenceStartCompare(true);
    // What the master lacks goes with its rows, as in the update run, unless
    // the case says otherwise.
    pair.Comparer.SetAllowDataLoss(caseDir.empty() || !fs::exists(caseDir / "no-data-loss"));
    pair.Comparer.SetKeptForRowsHint(fbsync::kKeptForRowsHint);
  }
  // Lets go of both databases, so that another process (isql-fb) can open them.
  void Detach() {
    for (TSyncDatabase* d : {&pair.Master, &pair.Target}) {
      try {
        d->Connection.SetConnected(false);
      } catch (const std::exception&) {
      }
      d->Database.Abandon();
    }
  }
  TSyncPair pair;
  std::vector<std::string> errors;
};

// "isql-fb -x" of a database as statements, each with its lines trimmed on
// the right, in the order written. Left out, as what may rightly differ
// between two databases of one structure: the tool's own statements (SET
// SQL DIALECT, SET TERM, SET AUTODDL, COMMIT WORK), the comments between
// statements, and a generator's current value. The comment that names the
// database file is kept without the file's name (the page size and default
// character set stay). System names of unnamed constraints and indices
// (INTEG_12, RDB$PRIMARY3, RDB$FOREIGN7, RDB$25) are written with "n" for
// their number. A carriage return (a source stored with CR LF) is kept, as
// "<CR>".
std::vector<std::string> IsqlxStatements(const std::string& out) {
  static const std::regex kFile(R"(^CREATE DATABASE '(?:[^']|'')*')", std::regex::icase);
  static const std::regex kSystemName(R"(\b(INTEG_|RDB\$[A-Z]*)[0-9]+\b)");
  std::vector<std::string> r;
  auto keep = [&r](std::string st) {
    st = upz::Trim(st);
    if (st.empty()) return;
    std::string u = upz::UpperCase(st.substr(0, std::min<size_t>(st.size(), 32)));
    if (u.starts_with("SET ") || u.starts_with("COMMIT") || u.starts_with("ALTER SEQUENCE "))
      return;
    for (size_t cr = st.find('\r'); cr != std::string::npos; cr = st.find('\r', cr))
      st.replace(cr, 1, "<CR>");
    std::string lines;
    for (const std::string& l : SplitLines(st))
      lines += (lines.empty() ? "" : "\n") + upz::TrimRight(l);
    r.push_back(std::regex_replace(lines, kSystemName, "$1n"));
  };
  std::string term = ";", cur;
  size_t i = 0;
  const size_t n = out.size();
  while (i < n) {
    const bool start = upz::Trim(cur).empty();
    if (out.compare(i, 2, "/*") == 0) {
      size_t e = out.find("*/", i + 2);
      e = e == std::string::npos ? n : e + 2;
      if (start) {
        // Between statements: only the database's own line is kept.
        std::string c = upz::Trim(out.substr(i + 2, e - i - 4));
        if (c.ends_with(";")) c.pop_back();
        if (upz::UpperCase(c).starts_with("CREATE DATABASE"))
          r.push_back(std::regex_replace(c, kFile, "CREATE DATABASE '<file>'"));
        cur.clear();
      } else {
        cur.append(out, i, e - i);
      }
      i = e;
    } else if (out.compare(i, 2, "--") == 0) {
      size_t e = out.find('\n', i);
      e = e == std::string::npos ? n : e;
      cur.append(out, i, e - i);
      i = e;
    } else if (out[i] == '\'' || out[i] == '"') {
      size_t e = out.find(out[i], i + 1);
      e = e == std::string::npos ? n : e + 1;
      cur.append(out, i, e - i);
      i = e;
    } else if (out.compare(i, term.size(), term) == 0) {
      std::string st = upz::Trim(cur);
      cur.clear();
      i += term.size();
      if (upz::UpperCase(st).starts_with("SET TERM")) {
        std::string t = upz::Trim(st.substr(8));
        if (!t.empty()) term = t;
        continue;
      }
      keep(st);
    } else {
      cur += out[i++];
    }
  }
  keep(cur);
  return r;
}

// "isql-fb -x" of a local database as IsqlxStatements, sorted; a test failure
// when isql fails. Database triggers are skipped: an ON CONNECT trigger that
// raises would otherwise keep isql out.
std::vector<std::string> IsqlxOf(const CaseDb& db) {
  const fbtest::IsqlResult x = db.Isqlx();
  EXPECT_EQ(x.exitCode, 0) << "isql -x " << db.name() << ":\n" << x.output;
  std::vector<std::string> r = IsqlxStatements(x.output);
  std::sort(r.begin(), r.end());
  return r;
}

// What the agreement check leaves out, and what it keeps: a check's text as
// stored, a procedure's body with its own terminators, a default's case.
TEST(IsqlxStatements, LeavesOutOnlyWhatMayRightlyDiffer) {
  const std::string out =
      "\nSET SQL DIALECT 3; \n\n/* CREATE DATABASE '/tmp/a b.fdb' PAGE_SIZE 8192 DEFAULT "
      "CHARACTER SET UTF8; */\n\n/* Table: T, Owner: SYSDBA */\nCREATE TABLE T (A INTEGER "
      "DeFaUlT 1,\n        B VARCHAR(5) default ';' );\nCOMMIT WORK;\nSET TERM ^ ;\n"
      "CREATE PROCEDURE P\nAS \nbegin /* ; */ exit; end ^\n\nSET TERM ; ^\n"
      "ALTER TABLE T ADD CONSTRAINT INTEG_12\n        check (a > 0);\n"
      "ALTER TABLE T ADD PRIMARY KEY (A) USING INDEX RDB$PRIMARY3;\n"
      "ALTER SEQUENCE G RESTART WITH 5;\n"
      "ALTER TABLE T ALTER C TYPE INTEGER COMPUTED BY (a\r\n+ 1);\n";
  const std::vector<std::string> want = {
      "CREATE DATABASE '<file>' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8",
      "CREATE TABLE T (A INTEGER DeFaUlT 1,\n        B VARCHAR(5) default ';' )",
      "CREATE PROCEDURE P\nAS\nbegin /* ; */ exit; end",
      "ALTER TABLE T ADD CONSTRAINT INTEG_n\n        check (a > 0)",
      "ALTER TABLE T ADD PRIMARY KEY (A) USING INDEX RDB$PRIMARYn",
      "ALTER TABLE T ALTER C TYPE INTEGER COMPUTED BY (a<CR>\n+ 1)"};
  EXPECT_EQ(IsqlxStatements(out), want);
}

// After the script, "isql-fb -x" of the target holds what that of the master
// holds.
void ExpectIsqlxAgrees(CaseRun& first, CaseRun& second, const CaseDb& master,
                       const CaseDb& target) {
  first.Detach();
  second.Detach();
  const std::vector<std::string> want = IsqlxOf(master), got = IsqlxOf(target);
  std::string differ;
  std::vector<std::string> only;
  std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(only));
  for (const std::string& st : only) differ += "- " + st + "\n";
  only.clear();
  std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(only));
  for (const std::string& st : only) differ += "+ " + st + "\n";
  EXPECT_TRUE(differ.empty()) << "isql-fb -x (- master only, + target only):\n" << differ;
}

// The catalogue check of a run's two databases, with the rules of its
// comparison.
TCatalogueCheck CatalogueOf(CaseRun& run) {
  return CheckCatalogues(run.pair.Master.Database, run.pair.Target.Database,
                         CatalogueRulesOf(run.pair.Comparer));
}

// When a comparison finds nothing left to change, the catalogues agree.
void ExpectCatalogueMatches(CaseRun& run) {
  const TCatalogueCheck c = CatalogueOf(run);
  std::string differ;
  for (const std::string& s : c.Differs) differ += "  still differs: " + s + "\n";
  EXPECT_TRUE(c.Matches()) << "nothing left to change, but the catalogues differ:\n" << differ;
}

// The default row checks: every table of the target that the master also
// has, with the columns both have (computed ones and blobs left out).
std::vector<std::string> DefaultChecks(TSyncPair& p) {
  std::vector<std::string> r;
  for (TTblData* t : p.Target.Structure.Objs()->Tbl) {
    auto* m = dynamic_cast<TTblData*>(t->RefObj());
    if (!m) continue;
    std::string cols;
    for (TFldData* f : t->Flds) {
      if (f->Computed() || !f->RefObj()) continue;
      cols += (cols.empty() ? "" : ", ") + f->ObjFullName();
    }
    if (cols.empty()) continue;
    r.push_back("SELECT " + cols + " FROM " + t->ObjFullName() + " ORDER BY " + cols + ";");
  }
  return r;
}

// A value as SQL compares it: CHAR padding and the trailing zeros of a
// decimal fraction do not count (a widened CHAR or a larger scale keeps the
// value).
std::string Value(std::string v) {
  v = upz::TrimRight(v);
  static const std::regex kDecimal(R"(^-?[0-9]+\.[0-9]+$)");
  if (std::regex_match(v, kDecimal)) {
    while (v.back() == '0') v.pop_back();
    if (v.back() == '.') v.pop_back();
  }
  return v;
}

// The rows of the checks, one text per row with the values separated by "|"
// and NULL written as <null>, read through the access layer.
std::string Rows(const CaseDb& db, const std::vector<std::string>& checks) {
  std::string r;
  TFbDatabase cn;
  cn.SetDBName(db.name());
  cn.SetDBParam("user_name", "SYSDBA");
  if (!db.password().empty()) cn.SetDBParam("password", db.password());
  cn.SetDBParam("lc_ctype", "UTF8");
  cn.SetDBParam("no_db_triggers", "1");  // an ON CONNECT trigger may refuse us
  cn.Open();
  TFbTransaction tr;
  tr.SetDefaultDatabase(&cn);
  for (std::string sql : checks) {
    sql = upz::Trim(sql);
    if (sql.empty()) continue;
    if (sql.back() == ';') sql.pop_back();
    r += sql + "\n";
    TFbDataSet q;
    q.SetDatabase(&cn);
    q.SetTransaction(&tr);
    q.SetSQLText(sql);
    q.Open();
    for (; !q.Eof(); q.Next()) {
      for (int i = 0; i < q.FieldCount(); ++i)
        r += (i ? "|" : "") + (q.Fields(i).IsNull() ? "<null>" : Value(q.Fields(i).AsString()));
      r += "\n";
    }
    q.Close();
  }
  cn.Close();
  return r;
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.kind << "/" << c.name;
  if (c.server != 3 || c.remote) *os << " on the Firebird " << c.server << ".0 server";
}

// The text of a statement on one line (its lines joined by blanks).
std::string OneLine(const TStatement& st) {
  std::string r;
  for (const std::string& l : SplitLines(st.TrimmedText())) r += (r.empty() ? "" : " ") + l;
  return r;
}

// The statements that failed when the script ran.
std::vector<std::string> FailedStatements(TSyncPair& p) {
  std::vector<std::string> r;
  for (int i = 0; i < p.SQLExec.StatementsCount(); ++i)
    if (!p.SQLExec.GetStatement(i)->ErrMsg.empty())
      r.push_back(OneLine(*p.SQLExec.GetStatement(i)));
  return r;
}

// The statements of a script that change the database.
std::vector<std::string> ChangingStatements(TSyncPair& p) {
  std::vector<std::string> r;
  for (int i = 0; i < p.SQLExec.StatementsCount(); ++i) {
    const TStatement* st = p.SQLExec.GetStatement(i);
    switch (st->Typ) {
      case stStatement:
      case stProcedure:
      case stTrigger:
      case stDescription:
      case stInsert:
      case stUpdate:
      case stDelete:
        r.push_back(OneLine(*st));
        break;
      default:
        break;
    }
  }
  return r;
}

// The comparison's refusals as "OBJECT: reason" lines.
std::vector<std::string> Refusals(const TSyncPair& p) {
  std::vector<std::string> r;
  for (const TScriptRefusal& f : p.Comparer.Refusals()) r.push_back(f.Object + ": " + f.Reason);
  return r;
}

// The databases of one case on the engine it runs on; the 5.0 run skips (or,
// with CI=true, fails) without its server, and skips the cases that need the
// tests' UDR module.
class Cases : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const Case& c = GetParam();
    if (c.server == 3 && c.remote) {
      fServer = fbtest::PrivateServer();
      if (!fServer) {
        if (fbtest::CiRun()) FAIL() << fbtest::NoServerHint();
        GTEST_SKIP() << fbtest::NoServerHint();
      }
      return;
    }
    if (c.server == 3) return;
    UPZ_REQUIRE_VERSION_SERVER(srv, c.server);
    if (fs::exists(c.dir / "no-fb5")) GTEST_SKIP() << ReadFile(c.dir / "no-fb5");
    for (const char* f : {"master.sql", "target.sql"})
      if (ReadFile(c.dir / f).find("upz_udr") != std::string::npos)
        GTEST_SKIP() << f << " uses the tests' UDR module, which the private " << c.server
                     << ".0 server does not load";
    fServer = srv;
  }
  // A fresh database of the case (file: its name when local).
  std::unique_ptr<CaseDb> Db(const std::string& file) const {
    return std::make_unique<CaseDb>(fServer ? &*fServer : nullptr, file);
  }
  std::optional<fbtest::ServerInfo> fServer;
};

TEST_P(Cases, ScriptConvergesAndLeavesRowsAlone) {
  const Case& c = GetParam();
  SCOPED_TRACE("case " + c.kind + "/" + c.name);
  const auto masterDb = Db("master.fdb"), targetDb = Db("target.fdb");
  const CaseDb &master = *masterDb, &target = *targetDb;
  ASSERT_TRUE(masterDb->Build(ReadFile(c.dir / "master.sql"))) << "master.sql";
  ASSERT_TRUE(targetDb->Build(ReadFile(c.dir / "target.sql"))) << "target.sql";

  CaseRun first(master, target, c.dir);
  ASSERT_TRUE(first.pair.Extract()) << Joined(first.errors);
  std::vector<std::string> checks = fs::exists(c.dir / "check.sql")
                                        ? SplitLines(ReadFile(c.dir / "check.sql"))
                                        : DefaultChecks(first.pair);
  std::string rowsBefore = Rows(target, checks);

  first.pair.Compare();
  ASSERT_TRUE(first.errors.empty()) << Joined(first.errors);
  std::vector<std::string> script =
      Normalised(first.pair.ScriptLines(TSyncPair::TScriptPart::Body));
  const bool fb3 =
      first.pair.Target.Structure.Objs()->IBServerOptions().IBDatabaseOptions().ODSMajorVersion >=
      12;
  fs::path expected = c.dir / "expected.sql";
  if (fb3 && fs::exists(c.dir / "expected-fb3.sql")) expected = c.dir / "expected-fb3.sql";
  if (c.server == 5 && fs::exists(c.dir / "expected-fb5.sql"))
    expected = c.dir / "expected-fb5.sql";
  if (fs::exists(expected)) {
    std::vector<std::string> want = Normalised(SplitLines(ReadFile(expected)));
    EXPECT_EQ(script, want) << expected.filename().string() << " (- expected, + written):\n"
                            << Diff(want, script);
  }

  // A case with texts for both servers also checks the 2.5 script, written
  // for that version whatever the target is (once: in the 3.0 run).
  if (fb3 && c.server == 3 && fs::exists(c.dir / "expected-fb3.sql") &&
      fs::exists(c.dir / "expected.sql")) {
    CaseRun for25(master, target, c.dir);
    for25.pair.SetServerVersion(st_Firebird_25);
    ASSERT_TRUE(for25.pair.Extract()) << Joined(for25.errors);
    for25.pair.Compare();
    std::vector<std::string> want = Normalised(SplitLines(ReadFile(c.dir / "expected.sql")));
    std::vector<std::string> got = Normalised(for25.pair.ScriptLines(TSyncPair::TScriptPart::Body));
    EXPECT_EQ(got, want) << "expected.sql (- expected, + written for 2.5):\n" << Diff(want, got);
    if (fs::exists(c.dir / "refused-25.txt")) {
      EXPECT_EQ(Refusals(for25.pair), Normalised(SplitLines(ReadFile(c.dir / "refused-25.txt"))))
          << "refused-25.txt";
    }
  }

  // refused.txt: the differences the comparison must leave in place, one
  // "OBJECT: reason" a line; the second comparison finds them again.
  const std::vector<std::string> mustRefuse =
      fs::exists(c.dir / "refused.txt") ? Normalised(SplitLines(ReadFile(c.dir / "refused.txt")))
                                        : std::vector<std::string>{};
  if (!mustRefuse.empty()) {
    EXPECT_EQ(Refusals(first.pair), mustRefuse) << "refused.txt";
  }

  const std::vector<std::string> mustFail =
      fs::exists(c.dir / "failing.sql") ? Normalised(SplitLines(ReadFile(c.dir / "failing.sql")))
                                        : std::vector<std::string>{};
  bool ran = first.pair.Execute();
  if (mustFail.empty()) {
    EXPECT_TRUE(ran && first.errors.empty()) << "statements failed:\n"
                                             << Joined(first.errors) << "script:\n"
                                             << Joined(script);
  } else {
    EXPECT_EQ(FailedStatements(first.pair), mustFail) << Joined(first.errors);
    EXPECT_EQ(first.errors.size(), mustFail.size()) << Joined(first.errors);
  }

  CaseRun second(master, target, c.dir);
  ASSERT_TRUE(second.pair.Extract()) << Joined(second.errors);
  second.pair.Compare();
  if (mustFail.empty())
    EXPECT_FALSE(second.pair.HasChanges())
        << "a second comparison still finds changes:\n"
        << Joined(Normalised(second.pair.ScriptLines(TSyncPair::TScriptPart::Body)));
  else
    EXPECT_EQ(ChangingStatements(second.pair), mustFail) << "the second comparison";

  if (!mustRefuse.empty()) {
    EXPECT_EQ(Refusals(second.pair), mustRefuse) << "the second comparison";
  }
  if (mustFail.empty() && Refusals(second.pair).empty() && !second.pair.HasChanges())
    ExpectCatalogueMatches(second);

  EXPECT_EQ(Rows(target, checks), rowsBefore) << "rows changed";
  if (fs::exists(c.dir / "after.sql")) {
    EXPECT_TRUE(target.RunScript(ReadFile(c.dir / "after.sql"))) << "after.sql";
  }

  // fbsync reads back as a master what fbsync dump writes of the target (on
  // Firebird 3.0, embedded or over the server, where the texts are read
  // packed: the dump and the build are the same on a 4.0/5.0 server). A
  // folder's file no-dump-read says why its dump cannot be a master.
  if (c.server == 3 && !fs::exists(c.dir / "no-dump-read"))
    casedump::ExpectDumpReadsBack(target.Login());

  if (fs::exists(c.dir / "isqlx")) ExpectIsqlxAgrees(first, second, master, target);
}

// The other direction: the target's schema becomes the wanted one and the
// master's the database to change (without the target's rows). It must apply
// without a failed statement and leave nothing to change. A case whose
// reverse cannot converge says why in a file "no-reverse".
TEST_P(Cases, ReversedConverges) {
  const Case& c = GetParam();
  SCOPED_TRACE("case " + c.kind + "/" + c.name + " reversed");
  if (fs::exists(c.dir / "no-reverse")) GTEST_SKIP() << ReadFile(c.dir / "no-reverse");
  const auto masterDb = Db("master.fdb"), targetDb = Db("target.fdb");
  const CaseDb &master = *masterDb, &target = *targetDb;
  ASSERT_TRUE(masterDb->Build(ReadFile(c.dir / "target.sql"))) << "target.sql";
  ASSERT_TRUE(targetDb->Build(ReadFile(c.dir / "master.sql"))) << "master.sql";

  CaseRun first(master, target, c.dir);
  ASSERT_TRUE(first.pair.Extract()) << Joined(first.errors);
  first.pair.Compare();
  ASSERT_TRUE(first.errors.empty()) << Joined(first.errors);
  const std::vector<std::string> script =
      Normalised(first.pair.ScriptLines(TSyncPair::TScriptPart::Body));
  EXPECT_TRUE(first.pair.Execute() && first.errors.empty()) << "statements failed:\n"
                                                            << Joined(first.errors) << "script:\n"
                                                            << Joined(script);
  CaseRun second(master, target, c.dir);
  ASSERT_TRUE(second.pair.Extract()) << Joined(second.errors);
  second.pair.Compare();
  EXPECT_FALSE(second.pair.HasChanges())
      << "a second comparison still finds changes:\n"
      << Joined(Normalised(second.pair.ScriptLines(TSyncPair::TScriptPart::Body)));

  if (Refusals(second.pair).empty() && !second.pair.HasChanges()) ExpectCatalogueMatches(second);

  // A difference the comparison refuses (a domain it would narrow, say) stays.
  if (fs::exists(c.dir / "isqlx") && Refusals(first.pair).empty())
    ExpectIsqlxAgrees(first, second, master, target);
}

// "Nothing left to change" is said only when it is true: for every folder,
// in both directions, a comparison with fbsync's defaults whose second run
// finds no change, refuses none and whose catalogue check finds no
// difference (what fbsync apply calls a match) leaves isql-fb -x of both
// databases in agreement. (The folders marked isqlx are held to this, and to converging,
// by the two tests above.)
TEST_P(Cases, NothingLeftMeansIsqlxAgrees) {
  const Case& c = GetParam();
  if (fs::exists(c.dir / "isqlx")) GTEST_SKIP() << "held to it by the tests above";
  // The comparison is the same on every server; this check runs on 3.0 only,
  // where a case costs a fifth of its time on the 5.0 server.
  if (c.server != 3 || c.remote) GTEST_SKIP() << "checked on the embedded Firebird 3.0";
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE("case " + c.kind + "/" + c.name + (reversed ? " reversed" : ""));
    const auto masterDb = Db("master.fdb"), targetDb = Db("target.fdb");
    const CaseDb &master = *masterDb, &target = *targetDb;
    ASSERT_TRUE(masterDb->Build(ReadFile(c.dir / (reversed ? "target.sql" : "master.sql"))));
    ASSERT_TRUE(targetDb->Build(ReadFile(c.dir / (reversed ? "master.sql" : "target.sql"))));
    CaseRun first(master, target, c.dir, true);
    ASSERT_TRUE(first.pair.Extract()) << Joined(first.errors);
    first.pair.Compare();
    first.pair.Execute();
    CaseRun second(master, target, c.dir, true);
    ASSERT_TRUE(second.pair.Extract()) << Joined(second.errors);
    second.pair.Compare();
    if (second.pair.HasChanges() || !Refusals(second.pair).empty()) continue;
    if (!CatalogueOf(second).Matches()) continue;  // said as still differing
    ExpectIsqlxAgrees(first, second, master, target);
  }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& i) {
  std::string s = i.param.kind + "_" + i.param.name;
  for (char& ch : s)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Folders, Cases, ::testing::ValuesIn(ShardCases(3)), CaseName);
INSTANTIATE_TEST_SUITE_P(Firebird3Server, Cases, ::testing::ValuesIn(ShardCases(3, true)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Firebird4, Cases, ::testing::ValuesIn(ShardCases(4)), CaseName);
INSTANTIATE_TEST_SUITE_P(Firebird5, Cases, ::testing::ValuesIn(ShardCases(5)), CaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Cases);

}  // namespace
