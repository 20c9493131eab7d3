// fbsync exec on scripts that it must refuse before running anything, and on
// scripts it runs on TARGET as that database reads them.
#include <signal.h>
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <streambuf>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FbSyncProcess.h"
#include "cli/FbSyncCli.h"
#include "support/fbtest.h"
#include "support/upzInstall.h"
#include "support/zemdb.h"

namespace {

using fbsynctest::Contains;
using fbsynctest::Result;
using fbsynctest::RunFbSync;

// Google Test builds a new fixture object per test, so each test gets its own fresh target
// database and folder; the scripts written by Write land in that folder and are overwritten under
// the same name across cases.
class FbSyncExec : public ::testing::Test {
 protected:
  fbtest::TempDatabase target{"UTF8", 3, "target.fdb"};

  // "@D" in a script stands for the target's folder.
  std::string Write(const std::string& name, std::string bytes) const {
    // Each pass searches again from the start, so every "@D" is replaced, including several on one
    // line; the name is resolved inside the target's folder, so the file sits next to the
    // database.
    for (size_t p = bytes.find("@D"); p != std::string::npos; p = bytes.find("@D"))
      bytes.replace(p, 2, target.dir().path());
    const std::string path = target.dir().file(name);
    // The stream is binary, so byte order marks, NUL bytes and CR/LF reach the file exactly as
    // given; the file is closed when the temporary stream ends, before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Catalog lookup by exact upper-case name: the query returns the count as text, so "1" means the
  // relation exists and anything else, including "0", means it does not.
  bool HasRelation(const std::string& name) const {
    return zemdb::Scalar(target.path(),
                         "select count(*) from rdb$relations where "
                         "rdb$relation_name = '" +
                             name + "'") == "1";
  }
};

// Concatenates s n times; n of zero or less gives an empty string. For example, Repeat("BEGIN ",
// 3) gives "BEGIN BEGIN BEGIN ".
std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// One script that exec must refuse as a whole. Every string in says must appear somewhere in
// standard error, in any order.
struct RefusedCase {
  const char* name;
  std::string script;
  std::vector<std::string> says;  // on standard error, each
};

// Each script begins with a good statement: it must not run either, since
// the script as a whole is refused before anything runs.
TEST_F(FbSyncExec, ScriptsThatCannotBeReadOrRunAreRefusedBeforeAnythingRuns) {
  const std::string good = "CREATE TABLE A (X INTEGER);\n";
  const RefusedCase cases[] = {
      {"unknown statement",
       good + "INPUT 'other.sql';\nCREATE TABLE B (X INTEGER);\n",
       {"line 2: ", "INPUT 'other.sql';"}},
      {"rollback", good + "ROLLBACK;\n", {"line 2: ", "ROLLBACK"}},
      {"alter external function",
       good + "ALTER EXTERNAL FUNCTION F ENTRY_POINT 'x';\n",
       {"line 2: ", "ALTER EXTERNAL FUNCTION"}},
      {"two bad statements, both named",
       good + "INPUT 'a.sql';\nROLLBACK;\n",
       {"2 statement(s)", "line 2: ", "line 3: "}},
      {"unclosed comment",
       good + "/* open\nCREATE TABLE B (X INTEGER);\n",
       {"comment that starts on line 2"}},
      {"unclosed string", good + "CREATE TABLE B (X VARCHAR(5) DEFAULT 'x);\n", {"closing quote"}},
      {"SET TERM without its terminator",
       good + "SET TERM ^\nCREATE PROCEDURE P AS BEGIN EXIT; END^\nSET TERM ; ^\n",
       {"line 3: "}},
      {"a last statement without terminator",
       good + "CREATE TABLE B (X INTEGER)\n",
       {"Missing: <TERM>"}},
      {"select", good + "SELECT * FROM RDB$DATABASE;\n", {"line 2: ", "SELECT is not run"}},
      {"isql command", good + "SET LIST ON;\n", {"line 2: ", "SET LIST ON"}},
      {"create database",
       "CREATE DATABASE '@D/evil.fdb';\n" + good,
       {"line 1: CREATE DATABASE is refused"}},
      {"Latin-1 byte",
       good + "CREATE TABLE B (X VARCHAR(5) DEFAULT 'caf\xE9');\n",
       {"line 2: column 42: the byte 0xE9 is not UTF-8"}},
      // Nesting is bounded: one error where the limit was met, the script refused.
      {"10,000 nested brackets",
       good + "CREATE VIEW V AS SELECT " + std::string(10000, '(') + "1" + std::string(10000, ')') +
           " AS X FROM RDB$DATABASE;\n",
       {"1 statement(s)", "line 2: View V: Nesting too deep"}},
      {"1,300 nested blocks",
       good + "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN " + Repeat("BEGIN ", 1300) +
           Repeat("END ", 1300) + "END^\nSET TERM ; ^\nCREATE TABLE B (X INTEGER)^\n",
       {"1 statement(s)", "line 3: Procedure P: Nesting too deep"}},
      {"UTF-32", std::string("\xFF\xFE\0\0", 4) + "C\0\0\0", {"UTF-32"}},
      {"NUL byte", good + std::string("CREATE TABLE B (X INTEGER);\0\n", 29), {"line 2: ", "NUL"}},
  };
  // The same target serves every case: since a refused script runs nothing, table A must still be
  // absent on each pass, and a leftover A would expose a partial run.
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The file name is reused, so each case overwrites the previous script before exec reads it.
    const std::string script = Write("refused.sql", c.script);
    Result r = RunFbSync({"exec", target.path(), script});
    EXPECT_EQ(r.exitCode, 1) << r.All();
    EXPECT_TRUE(Contains(r.err, "nothing was run")) << r.err;
    for (const std::string& s : c.says) EXPECT_TRUE(Contains(r.err, s)) << s << "\n" << r.err;
    // Both the program's output and the catalog are checked, so a statement that ran and was
    // rolled back still fails the case through its output.
    EXPECT_FALSE(Contains(r.All(), "A: create")) << r.All();
    EXPECT_FALSE(HasRelation("A"));
    // Matters for the CREATE DATABASE case, whose "@D" path points at this file: refusing the
    // script must also mean no database file was made.
    EXPECT_FALSE(std::filesystem::exists(target.dir().file("evil.fdb")));
  }
}

// UTF-8 text of the Basic Multilingual Plane as UTF-16 bytes.
std::string Utf16(const std::string& utf8, bool bigEndian) {
  // Decodes one-, two- or three-byte UTF-8 sequences and emits each code point as two bytes. For
  // 'é' (C3 A9): 0xC3 >= 0xC0, so c = (0x03 << 6) | (0xA9 & 0x3F) = 0xE9, giving E9 00
  // little-endian or 00 E9 big-endian. ASCII bytes take the one-byte path, e.g. 'C' gives 43 00.
  std::string r;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t c = b;
    size_t n = 1;
    // Lead bytes of 0xE0 and above take the three-byte branch and 0xC0 and above the two-byte one;
    // any other byte is copied as its own code point.
    if (b >= 0xE0) {
      c = ((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
      n = 3;
    } else if (b >= 0xC0) {
      c = ((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
      n = 2;
    }
    // The high byte comes from bits 8 to 15 and the low byte from bits 0 to 7; bigEndian only
    // chooses which is written first.
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    r += bigEndian ? hi : lo;
    r += bigEndian ? lo : hi;
    i += n;
  }
  return r;
}

// One script that exec must run with exit code 0; says, when not empty, must appear in standard
// error.
struct AcceptedCase {
  const char* name;
  std::string script;
  std::string says;  // on standard error, or empty
};

TEST_F(FbSyncExec, ScriptsRunOnTargetAsItsServerReadsThem) {
  // Every case creates a table A, and the loop drops it after each case so the next script can
  // create A again on the same target.
  const AcceptedCase cases[] = {
      // A CONNECT never moves the run away from TARGET, and says so.
      {"connect elsewhere",
       "CONNECT '@D/other.fdb' USER 'SYSDBA' PASSWORD 'pw';\nCREATE TABLE A (X INTEGER);\n",
       "it runs on \"" + target.path() + "\""},
      {"UTF-8 with byte order mark",
       "\xEF\xBB\xBF"
       "CREATE TABLE A (X VARCHAR(5) DEFAULT 'café');\n",
       ""},
      {"UTF-16 little-endian with byte order mark",
       "\xFF\xFE" + Utf16("CREATE TABLE A (X VARCHAR(5) DEFAULT 'café');\n", false), ""},
      {"UTF-16 big-endian with byte order mark",
       "\xFE\xFF" + Utf16("CREATE TABLE A (X VARCHAR(5) DEFAULT 'café');\n", true), ""},
      // Read with the target's Firebird 3 keywords, not those of Firebird 1.5.
      {"global temporary table",
       "CREATE GLOBAL TEMPORARY TABLE A (X INTEGER) ON COMMIT PRESERVE ROWS;\n", ""},
      {"create or alter exception",
       "CREATE OR ALTER EXCEPTION E1 'm';\nCREATE TABLE A (X INTEGER);\n", ""},
      {"execute block",
       "SET TERM ^ ;\nEXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'CREATE TABLE A (X INTEGER)'; "
       "END^\nSET TERM ; ^\n",
       ""},
  };
  // Cases run in order on one shared target, so each one depends on the previous case's closing
  // drop of A.
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = Write("accepted.sql", c.script);
    Result r = RunFbSync({"exec", target.path(), script});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    if (!c.says.empty()) {
      EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
    }
    EXPECT_TRUE(HasRelation("A")) << r.All();
    // The check applies only when the raw script bytes contain the word DEFAULT as plain text. The
    // catalog must then hold the default source text exactly as written in UTF-8, which shows that
    // the encoding was read and converted before the server saw it.
    if (Contains(c.script, "DEFAULT")) {  // the text reached the server as UTF-8
      EXPECT_EQ(zemdb::Scalar(target.path(),
                              "select rdb$default_source from rdb$relation_fields where "
                              "rdb$relation_name = 'A'"),
                "DEFAULT 'café'");
    }
    // For the CONNECT case: the database named by CONNECT must never have been created, so the run
    // stayed on TARGET.
    EXPECT_FALSE(std::filesystem::exists(target.dir().file("other.fdb")));
    // ASSERT rather than EXPECT: if A cannot be dropped, every later case would fail on an
    // existing table, so the loop stops here.
    ASSERT_TRUE(target.RunScript("drop table a;"));
  }
}

// A script with every kind of statement Firebird 3 added is read and run on a
// Firebird 3 database: each statement runs, and each object is there after.
TEST_F(FbSyncExec, Firebird3StatementsAreReadAndRun) {
  // The script defines objects in dependency order: the exception before the trigger that raises
  // it, the package body after its header, the function before the package body that calls it, and
  // the table before the procedure and view that read it. Reordering it would make a statement
  // fail.
  const std::string script = Write(
      "fb3.sql",
      "CREATE ROLE R_DDL;\n"
      "CREATE COLLATION UTF8_CI_X FOR UTF8 FROM UNICODE CASE INSENSITIVE;\n"
      "ALTER CHARACTER SET UTF8 SET DEFAULT COLLATION UTF8_CI_X;\n"
      "ALTER DATABASE SET LINGER TO 30;\n"
      "CREATE DOMAIN D_FLAG AS BOOLEAN DEFAULT FALSE;\n"
      "CREATE SEQUENCE S1 START WITH 5 INCREMENT BY 2;\n"
      "ALTER SEQUENCE S1 RESTART WITH 100;\n"
      "CREATE TABLE A (ID INTEGER GENERATED BY DEFAULT AS IDENTITY (START WITH 10) PRIMARY KEY, "
      "FLAG D_FLAG, QTY INTEGER);\n"
      "CREATE EXCEPTION E_BAD 'bad @1';\n"
      "RECREATE EXCEPTION E_BAD 'worse @1';\n"
      "SET TERM ^ ;\n"
      "CREATE FUNCTION F_TWICE (X INTEGER) RETURNS INTEGER DETERMINISTIC AS BEGIN RETURN X * 2; "
      "END^\n"
      "CREATE OR ALTER FUNCTION F_TWICE (X INTEGER) RETURNS INTEGER AS\n"
      "  DECLARE FUNCTION SUB (Y INTEGER) RETURNS INTEGER AS BEGIN RETURN Y + Y; END\n"
      "BEGIN RETURN SUB(X); END^\n"
      "CREATE FUNCTION F_GONE RETURNS BOOLEAN AS BEGIN RETURN TRUE; END^\n"
      "CREATE PACKAGE PKG AS BEGIN FUNCTION F (X INTEGER) RETURNS INTEGER; PROCEDURE P (X INTEGER) "
      "RETURNS (Y INTEGER); END^\n"
      "CREATE PACKAGE BODY PKG AS BEGIN\n"
      "  FUNCTION F (X INTEGER) RETURNS INTEGER AS BEGIN RETURN F_TWICE(X); END\n"
      "  PROCEDURE P (X INTEGER) RETURNS (Y INTEGER) AS BEGIN Y = F(X); SUSPEND; END\n"
      "END^\n"
      "CREATE TRIGGER TR_DDL ACTIVE BEFORE CREATE TABLE OR DROP TABLE POSITION 0 AS\n"
      "BEGIN\n"
      "  IF (RDB$GET_CONTEXT('DDL_TRIGGER', 'OBJECT_NAME') = 'FORBIDDEN') THEN EXCEPTION E_BAD "
      "USING ('FORBIDDEN');\n"
      "END^\n"
      "CREATE TRIGGER TR_CONNECT INACTIVE ON CONNECT AS BEGIN END^\n"
      "CREATE OR ALTER TRIGGER TR_A ACTIVE BEFORE INSERT POSITION 1 ON A AS BEGIN NEW.FLAG = "
      "(NEW.QTY > 0) IS TRUE; END^\n"
      "CREATE PROCEDURE P_ALL RETURNS (N INTEGER, R BIGINT) AS\n"
      "  DECLARE C SCROLL CURSOR FOR (SELECT ID FROM A);\n"
      "  DECLARE I INTEGER;\n"
      "  DECLARE Q TYPE OF COLUMN A.QTY;\n"
      "BEGIN\n"
      "  MERGE INTO A D USING (SELECT 1 AS ID FROM RDB$DATABASE) S ON D.ID = S.ID\n"
      "    WHEN MATCHED AND D.QTY IS NULL THEN DELETE\n"
      "    WHEN NOT MATCHED THEN INSERT (ID, QTY) VALUES (S.ID, 1);\n"
      "  UPDATE OR INSERT INTO A (ID, QTY) VALUES (2, 2) MATCHING (ID) RETURNING QTY INTO :Q;\n"
      "  UPDATE A SET QTY = QTY + 1 WHERE ID = 2 RETURNING OLD.QTY, NEW.QTY INTO :I, :N;\n"
      "  OPEN C; FETCH LAST FROM C INTO :I; CLOSE C;\n"
      "  FOR SELECT ROW_NUMBER() OVER (ORDER BY ID), PKG.F(ID) FROM A ORDER BY ID\n"
      "      OFFSET 0 ROWS FETCH FIRST 10 ROWS ONLY INTO :N, :R DO\n"
      "  BEGIN\n"
      "    IF (N > 5) THEN BREAK;\n"
      "    IF (N = 0) THEN CONTINUE;\n"
      "    SUSPEND;\n"
      "  END\n"
      "  IN AUTONOMOUS TRANSACTION DO I = NEXT VALUE FOR S1;\n"
      "  WHEN ANY DO EXCEPTION E_BAD USING (SQLSTATE);\n"
      "END^\n"
      "EXECUTE BLOCK AS\n"
      "  DECLARE FUNCTION SUB (A INTEGER) RETURNS INTEGER AS BEGIN RETURN A * 2; END\n"
      "  DECLARE X INTEGER;\n"
      "BEGIN\n"
      "  X = SUB(2);\n"
      "END^\n"
      "SET TERM ; ^\n"
      "CREATE VIEW V_WIN (ID, RN, LAGGED) AS SELECT ID, RANK() OVER (PARTITION BY FLAG ORDER BY "
      "ID), LAG(QTY) OVER (ORDER BY ID) FROM A WHERE FLAG IS NOT TRUE;\n"
      "RECREATE VIEW V_WIN (ID, RN) AS SELECT ID, DENSE_RANK() OVER (ORDER BY ID) FROM A;\n"
      "GRANT CREATE TABLE TO ROLE R_DDL;\n"
      "GRANT ALTER ANY PROCEDURE TO ROLE R_DDL;\n"
      "GRANT EXECUTE ON PACKAGE PKG TO ROLE R_DDL;\n"
      "GRANT EXECUTE ON FUNCTION F_TWICE TO ROLE R_DDL;\n"
      "COMMENT ON PACKAGE PKG IS 'the package';\n"
      "COMMENT ON FUNCTION F_TWICE IS 'twice';\n"
      "DROP FUNCTION F_GONE;\n"
      "COMMIT;\n");
  // Success means exit 0, no FAILED line and no refusal message; the catalog queries that follow
  // then show that each statement actually took effect.
  Result r = RunFbSync({"exec", target.path(), script});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_FALSE(Contains(r.All(), "FAILED")) << r.All();
  EXPECT_FALSE(Contains(r.err, "nothing was run")) << r.err;
  // The expected values follow from the script. S1 was restarted at 100, the four GRANTs give
  // R_DDL 4 privileges, and F_GONE was dropped, so only F_TWICE is counted. Selecting from P_ALL
  // gives 2 rows: the MERGE inserts ID 1 into the empty A and UPDATE OR INSERT adds ID 2, so the
  // FOR SELECT suspends twice.
  const std::vector<std::pair<std::string, std::string>> checks = {
      {"select rdb$linger from rdb$database", "30"},
      {"select gen_id(s1, 0) from rdb$database", "100"},
      {"select trim(rdb$default_collate_name) from rdb$character_sets where "
       "rdb$character_set_name = 'UTF8'",
       "UTF8_CI_X"},
      {"select count(*) from rdb$user_privileges where rdb$user = 'R_DDL'", "4"},
      {"select count(*) from rdb$triggers where rdb$trigger_name in ('TR_DDL', 'TR_CONNECT', "
       "'TR_A')",
       "3"},
      {"select count(*) from rdb$packages where rdb$package_name = 'PKG' and "
       "rdb$package_body_source is not null",
       "1"},
      {"select count(*) from rdb$functions where rdb$function_name in ('F_TWICE', 'F_GONE')", "1"},
      {"select trim(rdb$description) from rdb$packages where rdb$package_name = 'PKG'",
       "the package"},
      {"select count(*) from rdb$relations where rdb$relation_name = 'V_WIN'", "1"},
      {"select count(*) from p_all", "2"},
  };
  for (const auto& [select, value] : checks)
    EXPECT_EQ(zemdb::Scalar(target.path(), select), value) << select;
}

// Firebird 3.0 stops with an internal consistency check ("bad ACL (293)")
// on a column privilege of a table that a package holds a privilege on; the
// engine then answers every statement with "can't continue after bugcheck".
// The run stops at that statement, says so, and ends with exit code 1 (not
// 3, statements failed): nothing after it is tried.
TEST_F(FbSyncExec, EngineBugcheckStopsTheRun) {
  // The table and package are made directly with the test helper, not with fbsync, so only the
  // GRANT script goes through exec.
  ASSERT_TRUE(
      target.RunScript("create table t (a integer, b integer);\n"
                       "set term ^;\n"
                       "create package pk as begin function g returns integer; end^\n"
                       "set term ;^\n"));
  // The first GRANT gives the package a privilege on T, and the second adds a column privilege on
  // T; the CREATE TABLE after them shows whether the run went on.
  const std::string script = Write("acl.sql",
                                   "GRANT SELECT ON T TO PACKAGE PK;\n"
                                   "GRANT UPDATE (B) ON T TO U9;\n"
                                   "CREATE TABLE AFTER_IT (X INTEGER);\n"
                                   "COMMIT;\n");
  Result r = RunFbSync({"exec", target.path(), script});
  EXPECT_EQ(r.exitCode, 1) << r.All();
  // Exactly one FAILED line: the bugcheck statement is reported, and the later statements are
  // neither tried nor reported as failures.
  EXPECT_EQ(fbsynctest::Count(r.out, "FAILED"), 1) << r.All();
  EXPECT_TRUE(Contains(r.All(), "bad ACL")) << r.All();
  EXPECT_TRUE(Contains(r.err, "the run stopped")) << r.err;
  // The engine's follow-up message must not show, since no further statement may be sent after the
  // bugcheck.
  EXPECT_FALSE(Contains(r.All(), "can't continue after bugcheck")) << r.All();
  EXPECT_FALSE(HasRelation("AFTER_IT"));
  // The package's privilege from the statement before the failing one is still there, so work done
  // before the stop is kept.
  EXPECT_EQ(zemdb::Scalar(target.path(),
                          "select count(*) from rdb$user_privileges where rdb$user = 'PK'"),
            "1");
}

// Packages are read and run: headers and bodies as blocks under SET TERM, with
// CREATE, CREATE OR ALTER and RECREATE, bodies and packages dropped, routines
// called from a procedure, comments on them.
TEST_F(FbSyncExec, PackagesAreReadAndRun) {
  // The raw string holds the script; the lines inside it are SQL to be run by exec, not C++.
  const std::string script = Write("packages.sql", R"(CREATE TABLE ITEMS (ID INTEGER, QTY INTEGER);
SET TERM ^ ;
CREATE PACKAGE PK_STOCK AS
BEGIN
  PROCEDURE STOCK_OF(ITEM_ID INTEGER) RETURNS (QTY INTEGER);
  FUNCTION DOUBLED(X INTEGER) RETURNS INTEGER;
END^
CREATE PACKAGE BODY PK_STOCK AS
BEGIN
  PROCEDURE STOCK_OF(ITEM_ID INTEGER) RETURNS (QTY INTEGER) AS
  BEGIN
    SELECT QTY FROM ITEMS WHERE ID = :ITEM_ID INTO :QTY;
    SUSPEND;
  END
  FUNCTION DOUBLED(X INTEGER) RETURNS INTEGER AS
  BEGIN
    RETURN X * 2;
  END
END^
CREATE PROCEDURE TOTAL RETURNS (N INTEGER) AS
BEGIN
  SELECT SUM(PK_STOCK.DOUBLED(QTY)) FROM ITEMS INTO :N;
  EXECUTE PROCEDURE PK_STOCK.STOCK_OF 1 RETURNING_VALUES :N;
  SUSPEND;
END^
RECREATE PACKAGE BODY PK_STOCK AS
BEGIN
  PROCEDURE STOCK_OF(ITEM_ID INTEGER) RETURNS (QTY INTEGER) AS
  BEGIN
    QTY = 1;
    SUSPEND;
  END
  FUNCTION DOUBLED(X INTEGER) RETURNS INTEGER AS
  BEGIN
    RETURN X + X;
  END
END^
CREATE OR ALTER PACKAGE PK_GONE AS BEGIN PROCEDURE P; END^
RECREATE PACKAGE PK_HEADER AS BEGIN PROCEDURE P; END^
CREATE PACKAGE BODY PK_HEADER AS BEGIN PROCEDURE P AS BEGIN END END^
SET TERM ; ^
COMMENT ON PACKAGE PK_STOCK IS 'stock';
COMMENT ON PROCEDURE PARAMETER PK_STOCK.STOCK_OF.ITEM_ID IS 'item';
DROP PACKAGE BODY PK_HEADER;
DROP PACKAGE PK_GONE;
)");
  Result r = RunFbSync({"exec", target.path(), script});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  // Packages are listed by name, separated by a space, as name:header-or-body:description. PK_GONE
  // was dropped; PK_HEADER lost its body and has no comment; PK_STOCK has its RECREATEd body and
  // the comment 'stock'. Together that gives "PK_HEADER:header: PK_STOCK:body:stock".
  EXPECT_EQ(zemdb::Scalar(target.path(),
                          "select list(trim(rdb$package_name) || ':' || "
                          "trim(iif(rdb$package_body_source is null, 'header', 'body')) || ':' || "
                          "coalesce(rdb$description, ''), ' ') from (select * from rdb$packages "
                          "order by rdb$package_name)"),
            "PK_HEADER:header: PK_STOCK:body:stock");
  // TOTAL must be a standalone procedure, not a package member, even though its body calls
  // routines from PK_STOCK.
  EXPECT_EQ(zemdb::Scalar(target.path(),
                          "select count(*) from rdb$procedures where rdb$procedure_name = 'TOTAL' "
                          "and rdb$package_name is null"),
            "1");
}

// A dialect 1 database: the script is read and run in dialect 1 whatever its
// SET SQL DIALECT says, so a double-quoted text is a string there.
TEST(FbSyncExecDialect, ScriptRunsInTheTargetsDialect) {
  // Created outside the fixture because this test needs a dialect 1 database, not the fixture's
  // target.
  fbtest::TempDatabase d1{"UTF8", 1, "dialect1.fdb"};
  const std::string script = d1.dir().file("d.sql");
  // In dialect 3, "x" would be an identifier and the DEFAULT would fail. Success shows that the
  // SET SQL DIALECT 3 line was overridden by the database's dialect 1, in which "x" is a string.
  std::ofstream(script) << "SET SQL DIALECT 3;\n"
                           "CREATE TABLE A (X VARCHAR(5) DEFAULT \"x\", N NUMERIC(15,2));\n";
  Result r = RunFbSync({"exec", d1.path(), script});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_TRUE(Contains(r.err, "the script is read and run in it")) << r.err;
  EXPECT_EQ(zemdb::Scalar(d1.path(),
                          "select count(*) from rdb$relations where "
                          "rdb$relation_name = 'A'"),
            "1");
}

// A full disk under the target: the first failed write stops the run at
// once (rolled back, detached, exit 1) instead of trying every remaining
// statement on a database that can no longer be written, and the database
// stays a valid one with its rows.
TEST(FbSyncExecStop, FullDiskStopsTheRunAndKeepsTheDatabase) {
  fbtest::TempDir dir;
  // A small mounted disk of 8m, so it can be filled quickly; without a mount the test is skipped,
  // not failed.
  upztest::TSmallDisk disk(dir.file("disk"), "8m");
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs: " << disk.Error();
  const std::string db = dir.file("disk") + "/target.fdb";
  const std::string setup = dir.file("setup.sql");
  {
    // The database is created and closed inside its own block, so it is detached before isql
    // attaches to add the table.
    TFbDatabase d;
    d.SetDBName(db);
    d.DBParams().Add("user_name=SYSDBA");
    d.CreateDatabase();
    d.Close();
  }
  std::ofstream(setup) << "create table keep (id integer);\ninsert into keep values (42);\n"
                       << "commit;\n";
  fbtest::IsqlResult made = fbtest::RunIsqlFile(db, setup);
  ASSERT_EQ(made.exitCode, 0) << made.output;
  // All but 150 KB of the disk taken.
  struct statvfs st {};
  // f_bavail times f_frsize gives the bytes free to an ordinary user. For example, 7,000,000 free
  // bytes make the filler 7,000,000 − 153,600 = 6,846,400 bytes, leaving 150 KB.
  ASSERT_EQ(statvfs(db.c_str(), &st), 0);
  const unsigned long long avail = static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
  // Guards the subtraction below: with less than 150 KB free, the unsigned difference would wrap
  // around.
  ASSERT_GT(avail, 150u * 1024);
  const std::string filler = dir.file("disk") + "/filler";
  std::ofstream(filler, std::ios::binary) << std::string(avail - 150 * 1024, '\0');
  const std::string script = dir.file("many.sql");
  {
    std::ofstream f(script);
    // Three hundred tables, each with a primary key, need more room than the 150 KB left, so some
    // statement's write must fail partway through the script.
    for (int i = 0; i < 300; ++i)
      f << "CREATE TABLE T" << i
        << " (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(100), AMOUNT NUMERIC(15,2));\n";
  }
  Result r = RunFbSync({"exec", db, script});
  EXPECT_EQ(r.exitCode, 1) << r.All();
  // Only one statement is reported as failed; the run stops there instead of failing the remaining
  // tables one by one.
  EXPECT_EQ(fbsynctest::Count(r.out, "FAILED"), 1) << r.All();
  EXPECT_TRUE(Contains(r.All(), "No space left on device")) << r.All();
  EXPECT_TRUE(Contains(r.err, "the run stopped")) << r.err;
  EXPECT_TRUE(Contains(r.out, "Cannot commit the changes to database")) << r.out;
  // No engine class name may appear in the output; the message must be in the user's terms.
  EXPECT_FALSE(Contains(r.All(), "TFbTransaction")) << r.All();
  // Space is freed before the checks, so reading the table and validating the database do not fail
  // merely because the disk is full.
  std::filesystem::remove(filler);
  EXPECT_EQ(zemdb::Scalar(db, "select id from keep"), "42");
  // The shell command runs full validation and sends all its output to a file; std::system returns
  // 0 only when the command succeeds, and the file is printed when it does not.
  const std::string check =
      "gfix -v -full -user SYSDBA '" + db + "' > '" + dir.file("gfix.txt") + "' 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << fbsynctest::Slurp(dir.file("gfix.txt"));
}

// SIGINT or SIGTERM between two statements: the run ends by the signal
// (130 / 143), nothing after it is tried or committed, and the database opens.
TEST(FbSyncExecStop, SignalsEndTheRunByTheSignal) {
  // Each signal gets a fresh target, so tables left by the first run cannot affect the second.
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    fbtest::TempDatabase target{"UTF8", 3, "target.fdb"};
    const std::string script = target.dir().file("many.sql");
    {
      std::ofstream f(script);
      for (int i = 0; i < 30; ++i) f << "CREATE TABLE T" << i << " (ID INTEGER);\n";
    }
    fbsynctest::RunOptions o;
    // The environment variable, together with signalWhenStopped, makes the harness send sig
    // between statements, after ten of them have run.
    o.env.push_back("FBSYNC_TEST_STOP_AFTER=10");
    o.signalWhenStopped = sig;
    Result r = RunFbSync({"exec", target.path(), script}, o);
    // An exit code of 128 plus the signal number reports that the run was ended by the signal: 143
    // for SIGTERM and 130 for SIGINT.
    EXPECT_EQ(r.exitCode, 128 + sig) << r.All();
    EXPECT_TRUE(Contains(r.err, sig == SIGINT ? "Stopped by SIGINT" : "Stopped by SIGTERM"))
        << r.err;
    EXPECT_FALSE(Contains(r.out, "FAILED")) << r.out;
    EXPECT_FALSE(Contains(r.out, "T10: create")) << r.out;
    // T0 to T9 were committed before the signal and must exist; T10 and later were never started.
    EXPECT_EQ(zemdb::Scalar(target.path(),
                            "select count(*) from rdb$relations where "
                            "rdb$relation_name starting with 'T'"),
              "10");
  }
}

// The password given on the command line is gone from /proc/PID/cmdline
// while the program runs, in each of its spellings.
TEST(FbSyncPassword, PasswordArgumentIsWipedFromTheProcessArguments) {
  // The four spellings: long option with a separate value, long option with =, short option with a
  // separate value, and short option with the value attached.
  const std::vector<std::vector<std::string>> forms = {
      {"--password", "s3cr3t-a"}, {"--password=s3cr3t-b"}, {"-p", "s3cr3t-c"}, {"-ps3cr3t-d"}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form[0]);
    fbtest::TempDatabase target{"UTF8", 3, "target.fdb"};
    const std::string script = target.dir().file("s.sql");
    std::ofstream(script) << "CREATE TABLE A (ID INTEGER);\nCREATE TABLE B (ID INTEGER);\n";
    std::vector<std::string> args = {"exec", target.path(), script};
    args.insert(args.end(), form.begin(), form.end());
    fbsynctest::RunOptions o;
    o.env.push_back("FBSYNC_TEST_STOP_AFTER=1");
    std::string cmdline;
    // Called while the child is paused: /proc/PID/cmdline holds the arguments as they are at that
    // moment, separated by NUL bytes.
    o.onStoppedPid = [&](int pid) {
      cmdline = fbsynctest::Slurp("/proc/" + std::to_string(pid) + "/cmdline");
    };
    Result r = RunFbSync(args, o);
    EXPECT_EQ(r.exitCode, 0) << r.All();
    // Makes sure the arguments were really read, so the missing password below is not just the
    // result of an empty read.
    ASSERT_TRUE(Contains(cmdline, "exec")) << cmdline;
    EXPECT_FALSE(Contains(cmdline, "s3cr3t")) << cmdline;
  }
}

// Standard output on a full disk: every write fails with ENOSPC.
class FullDiskBuffer : public std::streambuf {
 protected:
  // Returning eof makes the ostream set badbit on the first character that does not fit; errno is
  // set so the failure carries ENOSPC.
  int overflow(int) override {
    errno = ENOSPC;
    return traits_type::eof();
  }
  // Reporting zero bytes written makes every bulk write fail at once, even when nothing is
  // buffered.
  std::streamsize xsputn(const char*, std::streamsize) override {
    errno = ENOSPC;
    return 0;
  }
};

// diff > /dev/full: the script did not reach its reader, an error (exit 1)
// as with -o, and never "differences found" (exit 2).
TEST(FbSyncOutput, WriteErrorOnStandardOutputIsAnError) {
  fbtest::TempDatabase master{"UTF8", 3, "master.fdb"};
  fbtest::TempDatabase target{"UTF8", 3, "target.fdb"};
  ASSERT_TRUE(master.RunScript("create table customer (id integer);"));
  FullDiskBuffer full;
  std::ostream out(&full);
  std::ostringstream err;
  // The first element stands for the program name, as in a real argv.
  const std::vector<std::string> args = {"fbsync", "diff", master.path(), target.path()};
  // The pointers point into args, which stays alive until after fbsync::Run returns.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  // The program runs in-process with the failing stream as standard output and a string stream as
  // standard error, so the exit code and messages can be checked directly.
  const int rc = fbsync::Run(static_cast<int>(argv.size()), argv.data(), out, err, false);
  EXPECT_EQ(rc, 1) << err.str();
  EXPECT_TRUE(Contains(err.str(), "writing to standard output failed")) << err.str();
}

// A database that cannot be opened: Firebird's reason said once, in the
// user's terms, without the engine's class names.
TEST(FbSyncMessages, AttachErrorIsSaidOnce) {
  // Only the existing target is created; missing.fdb is never made, so attaching to it fails.
  fbtest::TempDatabase target{"UTF8", 3, "target.fdb"};
  const std::string missing = target.dir().file("missing.fdb");
  // The missing file is the first database for diff and the second for apply, so the attach
  // failure is checked in both places.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"diff", missing, target.path()},
        std::vector<std::string>{"apply", target.path(), missing}}) {
    Result r = RunFbSync(args);
    EXPECT_EQ(r.exitCode, 1) << r.All();
    // Exactly one occurrence: Firebird's reason is printed once, not repeated by each layer it
    // passes through.
    EXPECT_EQ(fbsynctest::Count(r.err, "No such file or directory"), 1) << r.err;
    EXPECT_TRUE(Contains(r.err, missing)) << r.err;
    EXPECT_FALSE(Contains(r.err, "TIBDBExtract")) << r.err;
  }
}

}  // namespace
