// fbsync: its argument rules, and the program started as a program on real
// databases (embedded, and a target on the private server).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "FbSyncProcess.h"
#include "cli/FbSyncCli.h"
#include "support/fbtest.h"

namespace {

using fbsynctest::Contains;
using fbsynctest::Result;
using fbsynctest::RunFbSync;
using fbsynctest::Slurp;

// One domain and a table that uses it. Run on both databases it makes them equal; run on the
// master alone it gives a domain to create and, against a target that has only ID, two columns to
// add.
const char* kSchema =
    "create domain d_money numeric(15,2);\n"
    "create table customer (id integer not null, name varchar(40), balance d_money);\n";

// --- argument rules ---------------------------------------------------------

struct NameCase {
  // The input passed to ParseDatabaseName.
  const char* text;
  // Whether the name is accepted; when false, the three fields below are not checked.
  bool ok;
  const char* host;
  // 0 when the name gives no port: "srv:/data/zem.fdb" yields host "srv" and port 0.
  int port;
  const char* path;
};

// A name with no host part stays a local path, and the "C:" drive prefix is not read as a host.
// "host/port:path" is split at the slash and at the colon. Each rejected row lacks a piece: an
// empty path, an empty host, an empty port or a port with a letter in it. The empty string and
// port 99999 are rejected as well.
TEST(FbSyncArgs, DatabaseNames) {
  const NameCase cases[] = {
      {"/data/zem.fdb", true, "", 0, "/data/zem.fdb"},
      {"zem.fdb", true, "", 0, "zem.fdb"},
      {"C:\\data\\zem.fdb", true, "", 0, "C:\\data\\zem.fdb"},
      {"srv:/data/zem.fdb", true, "srv", 0, "/data/zem.fdb"},
      {"10.0.0.5/3051:/data/zem.fdb", true, "10.0.0.5", 3051, "/data/zem.fdb"},
      {"srv:", false, "", 0, ""},
      {":/data/zem.fdb", false, "", 0, ""},
      {"srv/:/x.fdb", false, "", 0, ""},
      {"srv/99999:/x.fdb", false, "", 0, ""},
      {"srv/30a:/x.fdb", false, "", 0, ""},
      {"", false, "", 0, ""},
  };
  for (const NameCase& c : cases) {
    std::string error;
    auto d = fbsync::ParseDatabaseName(c.text, &error);
    // ASSERT stops at the first wrong verdict and prints the parser's reason, so a wrong row is
    // named at once.
    ASSERT_EQ(d.has_value(), c.ok) << c.text << ": " << error;
    if (!d) {
      // Every rejection shares this phrase, and the "bad host name" case of
      // ErrorsExitOneWithTheReason looks for it on standard error.
      EXPECT_TRUE(Contains(error, "is not a database")) << error;
      continue;
    }
    EXPECT_EQ(d->Host, c.host) << c.text;
    EXPECT_EQ(d->Port, c.port) << c.text;
    EXPECT_EQ(d->Path, c.path) << c.text;
    // For each accepted row, ClientName gives back the exact text it was parsed from.
    EXPECT_EQ(d->ClientName(), c.text);
  }
}

TEST(FbSyncArgs, Kinds) {
  std::string error;
  // The list is split at commas with spaces allowed, and singular and plural kind names both work.
  // "keys" expands to four constraint kinds, and "ALL" matches regardless of case.
  EXPECT_EQ(fbsync::ParseKinds("tables, domain", &error), (TCmpObjSetType{coTable, coDomain}));
  EXPECT_EQ(fbsync::ParseKinds("keys", &error),
            (TCmpObjSetType{coPrimaryKey, coForeignKey, coUnique, coCheck}));
  EXPECT_EQ(fbsync::ParseKinds("ALL", &error), AllCmpObjs);
  EXPECT_EQ(fbsync::ParseKinds("procedures,packages", &error),
            (TCmpObjSetType{coProcedure, coPackage}));
  // One unknown name makes the whole list fail, even though "tables" is valid, and the error
  // quotes the unknown name.
  EXPECT_FALSE(fbsync::ParseKinds("tables,sequences", &error));
  EXPECT_TRUE(Contains(error, "unknown kind \"sequences\"")) << error;
  // A list made only of separators names no kind and is rejected.
  EXPECT_FALSE(fbsync::ParseKinds(" , ", &error));
}

TEST(FbSyncArgs, ServerVersions) {
  // Bare numbers, "fb30" and "Firebird 2.1" spellings are accepted, and "5" alone means 5.0; an
  // unlisted version such as "9.9" gives an empty result.
  EXPECT_EQ(fbsync::ParseServerVersion("2.5"), st_Firebird_25);
  EXPECT_EQ(fbsync::ParseServerVersion("fb30"), st_Firebird_30);
  EXPECT_EQ(fbsync::ParseServerVersion("Firebird 2.1"), st_Firebird_21);
  EXPECT_EQ(fbsync::ParseServerVersion("4.0"), st_Firebird_40);
  EXPECT_EQ(fbsync::ParseServerVersion("5"), st_Firebird_50);
  EXPECT_FALSE(fbsync::ParseServerVersion("9.9"));
}

// --- the program --------------------------------------------------------------

TEST(FbSyncProgram, HelpExplainsCommandsAndExamples) {
  // RunFbSync starts the program as a separate process; Result holds its exit code and its
  // standard output and error.
  Result r = RunFbSync({"--help"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const char* s : {"diff", "apply", "exec", "--objects", "--server-version", "Examples",
                        "ISC_PASSWORD", "host/port:path"})
    EXPECT_TRUE(Contains(r.out, s)) << s << "\n" << r.out;
}

// Each test gets two new, empty embedded databases, so nothing is carried over between tests.
class FbSyncLocal : public ::testing::Test {
 protected:
  fbtest::TempDatabase master{"UTF8", 3, "master.fdb"};
  fbtest::TempDatabase target{"UTF8", 3, "target.fdb"};
};

// Exit 0 means no differences. Even then the script has its header: the dialect line and a CONNECT
// that names the target and user but gives no password. Standard error must stay empty.
TEST_F(FbSyncLocal, DiffOfIdenticalDatabasesIsHeaderOnlyAndExitsZero) {
  ASSERT_TRUE(master.RunScript(kSchema));
  ASSERT_TRUE(target.RunScript(kSchema));
  Result r = RunFbSync({"diff", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_TRUE(Contains(r.out, "SET SQL DIALECT 3;")) << r.out;
  EXPECT_TRUE(Contains(r.out, "CONNECT '" + target.path() + "' USER 'SYSDBA';")) << r.out;
  EXPECT_TRUE(r.err.empty()) << r.err;
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;  // "@M", "@T" stand for the two databases
  const char* message;
};

// Each case, whether a bad argument or an unreadable file, must give exit 1 with its reason on
// standard error.
TEST_F(FbSyncLocal, ErrorsExitOneWithTheReason) {
  const ErrorCase cases[] = {
      {"missing master", {"diff", "@T.missing", "@T"}, "could not be read"},
      {"bad host name", {"diff", "@M", "srv:"}, "is not a database"},
      {"unknown kind", {"diff", "@M", "@T", "--objects", "tables,sequences"}, "unknown kind"},
      {"unknown version",
       {"diff", "@M", "@T", "--server-version", "9"},
       "(use 1.5, 2.0, 2.1, 2.5, 3.0, 4.0 or 5.0)"},
      {"no sub-command", {}, "subcommand"},
      {"missing target", {"apply", "@M"}, "TARGET"},
      {"missing script", {"exec", "@T", "@T.sql"}, "SCRIPT"},
  };
  for (const ErrorCase& c : cases) {
    std::vector<std::string> args;
    for (std::string a : c.args) {
      // rfind with position 0 is a prefix test. "@T.missing" becomes the target's path plus
      // ".missing", a file that does not exist; "@T.sql" likewise names a script that is absent.
      if (a.rfind("@M", 0) == 0) a = master.path() + a.substr(2);
      if (a.rfind("@T", 0) == 0) a = target.path() + a.substr(2);
      args.push_back(a);
    }
    Result r = RunFbSync(args);
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.All();
    EXPECT_TRUE(Contains(r.err, c.message)) << c.name << "\n" << r.err;
  }
}

// Exit 2 means differences were found. The target lacks the domain and the NAME and BALANCE
// columns.
TEST_F(FbSyncLocal, DiffOfDifferentDatabasesExitsTwo) {
  ASSERT_TRUE(master.RunScript(kSchema));
  ASSERT_TRUE(target.RunScript("create table customer (id integer not null);"));
  Result r = RunFbSync({"diff", master.path(), target.path(), "--warnings"});
  // --warnings does not change the exit code.
  EXPECT_EQ(r.exitCode, 2) << r.All();
  EXPECT_TRUE(Contains(r.out, "CREATE DOMAIN D_MONEY AS NUMERIC(15,2);")) << r.out;
  // Both new columns in one ALTER TABLE (one new format of the table).
  EXPECT_TRUE(Contains(r.out, "ALTER TABLE CUSTOMER ADD NAME VARCHAR(40),\n  ADD BALANCE D_MONEY;"))
      << r.out;
  // Only the domains: the columns are left alone.
  r = RunFbSync({"diff", master.path(), target.path(), "--objects", "domains"});
  // The domain alone still differs, so the exit stays 2.
  EXPECT_EQ(r.exitCode, 2) << r.All();
  EXPECT_FALSE(Contains(r.out, "ALTER TABLE")) << r.out;
}

// A view whose text the parser gives up on (Firebird takes it) stops nothing:
// it is said once as a warning naming it, and the view is created.
TEST_F(FbSyncLocal, AnUnreadableBodyIsSaidAndSynchronised) {
  // 3000 nested parentheses around one column: an expression deeper than the parser follows,
  // though Firebird accepts it.
  const std::string deep = std::string(3000, '(') + "id" + std::string(3000, ')');
  ASSERT_TRUE(
      master.RunScript("create table t (id integer not null);\n"
                       "create view v_deep (a) as select " +
                       deep + " from t;\n"));
  ASSERT_TRUE(target.RunScript("create table t (id integer not null);\n"));
  // The apply still exits 0. The warning names the view, and the text of the read error must not
  // appear.
  Result r = RunFbSync({"apply", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_TRUE(Contains(r.err, "fbsync: warning: View V_DEEP: Nesting too deep")) << r.err;
  EXPECT_FALSE(Contains(r.err, "could not be read")) << r.err;
  // The second diff exits 0, so the view was created and now compares equal.
  r = RunFbSync({"diff", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
}

// The master has t(id, a, b) and the target t(id, b). The new column A is added at the end, giving
// id, b, a, so B must move to position 3 for the order id=1, a=2, b=3.
TEST_F(FbSyncLocal, ColumnsMoveToMastersPositionsUnlessIgnored) {
  ASSERT_TRUE(master.RunScript("create table t (id integer, a integer, b integer);"));
  ASSERT_TRUE(target.RunScript("create table t (id integer, b integer);"));
  Result r = RunFbSync({"diff", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 2) << r.All();
  // One move: B after the new A.
  EXPECT_TRUE(Contains(r.out, "ALTER TABLE T ALTER COLUMN B POSITION 3;")) << r.out;
  EXPECT_EQ(r.out.find("POSITION"), r.out.rfind("POSITION")) << r.out;
  // With --ignore-positions the column is still added, but no move is written.
  r = RunFbSync({"diff", master.path(), target.path(), "--ignore-positions"});
  EXPECT_EQ(r.exitCode, 2) << r.All();
  EXPECT_TRUE(Contains(r.out, "ALTER TABLE T ADD A INTEGER;")) << r.out;
  EXPECT_FALSE(Contains(r.out, "POSITION")) << r.out;
  // The apply, which moves columns, converges, and the next diff finds nothing.
  r = RunFbSync({"apply", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  r = RunFbSync({"diff", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
}

TEST_F(FbSyncLocal, ExcludedNamesAreLeftOut) {
  ASSERT_TRUE(master.RunScript(std::string(kSchema) + "create domain d_extra integer;\n"));
  ASSERT_TRUE(target.RunScript(kSchema));
  // The exact name hides the extra domain, so nothing differs and the exit is 0.
  Result r = RunFbSync({"diff", master.path(), target.path(), "--exclude", "D_EXTRA"});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  // "X*" matches nothing here, so D_EXTRA still differs and the exit is 2.
  r = RunFbSync({"diff", master.path(), target.path(), "--exclude", "X*"});
  EXPECT_EQ(r.exitCode, 2) << r.All();
}

TEST_F(FbSyncLocal, ApplyGoesOnAfterAFailingStatementAndCountsIt) {
  // The new unique index cannot be built over the rows' duplicate values; the
  // new table is created all the same.
  ASSERT_TRUE(
      master.RunScript("create table t (id integer not null, c integer);\n"
                       "create unique index uix_t_c on t (c);\n"
                       "create table t2 (id integer);\n"));
  ASSERT_TRUE(
      target.RunScript("create table t (id integer not null, c integer);\n"
                       "insert into t values (1, 5);\n"
                       "insert into t values (2, 5);\n"));
  Result r = RunFbSync({"apply", master.path(), target.path()});
  // Exit 3 means the run finished but some statements failed. Each object gets a "NAME: action"
  // line, and a failure follows on an indented "  FAILED: " line with the server's message.
  EXPECT_EQ(r.exitCode, 3) << r.All();
  EXPECT_TRUE(Contains(r.out, "T2: create")) << r.out;
  EXPECT_TRUE(Contains(r.out, "UIX_T_C: create\n  FAILED: ")) << r.out;
  EXPECT_TRUE(Contains(r.out, "attempt to store duplicate value")) << r.out;
  EXPECT_TRUE(Contains(r.out, "1 statement(s) failed")) << r.out;
  // T2 was committed: only the failed index is still to do.
  r = RunFbSync({"diff", master.path(), target.path()});
  // Still 2, because the index remains to be made while T2 is no longer listed.
  EXPECT_EQ(r.exitCode, 2) << r.All();
  EXPECT_FALSE(Contains(r.out, "CREATE TABLE T2")) << r.out;
  EXPECT_TRUE(Contains(r.out, "CREATE UNIQUE INDEX UIX_T_C ON T(C);")) << r.out;
}

// The target is left empty. The dry run prints the full script and exits 0, and the following diff
// still exits 2, showing that nothing was applied.
TEST_F(FbSyncLocal, DryRunPrintsAndChangesNothing) {
  ASSERT_TRUE(master.RunScript(kSchema));
  Result r = RunFbSync({"apply", master.path(), target.path(), "--dry-run"});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_TRUE(Contains(r.out, "CREATE TABLE CUSTOMER")) << r.out;
  r = RunFbSync({"diff", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 2) << r.All();
  // Applying for real converges.
  r = RunFbSync({"apply", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  r = RunFbSync({"diff", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
}

TEST_F(FbSyncLocal, OutputFileHoldsTheScript) {
  // Both databases are empty, so the exit is 0. With -o the script goes only to the file and
  // standard output stays empty.
  Result r = RunFbSync({"diff", master.path(), target.path(), "-o", target.dir().file("s.sql")});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_TRUE(r.out.empty()) << r.out;
  // Even a script with no changes has its header.
  EXPECT_TRUE(Contains(Slurp(target.dir().file("s.sql")), "SET AUTODDL ON;"));
}

TEST_F(FbSyncLocal, ExecRunsAWrittenScriptAndCountsFailures) {
  ASSERT_TRUE(master.RunScript(kSchema));
  const std::string script = target.dir().file("sync.sql");
  // The diff writes the script to a file, and exec replays it on the target; the diff after the
  // exec must then find nothing.
  Result r = RunFbSync({"diff", master.path(), target.path(), "-o", script});
  ASSERT_EQ(r.exitCode, 2) << r.All();
  r = RunFbSync({"exec", target.path(), script});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  r = RunFbSync({"diff", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();

  // A failing statement is counted and the ones after it still run.
  const std::string failing = target.dir().file("failing.sql");
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before exec reads it.
  std::ofstream(failing) << "ALTER TABLE NO_SUCH_TABLE ADD X INTEGER;\n"
                            "CREATE TABLE AFTER_FAILURE (ID INTEGER);\n";
  r = RunFbSync({"exec", target.path(), failing});
  // Exit 3: one statement failed, yet the run went on.
  EXPECT_EQ(r.exitCode, 3) << r.All();
  EXPECT_TRUE(Contains(r.out, "1 statement(s) failed")) << r.out;
  // The databases are swapped here, so a table that exists only in the target appears as a CREATE.
  // That shows the statement after the failure did run.
  r = RunFbSync({"diff", target.path(), master.path()});
  EXPECT_TRUE(Contains(r.out, "CREATE TABLE AFTER_FAILURE")) << r.All();  // it is in the target
}

// SetUp fails the test with a hint when no private server is available. The target database is
// made on that server by each test, while the master stays a local embedded file.
class FbSyncRemote : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = fbtest::PrivateServer();
    ASSERT_TRUE(s) << fbtest::NoServerHint();
    server_ = *s;
  }
  fbtest::NoEnvCredentials noEnv_;
  fbtest::ServerInfo server_;
  fbtest::TempDatabase master_{"UTF8", 3, "master.fdb"};
};

TEST_F(FbSyncRemote, TargetOnAServerWithCredentialsFromTheEnvironment) {
  fbtest::ServerDatabase target(server_, "UTF8");
  ASSERT_TRUE(master_.RunScript(kSchema));
  ASSERT_TRUE(target.RunScript(kSchema));
  // The credentials reach the child only through ISC_USER and ISC_PASSWORD in its environment.
  Result r = RunFbSync({"diff", master_.path(), target.name(), "--full-log"},
                       {"ISC_USER=" + server_.user, "ISC_PASSWORD=" + server_.password});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  // The CONNECT line names the remote target and the user from the environment.
  EXPECT_TRUE(Contains(r.out, "CONNECT '" + target.name() + "' USER '" + server_.user + "';"))
      << r.out;
  // The password must not show up anywhere in the output, and no PASSWORD clause may be written.
  EXPECT_FALSE(Contains(r.All(), server_.password)) << r.All();
  EXPECT_FALSE(Contains(r.All(), "PASSWORD '")) << r.All();
}

TEST_F(FbSyncRemote, CredentialsFromOptions) {
  fbtest::ServerDatabase target(server_, "UTF8");
  // Here the credentials come only from --user and --password. The dry run must connect and print
  // a script without echoing the password.
  Result r = RunFbSync({"apply", master_.path(), target.name(), "--dry-run", "--user", server_.user,
                        "--password", server_.password});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_TRUE(Contains(r.out, "SET AUTODDL ON;")) << r.out;
  EXPECT_FALSE(Contains(r.All(), server_.password)) << r.All();
}

TEST_F(FbSyncRemote, BadPasswordIsAnErrorThatDoesNotShowThePassword) {
  fbtest::ServerDatabase target(server_, "UTF8");
  const std::string wrong = "Wr0ngPassw0rd";
  Result r = RunFbSync(
      {"diff", master_.path(), target.name(), "--user", server_.user, "--password", wrong});
  // A rejected login gives exit 1. Standard error names the target and carries the server's
  // reason, which mentions "password", but never the wrong password itself.
  EXPECT_EQ(r.exitCode, 1) << r.All();
  EXPECT_TRUE(Contains(r.err, target.name())) << r.err;
  EXPECT_TRUE(Contains(r.err, "password")) << r.err;  // the server's reason
  EXPECT_FALSE(Contains(r.All(), wrong)) << r.All();
}

}  // namespace
