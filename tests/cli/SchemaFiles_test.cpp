// The wanted schema as files: a script or a dump folder as MASTER (read and
// run into a private temporary database), and fbsync dump.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FbSyncProcess.h"
#include "cli/FbSyncMaster.h"
#include "support/fbtest.h"
#include "support/upzInstall.h"
#include "support/zemdb.h"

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

// --- a dump folder on disk: nothing outside it is written, deleted or read ----

// Whether a path is a symbolic link (not followed).
bool IsLink(const std::string& path) {
  return fs::is_symlink(fs::symlink_status(path));
}

// A symbolic link wherever the dump writes (a file it writes anew, the
// order file, a kind folder, the dump folder itself): the dump refuses,
// names it, and what the link points to is neither written nor deleted.
TEST_F(SchemaFiles, DumpWritesNothingThroughASymbolicLink) {
  // The first dump has table A; the second A and B.
  fbtest::TempDatabase first{"UTF8", 3, "first.fdb"}, source{"UTF8", 3, "source.fdb"};
  ASSERT_TRUE(first.RunScript("CREATE TABLE A (X INTEGER);"));
  ASSERT_TRUE(source.RunScript("CREATE TABLE A (X INTEGER);\nCREATE TABLE B (Y INTEGER);"));
  struct Case {
    const char* link;    // made in the dump folder after the first dump
    bool toFolder;       // the link points to the outside folder, else to a file in it
    const char* folder;  // the dump folder named on the command line
  };
  const Case cases[] = {
      {"tables/B.sql", false, "d"},  // not named by order.txt: a file the dump makes anew
      {"order.txt", false, "d"},
      {"tables", true, "d"},
      {"", true, "link"},  // the dump folder is a link
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string base = dir.file("case" + std::to_string(++n));
    const std::string d = base + "/d", outside = base + "/outside";
    fs::create_directories(outside);
    for (const char* f : {"victim", "A.sql", "B.sql"}) Write(outside + "/" + f, "mine");
    const std::string victim = c.toFolder ? outside : outside + "/victim";
    std::string shown = base + "/" + c.folder;
    if (*c.link) {
      ASSERT_EQ(RunFbSync({"dump", first.path(), d}).exitCode, 0);
      fs::remove_all(d + "/" + c.link);
      fs::create_symlink(victim, d + "/" + c.link);
      shown = d + "/" + c.link;
    } else {
      fs::create_symlink(victim, shown);
    }
    Result r = RunFbSync({"dump", source.path(), base + "/" + c.folder});
    EXPECT_EQ(r.exitCode, 1) << shown << "\n" << r.All();
    EXPECT_TRUE(Contains(r.err, shown)) << r.err;
    EXPECT_TRUE(Contains(r.err, "symbolic link")) << r.err;
    EXPECT_TRUE(IsLink(shown)) << shown;
    for (const char* f : {"victim", "A.sql", "B.sql"})
      EXPECT_EQ(Slurp(outside + "/" + f), "mine") << shown << ": " << f;
    // Nothing left beside the dump folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(base), fs::directory_iterator()), 2) << shown;
  }
}

// An order file that names what the dump did not write (through a linked
// folder, into a .git folder, a user's notes): all of it stays, and so does
// everything else a folder under version control holds. The files the
// earlier dump wrote and the dump no longer has go.
TEST_F(SchemaFiles, DumpDeletesOnlyTheFilesItWrote) {
  fbtest::TempDatabase source{"UTF8", 3, "source.fdb"};
  ASSERT_TRUE(source.RunScript("CREATE TABLE A (X INTEGER);\nCREATE TABLE GONE (Y INTEGER);"));
  const std::string d = dir.file("d"), outside = dir.file("outside");
  ASSERT_EQ(RunFbSync({"dump", source.path(), d}).exitCode, 0);
  fs::create_directories(outside);
  fs::create_directories(d + "/.git/objects");
  const std::map<std::string, std::string> mine = {
      {outside + "/victim", "outside"},   {d + "/.git/config", "[core]"},
      {d + "/.git/objects/ab", "blob"},   {d + "/README.md", "the schema of zem"},
      {d + "/tables/NOTES.txt", "notes"}, {d + "/tables/OLD.sql", "kept by hand"}};
  for (const auto& [path, text] : mine) Write(path, text);
  fs::create_directory_symlink(outside, d + "/link");
  std::ofstream(d + "/order.txt", std::ios::app)
      << "link/victim\n.git/config\n.git/objects/ab\nREADME.md\ntables/NOTES.txt\n";
  ASSERT_TRUE(source.RunScript("DROP TABLE GONE;"));

  Result r = RunFbSync({"dump", source.path(), d});
  ASSERT_EQ(r.exitCode, 0) << r.All();
  for (const auto& [path, text] : mine) EXPECT_EQ(Slurp(path), text) << path;
  EXPECT_TRUE(IsLink(d + "/link"));
  EXPECT_FALSE(fs::exists(d + "/tables/GONE.sql"));
  EXPECT_EQ(Slurp(d + "/order.txt"), "tables/A.sql\n");
  // Only the folder itself in its parent: no new or old one left beside it.
  std::set<std::string> beside;
  for (const auto& e : fs::directory_iterator(dir.path()))
    beside.insert(e.path().filename().string());
  EXPECT_EQ(beside.count("d"), 1u);
  for (const std::string& b : beside) EXPECT_FALSE(b.starts_with(".d.")) << b;
  r = RunFbSync({"diff", d, source.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
}

// A dump onto a full disk fails and leaves the earlier dump whole: the same
// files, and an order file that names them.
TEST_F(SchemaFiles, DumpOntoAFullDiskLeavesTheEarlierDumpWhole) {
  upztest::TSmallDisk disk(dir.file("disk"), "2m");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Error();
  fbtest::TempDatabase source{"UTF8", 3, "source.fdb"};
  BuildWithIsql(source, script);
  const std::string d = dir.file("disk") + "/schema";
  ASSERT_EQ(RunFbSync({"dump", source.path(), d}).exitCode, 0);
  const auto before = Files(d);
  ASSERT_TRUE(source.RunScript("CREATE TABLE LATER (ID INTEGER);"));
  // The rest of the disk taken.
  {
    std::ofstream filler(dir.file("disk") + "/filler", std::ios::binary);
    const std::string block(1 << 16, 'x');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  Result r = RunFbSync({"dump", source.path(), d});
  EXPECT_EQ(r.exitCode, 1) << r.All();
  EXPECT_TRUE(Contains(r.err, std::strerror(ENOSPC))) << r.err;
  EXPECT_EQ(Files(d), before);
  std::set<std::string> onDisk;
  for (const auto& e : fs::directory_iterator(dir.file("disk"))) onDisk.insert(e.path().filename());
  EXPECT_EQ(onDisk, (std::set<std::string>{"filler", "schema"}));

  fs::remove(dir.file("disk") + "/filler");
  r = RunFbSync({"dump", source.path(), d});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_TRUE(Files(d).count("tables/LATER.sql"));
}

// A dump folder as master is read from its own regular files only: a link
// (to a file, a device, a folder), a pipe, a folder or a file too large is
// refused, named, and not read.
TEST_F(SchemaFiles, ADumpFolderIsReadFromItsOwnRegularFilesOnly) {
  const std::string outside = dir.file("outside");
  fs::create_directories(outside);
  Write(outside + "/A.sql", "CREATE TABLE A (X INTEGER);\n");
  Write(outside + "/order.txt", "A.sql\n");
  struct Case {
    const char* what;
    std::function<void(const std::string& d)> make;  // makes tables/A.sql or the like
    const char* named;                               // the file the error names
    const char* why;
  };
  const Case cases[] = {
      {"link to a file",
       [](const std::string& d) { fs::create_symlink("/etc/passwd", d + "/tables/A.sql"); },
       "tables/A.sql", "a symbolic link"},
      {"link to a device",
       [](const std::string& d) { fs::create_symlink("/dev/zero", d + "/tables/A.sql"); },
       "tables/A.sql", "a symbolic link"},
      {"pipe",
       [](const std::string& d) { ASSERT_EQ(mkfifo((d + "/tables/A.sql").c_str(), 0600), 0); },
       "tables/A.sql", "a named pipe"},
      {"folder", [](const std::string& d) { fs::create_directory(d + "/tables/A.sql"); },
       "tables/A.sql", "a folder"},
      {"too large",
       [](const std::string& d) {
         Write(d + "/tables/A.sql", "CREATE TABLE A (X INTEGER);\n");
         fs::resize_file(d + "/tables/A.sql", (64u << 20) + 1);
       },
       "tables/A.sql", "more than 64 MB"},
      {"linked folder",
       [&](const std::string& d) {
         fs::remove(d + "/tables");
         fs::create_directory_symlink(outside, d + "/tables");
       },
       "tables", "a symbolic link"},
      {"linked order file",
       [&](const std::string& d) {
         fs::remove(d + "/order.txt");
         fs::create_symlink(outside + "/order.txt", d + "/order.txt");
       },
       "order.txt", "a symbolic link"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string d = dir.file("read" + std::to_string(++n));
    fs::create_directories(d + "/tables");
    Write(d + "/order.txt", "tables/A.sql\n");
    c.make(d);
    fbsynctest::RunOptions o;
    o.limitSeconds = 120;  // a safety net for a read that blocks
    Result r = RunFbSync({"diff", d, target.path()}, o);
    EXPECT_FALSE(r.hung) << c.what;
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.All();
    EXPECT_TRUE(Contains(r.err, d + "/" + c.named + " is " + c.why)) << c.what << "\n" << r.err;
    EXPECT_FALSE(Contains(r.err, "root:")) << c.what << "\n" << r.err;
  }
}

// Names with leading blanks and control characters dump and read back byte
// for byte: the database built from the dump has the very same names.
TEST_F(SchemaFiles, NamesRoundTripThroughADumpByteForByte) {
  fbtest::TempDatabase source{"UTF8", 3, "source.fdb"};
  ASSERT_TRUE(
      source.RunScript("CREATE TABLE \" lead\" (\" c\" INTEGER NOT NULL, "
                       "CONSTRAINT \" pk\" PRIMARY KEY (\" c\"));\n"
                       "CREATE TABLE \"tab\tx\" (\"bell\x07\" INTEGER);\n"
                       "CREATE INDEX \"  ix\" ON \"tab\tx\" (\"bell\x07\");\n"
                       "CREATE GENERATOR \" g\";\n"
                       "CREATE TABLE \"lead\" (X INTEGER);\n"));
  const std::string d = dir.file("d");
  Result r = RunFbSync({"dump", source.path(), d});
  ASSERT_EQ(r.exitCode, 0) << r.All();
  r = RunFbSync({"apply", d, target.path()});
  ASSERT_EQ(r.exitCode, 0) << r.All();
  const std::string names =
      "select list(n, '|') from (select '[' || trim(trailing from n) || ']' n from ("
      "select rdb$relation_name n from rdb$relations where rdb$system_flag = 0 union all "
      "select rdb$field_name from rdb$relation_fields where rdb$system_flag = 0 union all "
      "select rdb$index_name from rdb$indices where rdb$system_flag = 0 union all "
      "select rdb$generator_name from rdb$generators where rdb$system_flag = 0 union all "
      "select rdb$constraint_name from rdb$relation_constraints "
      "where rdb$constraint_type = 'PRIMARY KEY') order by 1)";
  const std::string want = zemdb::Scalar(source.path(), names);
  EXPECT_TRUE(Contains(want, "[ lead]")) << want;
  EXPECT_EQ(zemdb::Scalar(target.path(), names), want);
  for (const auto& [m, t] : std::vector<std::pair<std::string, std::string>>{
           {d, source.path()}, {source.path(), target.path()}}) {
    r = RunFbSync({"diff", m, t});
    EXPECT_EQ(r.exitCode, 0) << m << " -> " << t << "\n" << r.All();
  }
}

}  // namespace
