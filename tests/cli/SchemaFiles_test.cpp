// The wanted schema as files: a script or a dump folder as MASTER (read and
// run into a private temporary database), and fbsync dump.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FbSyncProcess.h"
#include "cli/FbSyncMaster.h"
#include "support/fbtest.h"

namespace {

namespace fs = std::filesystem;
using fbsynctest::Contains;
using fbsynctest::Result;
using fbsynctest::RunFbSync;
using fbsynctest::Slurp;

// One of each kind, the way a DBA writes them: comments, SET TERM, a
// procedure that reads a view, a computed column, an unnamed check, a
// Vietnamese description.
const char* kSchema = R"(SET SQL DIALECT 3;
/* The customers and their invoices. */
CREATE DOMAIN D_MONEY AS NUMERIC(15,2) DEFAULT 0;
CREATE EXCEPTION E_NEG 'negative total';  -- raised by P_TOTAL
CREATE GENERATOR G_ID;
CREATE TABLE CUSTOMER (ID INTEGER NOT NULL, NAME VARCHAR(40), BALANCE D_MONEY,
  CONSTRAINT PK_CUSTOMER PRIMARY KEY (ID), CHECK (BALANCE >= -1000));
CREATE TABLE INVOICE (ID INTEGER NOT NULL, CUSTOMER_ID INTEGER, AMOUNT D_MONEY,
  TAX COMPUTED BY (AMOUNT / 10),
  CONSTRAINT PK_INVOICE PRIMARY KEY (ID),
  CONSTRAINT FK_INVOICE_CUSTOMER FOREIGN KEY (CUSTOMER_ID) REFERENCES CUSTOMER (ID));
CREATE UNIQUE INDEX UIX_CUSTOMER_NAME ON CUSTOMER (NAME);
CREATE VIEW V_TOTALS (CUSTOMER_ID, TOTAL) AS
  SELECT CUSTOMER_ID, SUM(AMOUNT) FROM INVOICE GROUP BY CUSTOMER_ID;
COMMENT ON TABLE CUSTOMER IS 'Khách hàng; those who pay';
SET TERM ^ ;
CREATE PROCEDURE P_TOTAL (CID INTEGER) RETURNS (TOTAL NUMERIC(15,2)) AS
BEGIN
  SELECT TOTAL FROM V_TOTALS WHERE CUSTOMER_ID = :CID INTO :TOTAL; /* ; inside */
  IF (TOTAL < 0) THEN EXCEPTION E_NEG;
  SUSPEND;
END^
CREATE TRIGGER CUSTOMER_BI FOR CUSTOMER BEFORE INSERT AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G_ID, 1);
END^
SET TERM ; ^
CREATE ROLE CLERK;
GRANT SELECT ON V_TOTALS TO CLERK;
GRANT EXECUTE ON PROCEDURE P_TOTAL TO CLERK;
)";

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every file of a folder, by relative path.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> r;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) r[fs::relative(e.path(), dir).string()] = Slurp(e.path().string());
  return r;
}

// The dump's files concatenated in its creation order.
std::string Concatenation(const std::string& dir) {
  std::string all;
  std::ifstream order(dir + "/order.txt");
  for (std::string name; std::getline(order, name);) all += Slurp(dir + "/" + name);
  return all;
}

class SchemaFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    script = dir.file("schema.sql");
    Write(script, kSchema);
  }
  // A database built from a script file by isql-fb, as a DBA builds one.
  void BuildWithIsql(const fbtest::TempDatabase& db, const std::string& file) {
    fbtest::IsqlResult r = fbtest::RunIsqlFile(db.path(), file);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  fbtest::TempDir dir;
  std::string script;
  fbtest::TempDatabase target{"UTF8", 3, "target.fdb"};
};

// --- a script as master -------------------------------------------------------

TEST_F(SchemaFiles, ScriptAsMasterConvergesAnEmptyDatabaseAndAgreesWithIsql) {
  fbtest::TempDatabase built{"UTF8", 3, "built.fdb"};
  BuildWithIsql(built, script);

  Result r = RunFbSync({"diff", script, target.path()});
  EXPECT_EQ(r.exitCode, 2) << r.All();
  r = RunFbSync({"apply", script, target.path()});
  ASSERT_EQ(r.exitCode, 0) << r.All();
  EXPECT_TRUE(Contains(r.out, "P_TOTAL")) << r.out;
  // Nothing is left to do, and the database agrees with isql-fb's both ways.
  for (const auto& [m, t] :
       std::vector<std::pair<std::string, std::string>>{{script, target.path()},
                                                        {script, built.path()},
                                                        {built.path(), target.path()},
                                                        {target.path(), built.path()}}) {
    r = RunFbSync({"diff", m, t});
    EXPECT_EQ(r.exitCode, 0) << m << " -> " << t << "\n" << r.All();
  }
}

TEST_F(SchemaFiles, CreateDatabaseGivesTheCharacterSetAndNoFileIsMadeWhereItSays) {
  const std::string elsewhere = dir.file("elsewhere.fdb"), other = dir.file("other.fdb");
  Write(script, "SET SQL DIALECT 3;\nCREATE DATABASE '" + elsewhere +
                    "' USER 'SYSDBA' DEFAULT CHARACTER SET WIN1252;\n"
                    "CONNECT '" +
                    other +
                    "';\n"
                    "CREATE TABLE T (NAME VARCHAR(10), NOTE VARCHAR(10) CHARACTER SET UTF8);\n");
  fbtest::TempDatabase win{"WIN1252", 3, "win.fdb"};
  ASSERT_TRUE(
      win.RunScript("CREATE TABLE T (NAME VARCHAR(10), NOTE VARCHAR(10) CHARACTER SET UTF8);\n"));
  Result r = RunFbSync({"diff", script, win.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  struct stat st {};
  EXPECT_NE(stat(elsewhere.c_str(), &st), 0) << "CREATE DATABASE made " << elsewhere;
  EXPECT_NE(stat(other.c_str(), &st), 0);
}

struct BadScript {
  const char* name;
  const char* text;
  const char* where;    // the file's line named
  const char* message;  // Firebird's text, or ours
};

TEST_F(SchemaFiles, ScriptThatDoesNotBuildIsAnErrorNamingItsLineAndFirebirdsText) {
  const BadScript cases[] = {
      {"unknown domain",
       "CREATE TABLE A (X INTEGER);\n\n/* next */\nCREATE TABLE B (Y INTEGER,\n  Z NO_SUCH);\n",
       "schema.sql, line 4", "NO_SUCH"},
      {"syntax", "CREATE TABLE A (X INTEGER);\nCREAT TABLE B (Y INTEGER);\n", "schema.sql, line 2",
       "CREAT"},
      {"procedure body",
       "SET TERM ^ ;\nCREATE PROCEDURE P AS\nBEGIN\n  NO_SUCH = 1;\nEND^\nSET TERM ; ^\n",
       "schema.sql, line 4", "NO_SUCH"},
      {"blank lines before", "CREATE TABLE A (X INTEGER);\n\n\nCREAT TABLE B (Y INTEGER);\n",
       "schema.sql, line 4", "CREAT"},
      {"the first statement", "CREATE TABLE A (X NO_SUCH);\n", "schema.sql, line 1", "NO_SUCH"},
      {"shell command", "CREATE TABLE A (X INTEGER);\nSHELL touch /tmp/fbsync-shell;\n",
       "schema.sql, line 2", "SHELL"},
      {"two databases", "CREATE DATABASE 'a.fdb';\nCREATE DATABASE 'b.fdb';\n",
       "schema.sql, line 2", "second database"},
  };
  fbtest::TempDatabase empty{"UTF8", 3, "empty.fdb"};
  for (const BadScript& c : cases) {
    Write(script, c.text);
    for (const char* command : {"diff", "apply"}) {
      Result r = RunFbSync({command, script, target.path()});
      EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.All();
      EXPECT_TRUE(Contains(r.err, c.where)) << c.name << "\n" << r.err;
      EXPECT_TRUE(Contains(r.err, c.message)) << c.name << "\n" << r.err;
    }
    // Nothing reached the target.
    Result r = RunFbSync({"diff", empty.path(), target.path()});
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.All();
  }
}

TEST_F(SchemaFiles, TheTemporaryDatabaseGoesAlsoWhenTheRunIsKilled) {
  const std::string tmp = dir.file("tmp");
  fs::create_directory(tmp);
  Result r = RunFbSync({"diff", script, target.path()}, {"TMPDIR=" + tmp});
  EXPECT_EQ(r.exitCode, 2) << r.All();
  EXPECT_TRUE(fs::is_empty(tmp));
  // Killed (SIGKILL) after the first statement it ran on the target.
  r = RunFbSync({"apply", script, target.path()}, {"TMPDIR=" + tmp, "FBSYNC_TEST_KILL_AFTER=1"});
  EXPECT_EQ(r.exitCode, 128 + 9) << r.All();
  // The watchdog removes it once the program is gone; a safety limit only.
  for (int i = 0; i < 600 && !fs::is_empty(tmp); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
}

// --- dump ---------------------------------------------------------------------

TEST_F(SchemaFiles, DumpBuildsWithIsqlAndReadsBackAsMaster) {
  fbtest::TempDatabase source{"UTF8", 3, "source.fdb"};
  BuildWithIsql(source, script);
  const std::string d = dir.file("dump");
  Result r = RunFbSync({"dump", source.path(), d});
  ASSERT_EQ(r.exitCode, 0) << r.All();
  std::map<std::string, std::string> files = Files(d);
  for (const char* f : {"order.txt", "tables/CUSTOMER.sql", "tables/INVOICE.sql",
                        "views/V_TOTALS.sql", "procedures/P_TOTAL.sql", "triggers/CUSTOMER_BI.sql",
                        "domains/D_MONEY.sql", "foreign-keys/FK_INVOICE_CUSTOMER.sql"})
    EXPECT_TRUE(files.count(f)) << f;
  EXPECT_TRUE(Contains(files["tables/CUSTOMER.sql"], "Khách hàng"));

  // isql-fb of the concatenation in creation order builds the same schema.
  const std::string all = dir.file("all.sql");
  Write(all, Concatenation(d));
  fbtest::TempDatabase rebuilt{"UTF8", 3, "rebuilt.fdb"};
  BuildWithIsql(rebuilt, all);
  for (const auto& [m, t] : std::vector<std::pair<std::string, std::string>>{
           {source.path(), rebuilt.path()}, {rebuilt.path(), source.path()}, {d, source.path()}}) {
    r = RunFbSync({"diff", m, t});
    EXPECT_EQ(r.exitCode, 0) << m << " -> " << t << "\n" << r.All();
  }
  // A dump is a master for apply too.
  r = RunFbSync({"apply", d, target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  r = RunFbSync({"diff", source.path(), target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();

  // A file of the folder that does not build is named with its own line.
  Write(d + "/views/V_TOTALS.sql", "\n" + files["views/V_TOTALS.sql"] + "CREAT VIEW X;\n");
  r = RunFbSync({"diff", d, source.path()});
  EXPECT_EQ(r.exitCode, 1) << r.All();
  const int line = fbsynctest::Count(files["views/V_TOTALS.sql"], "\n") + 2;
  EXPECT_TRUE(Contains(r.err, d + "/views/V_TOTALS.sql, line " + std::to_string(line))) << r.err;
  EXPECT_TRUE(Contains(r.err, "CREAT")) << r.err;
}

// Routines and a trigger of the UDR engine (the tests' module upz_udr): each
// declaration is one file with its comments, those of its parameters
// included, and the dump and the script both build the same schema.
TEST_F(SchemaFiles, ExternalRoutinesDumpWithTheirCommentsAndReadBackAsMaster) {
  const std::string udr = dir.file("udr.sql");
  Write(udr, R"(CREATE TABLE T (ID INTEGER, MARKED INTEGER);
CREATE FUNCTION F_SUM (A INTEGER, B INTEGER) RETURNS INTEGER
  EXTERNAL NAME 'upz_udr!sum_int' ENGINE UDR;
CREATE PROCEDURE P_ROWS (N INTEGER) RETURNS (I INTEGER)
  EXTERNAL NAME 'upz_udr!gen_rows' ENGINE UDR;
SET TERM ^ ;
CREATE TRIGGER T_MARK FOR T BEFORE INSERT
  EXTERNAL NAME 'upz_udr!set_column' ENGINE UDR AS 'MARKED'^
SET TERM ; ^
COMMENT ON FUNCTION PARAMETER F_SUM.A IS 'the first';
COMMENT ON PROCEDURE PARAMETER P_ROWS.N IS 'how many';
)");
  fbtest::TempDatabase source{"UTF8", 3, "source.fdb"};
  BuildWithIsql(source, udr);
  const std::string d = dir.file("dump");
  Result r = RunFbSync({"dump", source.path(), d});
  ASSERT_EQ(r.exitCode, 0) << r.All();
  std::map<std::string, std::string> files = Files(d);
  for (const auto& [file, text] : std::vector<std::pair<std::string, std::string>>{
           {"function-stubs/F_SUM.sql", "EXTERNAL NAME 'upz_udr!sum_int' ENGINE UDR"},
           {"function-stubs/F_SUM.sql", "COMMENT ON FUNCTION PARAMETER F_SUM.A"},
           {"procedure-stubs/P_ROWS.sql", "EXTERNAL NAME 'upz_udr!gen_rows' ENGINE UDR"},
           {"procedure-stubs/P_ROWS.sql", "COMMENT ON PROCEDURE PARAMETER P_ROWS.N"},
           {"triggers/T_MARK.sql", "EXTERNAL NAME 'upz_udr!set_column' ENGINE UDR AS 'MARKED'"}})
    EXPECT_TRUE(Contains(files[file], text)) << file << ":\n" << files[file];
  for (const auto& [file, text] : files)
    EXPECT_FALSE(file.starts_with("other/")) << file << ":\n" << text;
  for (const std::string& master : {udr, d}) {
    r = RunFbSync({"diff", master, source.path()});
    EXPECT_EQ(r.exitCode, 0) << master << "\n" << r.All();
  }
}

TEST_F(SchemaFiles, DumpIsByteStableAndOneChangedTableChangesOneFile) {
  fbtest::TempDatabase source{"UTF8", 3, "source.fdb"};
  BuildWithIsql(source, script);
  const std::string d1 = dir.file("d1"), d2 = dir.file("d2");
  ASSERT_EQ(RunFbSync({"dump", source.path(), d1}).exitCode, 0);
  ASSERT_EQ(RunFbSync({"dump", source.path(), d2}).exitCode, 0);
  const auto first = Files(d1);
  EXPECT_EQ(first, Files(d2));
  // Dumped again over itself: the same bytes.
  ASSERT_EQ(RunFbSync({"dump", source.path(), d1}).exitCode, 0);
  EXPECT_EQ(first, Files(d1));
  // No path in it (of the database, the dump, or a temporary one).
  for (const auto& [name, text] : first) {
    EXPECT_FALSE(Contains(text, dir.path())) << name;
    EXPECT_FALSE(Contains(text, "fbsync-")) << name;
  }

  // One table changed: one file changed.
  ASSERT_TRUE(source.RunScript("ALTER TABLE CUSTOMER ADD PHONE VARCHAR(20);"));
  const std::string d3 = dir.file("d3");
  ASSERT_EQ(RunFbSync({"dump", source.path(), d3}).exitCode, 0);
  const auto changed = Files(d3);
  std::set<std::string> differing;
  for (const auto& [name, text] : changed)
    if (!first.count(name) || first.at(name) != text) differing.insert(name);
  for (const auto& [name, text] : first)
    if (!changed.count(name)) differing.insert(name);
  EXPECT_EQ(differing, std::set<std::string>{"tables/CUSTOMER.sql"});

  // The earlier dump folder takes the new one: a dropped object's file goes.
  ASSERT_TRUE(source.RunScript("DROP INDEX UIX_CUSTOMER_NAME;"));
  ASSERT_EQ(RunFbSync({"dump", source.path(), d1}).exitCode, 0);
  EXPECT_FALSE(Files(d1).count("indices/UIX_CUSTOMER_NAME.sql"));
}

TEST_F(SchemaFiles, AnEmptyDatabaseDumpsToAnEmptyListThatReadsBack) {
  fbtest::TempDatabase source{"UTF8", 3, "source.fdb"};
  const std::string d = dir.file("empty");
  Result r = RunFbSync({"dump", source.path(), d});
  ASSERT_EQ(r.exitCode, 0) << r.All();
  EXPECT_EQ(Files(d), (std::map<std::string, std::string>{{"order.txt", ""}}));
  r = RunFbSync({"diff", d, target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
}

TEST_F(SchemaFiles, DumpRefusesAFolderThatHoldsSomethingElse) {
  fbtest::TempDatabase source{"UTF8", 3, "source.fdb"};
  const std::string d = dir.file("busy");
  fs::create_directory(d);
  Write(d + "/notes.txt", "mine");
  Result r = RunFbSync({"dump", source.path(), d});
  EXPECT_EQ(r.exitCode, 1) << r.All();
  EXPECT_TRUE(Contains(r.err, "holds no dump")) << r.err;
  EXPECT_EQ(Slurp(d + "/notes.txt"), "mine");
}

}  // namespace
