// Script text rendering of the statement list (GetScript).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/dbcIBSQLExec.h"
#include "engine/script/dbcSQL_Exec.h"

namespace {

using Lines = std::vector<std::string>;

// GetScript appends to the list it is given, so an empty list leaves only this script's lines. The
// renumber flag is passed through unchanged; the last test shows it decides whether each
// statement's Line is rewritten.
Lines Render(TSQLExec& exec, bool renumber = false) {
  TStringList out;
  exec.GetScript(out, renumber);
  return out.Lines();
}

// Joins line groups in order, so an expected script can be built from the shared SET TERM pieces
// and the lines of each case.
Lines Concat(std::initializer_list<Lines> parts) {
  Lines r;
  for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

// The lines that open and close a terminator block around procedures and triggers, each followed
// by one empty line; the tests splice them around every expected block.
const Lines kSetTermOn = {"SET TERM ^ ;", ""};
const Lines kSetTermOff = {"SET TERM ; ^", ""};

}  // namespace

// The script of a comparison as the updater builds it: header, sections, a run
// of procedures and triggers with a comment inside, views, a trailing trigger.
TEST(ScriptText, MixedScriptWithHeaderSectionsAndTerminatorBlocks) {
  // TIBSQLExec starts in the InterBase dialect, the only one here that gets SET TERM blocks.
  TIBSQLExec exec;
  // The CR LF breaks split this header into three rendered lines, and its trailing CR LF adds no
  // empty line after them.
  exec.AddComment(
      "/* Server version: WI-V3.0.11 \r\n   SQLDialect: 3. ODS: 12.0.\r\n   Page size: 8192. "
      "*/\r\n");
  // Each header statement takes the default ";" terminator and is followed by an empty line.
  exec.Add("SET NAMES WIN1258", stSetNames, "WIN1258");
  exec.Add("SET SQL DIALECT 3", stSqlDialect, "3");
  exec.Add("CONNECT 'D:\\DATA\\ZEM.FDB' USER 'SYSDBA' PASSWORD 'pw'", stConnect);
  exec.Add("SET AUTODDL ON", stSet);
  exec.AddComment("/* Create table... */");
  exec.Add("CREATE TABLE T (\r\n  ID INTEGER NOT NULL\r\n)", stStatement, "T", dboTable, odbCreate);
  // A comment made only of CR LF renders as a single empty line, which marks the end of the table
  // section.
  exec.AddComment("\r\n");  // section end
  // A procedure opens a SET TERM block; its lines are kept as written and followed by "^" and an
  // empty line.
  exec.Add("CREATE PROCEDURE P\r\nAS\r\nBEGIN\r\n  EXIT;\r\nEND", stProcedure, "P", dboProcedure,
           odbCreate);
  // A comment between two block members leaves the block open, so the trigger after it shares the
  // same block.
  exec.AddComment("/* between */");
  exec.Add("CREATE TRIGGER TR FOR T\r\nACTIVE BEFORE INSERT\r\nAS\r\nBEGIN\r\nEND", stTrigger, "TR",
           dboTrigger, odbCreate);
  // This field statement is the first statement after the block that is neither a procedure, a
  // trigger nor a comment, so the block is closed just before it.
  exec.Add("ALTER TABLE T ADD X INTEGER", stStatement, "X", dboField, odbCreate, "T");
  exec.Add("CREATE VIEW V AS SELECT ID FROM T", stStatement, "V", dboView, odbCreate);
  // A view of several lines gets its ";" on a line of its own, while the one-line view V has it
  // appended to its text.
  exec.Add("CREATE VIEW W (ID)\r\nAS\r\nSELECT ID FROM T", stStatement, "W", dboView, odbCreate);
  // A trailing trigger opens a new block, and the end of the script closes it.
  exec.Add("CREATE TRIGGER T2 FOR T\r\nAS\r\nBEGIN\r\nEND", stTrigger, "T2", dboTrigger, odbCreate);

  const Lines expected = {
      "/* Server version: WI-V3.0.11 ",
      "   SQLDialect: 3. ODS: 12.0.",
      "   Page size: 8192. */",
      "SET NAMES WIN1258;",
      "",
      "SET SQL DIALECT 3;",
      "",
      "CONNECT 'D:\\DATA\\ZEM.FDB' USER 'SYSDBA' PASSWORD 'pw';",
      "",
      "SET AUTODDL ON;",
      "",
      "/* Create table... */",
      "CREATE TABLE T (",
      "  ID INTEGER NOT NULL",
      ");",
      "",
      "",  // the section end
      "SET TERM ^ ;",
      "",
      "CREATE PROCEDURE P",
      "AS",
      "BEGIN",
      "  EXIT;",
      "END",
      "^",
      "",
      "/* between */",  // a comment stays inside the block
      "CREATE TRIGGER TR FOR T",
      "ACTIVE BEFORE INSERT",
      "AS",
      "BEGIN",
      "END",
      "^",
      "",
      "SET TERM ; ^",
      "",
      "ALTER TABLE T ADD X INTEGER;",
      "",
      "CREATE VIEW V AS SELECT ID FROM T;",
      "",
      "CREATE VIEW W (ID)",
      "AS",
      "SELECT ID FROM T",
      ";",
      "",
      "SET TERM ^ ;",
      "",
      "CREATE TRIGGER T2 FOR T",
      "AS",
      "BEGIN",
      "END",
      "^",
      "",
      "SET TERM ; ^",  // a script ending in a trigger closes its block
      "",
  };
  EXPECT_EQ(Render(exec), expected);

  // Every line break of the script is CR LF; no line carries a CR or LF of its own.
  TStringList out;
  // The script is rendered again into a plain list so that every line can be checked for CR or LF
  // characters left over after splitting.
  exec.GetScript(out, false);
  for (const auto& l : out) EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << l;
}

// One statement at a time: which rule applies and which terminator it takes.
TEST(ScriptText, RenderingRulesByStatementKind) {
  // One row per statement: the dialect, the kind and object attributes, the text and explicit
  // terminator passed to Add, and the lines expected for that statement alone.
  struct Case {
    const char* name;
    TDatabaseType db;
    TStatType typ;
    TDbObject objType;
    TDbOperation op;
    const char* text;
    const char* term;
    Lines expected;
  };
  // Where the terminator a statement ends with carries a trailing CR LF, the statement is followed
  // by an empty line. For example, the default ";\r\n" gives "X;" and "", while the explicit " !!"
  // gives only "DROP TABLE T !!". Rule e ignores Term and uses the dialect default, so "!!" never
  // appears there.
  const Case cases[] = {
      // rule a: procedures, triggers and package creation, text untrimmed + "^"
      {"a procedure", dbInterBase, stProcedure, dboProcedure, odbCreate, "  \r\n  BODY  \r\n", "!!",
       Concat({kSetTermOn, {"  ", "  BODY  ", "^", ""}, kSetTermOff})},
      {"a trigger", dbInterBase, stTrigger, dboTrigger, odbAlter,
       "ALTER TRIGGER TR\r\nAS BEGIN END", "",
       Concat({kSetTermOn, {"ALTER TRIGGER TR", "AS BEGIN END", "^", ""}, kSetTermOff})},
      {"a package create",
       dbInterBase,
       stStatement,
       dboPackage,
       odbCreate,
       "CREATE PACKAGE K",
       "!!",
       {"CREATE PACKAGE K", "^", ""}},
      {"a package drop is rule d",
       dbInterBase,
       stStatement,
       dboPackage,
       odbDrop,
       "DROP PACKAGE K",
       "!!",
       {"DROP PACKAGE K!!"}},
      {"a Oracle procedure",
       dbOracle,
       stProcedure,
       dboProcedure,
       odbCreate,
       "P\r\nEND;",
       "",
       {"P", "END;", "/", ""}},
      {"a MSSQL procedure",
       dbMSSQL,
       stProcedure,
       dboProcedure,
       odbCreate,
       " P\r\nEND ",
       "",
       {"P", "END", "GO", ""}},
      {"a generic procedure",
       dbAbstract,
       stProcedure,
       dboProcedure,
       odbCreate,
       "P",
       "!!",
       {"P;", ""}},
      // rule b: descriptions always end in ";"
      {"b description",
       dbInterBase,
       stDescription,
       dboTable,
       odbDescription,
       " COMMENT ON TABLE T IS 'x' ",
       "!!",
       {"COMMENT ON TABLE T IS 'x';", ""}},
      {"b description MSSQL",
       dbMSSQL,
       stDescription,
       dboTable,
       odbDescription,
       "D",
       "",
       {"D;", ""}},
      // rule c: views
      {"c one-line view",
       dbInterBase,
       stStatement,
       dboView,
       odbCreate,
       "  CREATE VIEW V AS X  ",
       "!!",
       {"CREATE VIEW V AS X;", ""}},
      {"c view of several lines",
       dbInterBase,
       stStatement,
       dboView,
       odbCreate,
       "CREATE VIEW V\r\nAS X\r\n\r\n",
       "!!",
       {"CREATE VIEW V", "AS X", ";", ""}},
      {"c view drop",
       dbInterBase,
       stStatement,
       dboView,
       odbDrop,
       "DROP VIEW V",
       "",
       {"DROP VIEW V;", ""}},
      {"c view insert before rule e",
       dbInterBase,
       stInsert,
       dboView,
       odbInsert,
       "INSERT\r\nINTO V",
       "",
       {"INSERT", "INTO V", ";", ""}},
      {"c one-line view MSSQL",
       dbMSSQL,
       stStatement,
       dboView,
       odbCreate,
       "CREATE VIEW V AS X",
       "",
       {"CREATE VIEW V AS X", "", "GO", ""}},
      // rule d: the statement's own terminator
      {"d statement",
       dbInterBase,
       stStatement,
       dboTable,
       odbCreate,
       "\r\nCREATE TABLE T (X INT)\r\n",
       "",
       {"CREATE TABLE T (X INT);", ""}},
      {"d statement with its terminator",
       dbInterBase,
       stStatement,
       dboTable,
       odbCreate,
       "DROP TABLE T",
       " !!",
       {"DROP TABLE T !!"}},
      {"d connect",
       dbInterBase,
       stConnect,
       dboUnknown,
       odbUnknown,
       "CONNECT 'a'",
       "",
       {"CONNECT 'a';", ""}},
      {"d create database",
       dbInterBase,
       stCreateDb,
       dboUnknown,
       odbUnknown,
       "CREATE DATABASE 'a'",
       "^\r\n",
       {"CREATE DATABASE 'a'^", ""}},
      {"d set",
       dbInterBase,
       stSet,
       dboUnknown,
       odbUnknown,
       "SET AUTODDL ON",
       "",
       {"SET AUTODDL ON;", ""}},
      {"d set names",
       dbInterBase,
       stSetNames,
       dboUnknown,
       odbUnknown,
       "SET NAMES UTF8",
       "",
       {"SET NAMES UTF8;", ""}},
      {"d charset",
       dbInterBase,
       stCharSet,
       dboUnknown,
       odbUnknown,
       "SET NAMES NONE",
       "-",
       {"SET NAMES NONE-"}},
      {"d dialect",
       dbInterBase,
       stSqlDialect,
       dboUnknown,
       odbUnknown,
       "SET SQL DIALECT 3",
       "",
       {"SET SQL DIALECT 3;", ""}},
      {"d statement MSSQL",
       dbMSSQL,
       stStatement,
       dboTable,
       odbCreate,
       "CREATE TABLE T",
       "",
       {"CREATE TABLE T", "GO", ""}},
      {"d field statement with LF breaks",
       dbInterBase,
       stStatement,
       dboField,
       odbAlter,
       "ALTER TABLE T\r\nALTER X TYPE INTEGER",
       "",
       {"ALTER TABLE T", "ALTER X TYPE INTEGER;", ""}},
      // rule e: the dialect's default terminator, whatever Term says
      {"e reconnect",
       dbInterBase,
       stReconnect,
       dboUnknown,
       odbUnknown,
       "RECONNECT",
       "!!",
       {"RECONNECT;", ""}},
      {"e blob file",
       dbInterBase,
       stSetBlobFile,
       dboUnknown,
       odbUnknown,
       "SET BLOBFILE 'b.lob'",
       "!!",
       {"SET BLOBFILE 'b.lob';", ""}},
      {"e insert",
       dbInterBase,
       stInsert,
       dboTable,
       odbInsert,
       "INSERT INTO T VALUES (1)",
       "!!",
       {"INSERT INTO T VALUES (1);", ""}},
      {"e update",
       dbInterBase,
       stUpdate,
       dboTable,
       odbUpdate,
       "UPDATE T SET X = 1",
       "!!",
       {"UPDATE T SET X = 1;", ""}},
      {"e delete",
       dbInterBase,
       stDelete,
       dboTable,
       odbDelete,
       "DELETE FROM T",
       "!!",
       {"DELETE FROM T;", ""}},
      {"e delete MSSQL",
       dbMSSQL,
       stDelete,
       dboTable,
       odbDelete,
       "DELETE FROM T",
       "",
       {"DELETE FROM T", "GO", ""}},
      // rule f: the trimmed text alone
      {"f commit",
       dbInterBase,
       st_Commit,
       dboUnknown,
       odbCommit,
       "COMMIT WORK;",
       "!!",
       {"COMMIT WORK;"}},
      {"f comment",
       dbInterBase,
       stComment,
       dboUnknown,
       odbComment,
       " /* Drop Index... */ ",
       "!!",
       {"/* Drop Index... */"}},
      {"f empty comment", dbInterBase, stComment, dboUnknown, odbComment, "", "", {""}},
      {"f section end", dbInterBase, stComment, dboUnknown, odbComment, "\r\n", "", {""}},
      {"f select",
       dbInterBase,
       stSelect,
       dboUnknown,
       odbUnknown,
       "SELECT 1\r\nFROM RDB$DATABASE",
       "",
       {"SELECT 1", "FROM RDB$DATABASE"}},
      {"f execute block",
       dbInterBase,
       stExecuteBlock,
       dboUnknown,
       odbUnknown,
       "EXECUTE BLOCK AS BEGIN END",
       "",
       {"EXECUTE BLOCK AS BEGIN END"}},
      {"f package", dbInterBase, stPackage, dboPackage, odbAlter, "PACKAGE K", "!!", {"PACKAGE K"}},
  };
  // Each case uses a fresh list set to its dialect, so no block state carries over from one case
  // to the next.
  for (const auto& c : cases) {
    TSQLExec exec;
    exec.SetDatabaseType(c.db);
    // Add gets "N" as the object name and an empty owner. The assert stops the case when Add
    // returns null, because rendering an empty list would fail less clearly.
    ASSERT_NE(exec.Add(c.text, c.typ, "N", c.objType, c.op, "", c.term), nullptr) << c.name;
    EXPECT_EQ(Render(exec), c.expected) << c.name;
  }
}

TEST(ScriptText, TerminatorBlocksAroundRunsOfProceduresAndTriggers) {
  // Disabled defaults to false, so most items give only a kind and a text.
  struct Item {
    TStatType typ;
    const char* text;
    bool disabled = false;
  };
  struct Case {
    const char* name;
    std::vector<Item> items;
    Lines expected;
  };
  // The cases show that blocks open only at an enabled procedure or trigger and close at the next
  // enabled statement that is not a comment. Disabled statements render nothing and leave the
  // block state unchanged.
  const Case cases[] = {
      {"procedure, comment, trigger, table statement",
       {{stProcedure, "P"}, {stComment, "/* c */"}, {stTrigger, "TR"}, {stStatement, "S"}},
       Concat({kSetTermOn, {"P", "^", "", "/* c */", "TR", "^", ""}, kSetTermOff, {"S;", ""}})},
      {"a comment after the block stays inside it until the next statement",
       {{stTrigger, "TR"}, {stComment, "/* c */"}},
       Concat({kSetTermOn, {"TR", "^", "", "/* c */"}, kSetTermOff})},
      {"a comment before a block is outside it",
       {{stComment, "/* c */"}, {stProcedure, "P"}},
       Concat({{"/* c */"}, kSetTermOn, {"P", "^", ""}, kSetTermOff})},
      {"each statement kind other than a comment closes the block",
       {{stProcedure, "P"}, {st_Commit, "COMMIT WORK;"}, {stProcedure, "Q"}, {stSet, "SET X"}},
       Concat({kSetTermOn,
               {"P", "^", ""},
               kSetTermOff,
               {"COMMIT WORK;"},
               kSetTermOn,
               {"Q", "^", ""},
               kSetTermOff,
               {"SET X;", ""}})},
      {"a disabled procedure opens no block",
       {{stStatement, "S"}, {stProcedure, "P", true}, {stStatement, "T"}},
       {"S;", "", "T;", ""}},
      {"a disabled statement does not close the block",
       {{stProcedure, "P"}, {stStatement, "S", true}, {stTrigger, "TR"}},
       Concat({kSetTermOn, {"P", "^", "", "TR", "^", ""}, kSetTermOff})},
      {"everything disabled", {{stProcedure, "P", true}, {stComment, "/* */", true}}, {}},
      {"empty list", {}, {}},
  };
  for (const auto& c : cases) {
    TIBSQLExec exec;
    for (const auto& it : c.items) {
      // With only text and kind, Add takes its defaults for name, object, operation and
      // terminator. Disabled is set after Add, because Add itself stores every statement as
      // enabled.
      TStatement* st = exec.Add(it.text, it.typ);
      ASSERT_NE(st, nullptr);
      st->Disabled = it.disabled;
    }
    EXPECT_EQ(Render(exec), c.expected) << c.name;
  }
}

// In the Oracle dialect a procedure ends with "/" and opens no block, and the comment is followed
// by no empty line.
TEST(ScriptText, NoTerminatorBlocksForOtherDialects) {
  TSQLExec exec;
  exec.SetDatabaseType(dbOracle);
  exec.Add("P", stProcedure);
  exec.Add("/* c */", stComment);
  exec.Add("S", stStatement);
  EXPECT_EQ(Render(exec), (Lines{"P", "/", "", "/* c */", "S;", ""}));
}

TEST(ScriptText, GenerateCommit) {
  struct Case {
    TDatabaseType db;
    bool generate;
    Lines expected;
  };
  // The InterBase script without COMMIT lines; the third case shows where commits are inserted
  // into this same sequence.
  const Lines plain = Concat({{"A;", ""},
                              kSetTermOn,
                              {"P", "^", "", "TR", "^", "", "/* c */"},
                              kSetTermOff,
                              {"D;", "", "I;", "", "SET AUTODDL ON;", ""}});
  const Case cases[] = {
      {dbInterBase, false, plain},
      // other dialects: no SET TERM blocks and no COMMIT lines
      {dbAbstract,
       true,
       {"A;", "", "P;", "", "TR;", "", "/* c */", "D;", "", "I;", "", "SET AUTODDL ON;", ""}},
      {dbInterBase, true,
       Concat({{"A;", "", "COMMIT WORK;"},
               kSetTermOn,
               {"P", "^", "", "COMMIT WORK ^", "TR", "^", "", "COMMIT WORK ^", "/* c */"},
               kSetTermOff,
               {"D;", "", "COMMIT WORK;", "I;", "", "SET AUTODDL ON;", ""}})},
  };
  for (const auto& c : cases) {
    TSQLExec exec;
    exec.SetDatabaseType(c.db);
    // The flag lives in the compare options under the server options; the dbAbstract case shows
    // that setting it has no effect outside the InterBase dialect.
    exec.IBServerOptions().IBCompareOptions().SetGenerateCOMMIT(c.generate);
    exec.Add("A", stStatement, "A", dboTable, odbCreate);
    exec.Add("P", stProcedure, "P", dboProcedure, odbCreate);
    exec.Add("TR", stTrigger, "TR", dboTrigger, odbCreate);
    exec.Add("/* c */", stComment);
    exec.Add("D", stDescription, "T", dboTable, odbDescription);
    exec.Add("I", stInsert, "T", dboTable, odbInsert);
    exec.Add("SET AUTODDL ON", stSet);
    EXPECT_EQ(Render(exec), c.expected) << ValueName(c.db) << " " << c.generate;
  }
}

TEST(ScriptText, AppendsToTheListAndRenumbersLines) {
  TIBSQLExec exec;
  TStatement* a = exec.Add("A", stStatement);
  TStatement* b = exec.Add("B", stStatement);
  TStatement* p = exec.Add("P\r\nEND", stProcedure);
  TStatement* c = exec.Add("C", stStatement);
  b->Disabled = true;
  // A sentinel value of -7 shows which statements GetScript numbers and which it leaves alone.
  for (TStatement* st : {a, b, p, c}) st->Line = -7;
  // A sentinel of 99 shows that GetScript overwrites Line whatever it held before.
  exec.Line = 99;

  TStringList out{"-- first", "-- second"};
  exec.GetScript(out, false);
  // Without renumbering, Line is still set to the count of lines that were in the list before the
  // script was appended: 2 here.
  EXPECT_EQ(exec.Line, 2);                                      // lines already in the list
  for (TStatement* st : {a, b, p, c}) EXPECT_EQ(st->Line, -7);  // untouched without renumbering

  out = TStringList{"-- first", "-- second"};
  // Traced with renumbering: "A;" at 2 and "" at 3, SET TERM at 4 and 5, then "P" at 6, "END" at
  // 7, "^" at 8 and "" at 9. The closing SET TERM sits at 10 and 11, and "C;" lands at 12.
  exec.GetScript(out, true);
  EXPECT_EQ(out.Lines(), Concat({{"-- first", "-- second", "A;", ""},
                                 kSetTermOn,
                                 {"P", "END", "^", ""},
                                 kSetTermOff,
                                 {"C;", ""}}));
  EXPECT_EQ(a->Line, 2);
  // B takes the index where it would have started, 4. It adds no lines, so the block's SET TERM
  // also starts at 4 and pushes P to 6.
  EXPECT_EQ(b->Line, 4);   // a disabled statement is numbered but not rendered
  EXPECT_EQ(p->Line, 6);   // its first line, after SET TERM
  EXPECT_EQ(c->Line, 12);  // after the block's closing SET TERM
  EXPECT_EQ(out[a->Line], "A;");
  EXPECT_EQ(out[p->Line], "P");
  EXPECT_EQ(out[c->Line], "C;");
}
