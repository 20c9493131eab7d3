// The Firebird script parser: statements split, classified and handed over;
// script-control statements followed; scripts loaded into the executor.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/dbcCompObj.h"
#include "engine/script/dbcIBExParser.h"
#include "engine/script/dbcIBSQLExec.h"

namespace {

// One statement as the parser hands it to the add-statement callback. The defaulted == compares
// all six fields member by member, so a case fails on any difference. Text is compared exactly,
// which is why the expected texts keep "\r\n" where a statement spanned two script lines.
struct TSt {
  std::string Text;
  TStatType Typ;
  std::string Name;
  TDbObject Kind;
  TDbOperation Op;
  // Empty for most statements. It holds the table for column statements (ADD, ALTER COLUMN, DROP),
  // for DROP CONSTRAINT and for DESCRIBE FIELD, as the expected lists show.
  std::string Owner;
  bool operator==(const TSt&) const = default;
};

// Printer gtest uses when a comparison of TSt values fails. The enums go through ValueName so the
// message shows their names, and the text is printed last, in quotes.
std::ostream& operator<<(std::ostream& os, const TSt& s) {
  return os << "{" << ValueName(s.Typ) << ", " << s.Name << ", " << ValueName(s.Kind) << ", "
            << ValueName(s.Op) << ", " << s.Owner << ", \"" << s.Text << "\"}";
}

// What one parse leaves behind: the statements in the order they were handed over, the parser's
// messages split into errors and warnings, and every line sent to the log callback.
struct TParsed {
  std::vector<TSt> Statements;
  std::vector<std::string> Errors, Warnings, Log;
};

// The parser reads a TStringList, so a script literal is split into lines with SetText first.
// Multi-line statements then come back joined with "\r\n".
TStringList Lines(const std::string& text) {
  TStringList l;
  l.SetText(text);
  return l;
}

// Parses a script with the caller's parser and object collection, so the caller can look at the
// model objects afterwards. All three callbacks are set before ParseScript because statements and
// log lines arrive only through them during the parse.
TParsed Parse(TIbExParser& p, TObjs& objs, const std::string& script) {
  TParsed r;
  // Errors are not taken from this callback. They are read from the message manager after the
  // parse, together with the warnings.
  p.SetOnErrorMessage([](TObject*, const std::string&) {});
  // The lambda captures r by reference and appends each log line as it comes. The secret-password
  // check in ReadAsListed relies on this list being complete.
  p.SetOnLogNextLine([&](TObject*, const std::string& t) { r.Log.push_back(t); });
  // Only the six classification values are kept. The last argument, a TStatement pointer
  // reference, is left untouched.
  p.SetOnAddStatement([&](TObject*, const std::string& aText, TStatType aTyp,
                          const std::string& aName, TDbObject aKind, TDbOperation aOp,
                          const std::string& aOwner, TStatement*&) {
    r.Statements.push_back({aText, aTyp, aName, aKind, aOp, aOwner});
  });
  // Passing &objs makes the parser build its model objects (tables, columns, procedures, indexes)
  // into the caller's collection while it hands out statements.
  p.ParseScript(Lines(script), &objs);
  // Any message whose type is mt_Err counts as an error, and every other type counts as a warning.
  // DuplicatePrimaryKeyWarns counts on this split.
  for (const auto& m : p.MsgManager()->Messages())
    (m->MsgType == mt_Err ? r.Errors : r.Warnings).push_back(m->Msg);
  return r;
}

// Shortcut for tests that only need statements and messages. It uses a fresh collection set to
// InterBase and a parser at the given server version, Firebird 2.5 unless one is passed. The
// objects are dropped on return.
TParsed Parse(const std::string& script, TIBSQLServerVersionType v = st_Firebird_25) {
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  TIbExParser p;
  p.IBServerOptions().SetSQLServerVersion(v);
  return Parse(p, objs, script);
}

// What one object of a script's collection holds afterwards: "T.C" names a
// column of table T, any other name a table, procedure or index.
struct TObjCheck {
  // Looked up by ReadAsListed: a name with a dot is split at the first dot into table and column.
  // Otherwise it is tried as a table, then a procedure, then an index.
  std::string Name;
  // When set, it must equal o->Body(). For a computed column that is the parenthesised expression,
  // and for a procedure the BEGIN...END block without the header.
  std::optional<std::string> Body;
  // Read through a cast to TFldData, so it is only given for column names. An empty string checks
  // that a column has no domain, while an absent value skips the check.
  std::optional<std::string> Domain;
  std::optional<std::vector<std::string>> Uses;  // "T.C" for a column, else the name
  // Read through a cast to TTblData, so it is only given for table names. It is compared to the
  // count of Flds, e.g. 4 for T1 with ID, PRICE, QTY and TOTAL.
  std::optional<int> Columns;
};

// A script read without an error into the statements listed and the
// objects described.
struct TScriptCase {
  // Printed by operator<< and used by the name generator of the instantiation. It must therefore
  // be unique and usable as a gtest name.
  const char* Title;
  // Set on the parser before the parse. Some cases need 3.0 so the function and newer-type syntax
  // is accepted.
  TIBSQLServerVersionType Version;
  std::string Script;
  // Compared one by one and in order. Statements the parser does not hand over, such as comments,
  // COMMIT and SET TERM, are not listed.
  std::vector<TSt> Statements;
  // Defaults to empty so cases that only check statements can leave it out.
  std::vector<TObjCheck> Objects = {};
};

// Only the title is printed, so a failing parameter shows its name instead of the whole script.
std::ostream& operator<<(std::ostream& os, const TScriptCase& c) {
  return os << c.Title;
}

// Takes its parameters from the TScriptCase table instantiated below.
class ScriptStatements : public ::testing::TestWithParam<TScriptCase> {};

// Each statement is handed over classified as the executor needs it;
// comments and COMMIT are not handed over; no password reaches the log. The
// model objects the DDL describes are built with their bodies, domains and
// what they use.
TEST_P(ScriptStatements, ReadAsListed) {
  const TScriptCase& c = GetParam();
  // Kept in the test, not inside Parse, so the objects the script described can be looked up after
  // parsing.
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  TIbExParser p;
  p.IBServerOptions().SetSQLServerVersion(c.Version);
  TParsed r = Parse(p, objs, c.Script);
  // Compared with an empty vector rather than checked for emptiness, so a failure prints every
  // error text.
  EXPECT_EQ(r.Errors, std::vector<std::string>{});
  // Asserted before the loop so indexing r.Statements by the expected count cannot go past its
  // end.
  ASSERT_EQ(r.Statements.size(), c.Statements.size());
  // The index is streamed so a failure names which statement differs.
  for (size_t i = 0; i < c.Statements.size(); ++i) EXPECT_EQ(r.Statements[i], c.Statements[i]) << i;
  // "secret" is the password in the CONNECT of EveryStatementKind. The statement text still
  // carries it, as the expected list shows, so only the log lines are checked.
  for (const auto& l : r.Log) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
  for (const TObjCheck& e : c.Objects) {
    SCOPED_TRACE(e.Name);
    TDbObj* o = nullptr;
    // The if-initializer keeps the dot position local. In the else branch the first lookup that
    // returns non-null wins, so a table shadows a procedure or index of the same name.
    if (size_t dot = e.Name.find('.'); dot != std::string::npos)
      o = objs.GetTableField(e.Name.substr(0, dot), e.Name.substr(dot + 1));
    else if (!(o = objs.GetTable(e.Name)) && !(o = objs.GetProcedure(e.Name)))
      o = objs.GetIndex(e.Name);
    // ASSERT leaves the whole test body, so objects listed after a missing one are not checked.
    ASSERT_NE(o, nullptr);
    if (e.Body) {
      // Braces around the single EXPECT keep the gtest macro from pairing with a following else.
      EXPECT_EQ(o->Body(), *e.Body);
    }
    if (e.Domain) {
      EXPECT_EQ(dynamic_cast<TFldData*>(o)->DomainName, *e.Domain);
    }
    if (e.Columns) {
      EXPECT_EQ(dynamic_cast<TTblData*>(o)->Flds.Count(), *e.Columns);
    }
    if (e.Uses) {
      std::vector<std::string> uses;
      // Dependencies are taken in UseOf order and compared as an ordered vector. For P1, whose
      // body inserts into T1 (ID) with GEN_ID(G1, 1), they must come out as T1, T1.ID, G1.
      for (TDependObj* d : o->UseOf()) {
        auto* f = dynamic_cast<TFldData*>(d->Obj);
        // A column is written as owner.column, matching the "T.C" form of the expected lists. Any
        // other object is written by its own name.
        uses.push_back(f ? f->OwnName + "." + f->ObjName() : d->Obj->ObjName());
      }
      EXPECT_EQ(uses, *e.Uses);
    }
  }
}

// Each case is named by its Title through the last lambda. The expected lists pin details such as
// these: ALTER EXCEPTION is classified as a create, and GRANT is named by its whole text while
// REVOKE has no name. ADD CONSTRAINT UNIQUE has no owner, but DROP CONSTRAINT has T1. SET LIST ON
// differs from SET AUTODDL ON only by its unknown operation, and a double-quoted name keeps its
// case both before and after SET SQL DIALECT 3.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptStatements,
    ::testing::Values(
        // Every kind of statement in one script.
        TScriptCase{
            "EveryStatementKind",
            st_Firebird_25,
            "/* header */\n"
            "SET NAMES WIN1258;\n"
            "SET SQL DIALECT 3;\n"
            "CONNECT 'srv:/db/zem.fdb' USER 'SYSDBA' PASSWORD 'secret' ROLE 'R1';\n"
            "SET AUTODDL ON;\n"
            "SET BLOBFILE 'b.lob';\n"
            "SET STATISTICS INDEX IX1;\n"
            "SET GENERATOR G1 TO 5;\n"
            "SET LIST ON;\n"
            "COMMIT WORK;\n"
            "RECONNECT;\n"
            "CREATE DOMAIN D_MONEY AS NUMERIC(15,2) DEFAULT 0 NOT NULL CHECK (VALUE >= 0);\n"
            "ALTER DOMAIN D_MONEY SET DEFAULT 1;\n"
            "CREATE TABLE T1 (ID INTEGER NOT NULL, PRICE D_MONEY, QTY INTEGER,\n"
            "  TOTAL COMPUTED BY (PRICE * QTY), CONSTRAINT PK_T1 PRIMARY KEY (ID));\n"
            "ALTER TABLE T1 ADD NOTE VARCHAR(20) CHARACTER SET WIN1258;\n"
            "ALTER TABLE T1 ALTER COLUMN NOTE TYPE VARCHAR(40);\n"
            "ALTER TABLE T1 DROP NOTE;\n"
            "ALTER TABLE T1 ADD CONSTRAINT UQ_T1 UNIQUE (QTY);\n"
            "ALTER TABLE T1 DROP CONSTRAINT UQ_T1;\n"
            "CREATE UNIQUE DESC INDEX IX1 ON T1 (QTY);\n"
            "ALTER INDEX IX1 INACTIVE;\n"
            "CREATE EXCEPTION E1 'bad';\n"
            "ALTER EXCEPTION E1 'worse';\n"
            "CREATE GENERATOR G1;\n"
            "CREATE SEQUENCE S1;\n"
            "ALTER SEQUENCE S1 RESTART WITH 3;\n"
            "CREATE ROLE R1;\n"
            "DECLARE EXTERNAL FUNCTION F1 INTEGER RETURNS INTEGER BY VALUE\n"
            "  ENTRY_POINT 'f1' MODULE_NAME 'udf';\n"
            "CREATE VIEW V1 (ID, PRICE) AS SELECT ID, PRICE FROM T1;\n"
            "SET TERM ^ ;\n"
            "CREATE PROCEDURE P1 (A INTEGER) RETURNS (B INTEGER) AS\n"
            "BEGIN B = A; SUSPEND; END^\n"
            "ALTER PROCEDURE P1 (A INTEGER) RETURNS (B INTEGER) AS BEGIN B = A + 1; SUSPEND; END^\n"
            "CREATE TRIGGER TR1 FOR T1 ACTIVE BEFORE INSERT OR UPDATE POSITION 5 AS\n"
            "BEGIN NEW.QTY = 1; END^\n"
            "SET TERM ; ^\n"
            "GRANT SELECT ON T1 TO PUBLIC;\n"
            "REVOKE SELECT ON T1 FROM PUBLIC;\n"
            "COMMENT ON TABLE T1 IS 'the table';\n"
            "DESCRIBE TABLE T1 'the table';\n"
            "DESCRIBE FIELD QTY TABLE T1 'quantity';\n"
            "INSERT INTO T1 (ID) VALUES (1);\n"
            "UPDATE T1 SET QTY = 2;\n"
            "DELETE FROM T1;\n"
            "SELECT * FROM T1;\n"
            "EXECUTE PROCEDURE P1 1;\n"
            "DROP VIEW V1;\n"
            "DROP EXTERNAL FUNCTION F1;\n"
            "DROP SEQUENCE S1;\n"
            "DROP TABLE T1;\n",
            {
                {"SET NAMES WIN1258", stSetNames, "WIN1258", dboUnknown, odbSet, ""},
                {"SET SQL DIALECT 3", stSqlDialect, "3", dboUnknown, odbSet, ""},
                {"CONNECT 'srv:/db/zem.fdb' USER 'SYSDBA' PASSWORD 'secret' ROLE 'R1'", stConnect,
                 "srv:/db/zem.fdb", dboUnknown, odbSet, ""},
                {"SET AUTODDL ON", stSet, "", dboUnknown, odbSet, ""},
                {"SET BLOBFILE 'b.lob'", stSetBlobFile, "b.lob", dboUnknown, odbSet, ""},
                {"SET STATISTICS INDEX IX1", stStatement, "IX1", dboIndex, odbSet, ""},
                {"SET GENERATOR G1 TO 5", stStatement, "G1", dboGenerator, odbAlter, ""},
                // An isql command the executor does not run: marked by its unknown operation.
                {"SET LIST ON", stSet, "", dboUnknown, odbUnknown, ""},
                {"RECONNECT", stReconnect, "", dboUnknown, odbUnknown, ""},
                {"CREATE DOMAIN D_MONEY AS NUMERIC(15,2) DEFAULT 0 NOT NULL CHECK (VALUE >= 0)",
                 stStatement, "D_MONEY", dboDomain, odbCreate, ""},
                {"ALTER DOMAIN D_MONEY SET DEFAULT 1", stStatement, "D_MONEY", dboDomain, odbAlter,
                 ""},
                {"CREATE TABLE T1 (ID INTEGER NOT NULL, PRICE D_MONEY, QTY INTEGER,\r\n  TOTAL "
                 "COMPUTED BY (PRICE * QTY), CONSTRAINT PK_T1 PRIMARY KEY (ID))",
                 stStatement, "T1", dboTable, odbCreate, ""},
                {"ALTER TABLE T1 ADD NOTE VARCHAR(20) CHARACTER SET WIN1258", stStatement, "NOTE",
                 dboField, odbCreate, "T1"},
                {"ALTER TABLE T1 ALTER COLUMN NOTE TYPE VARCHAR(40)", stStatement, "NOTE", dboField,
                 odbAlter, "T1"},
                {"ALTER TABLE T1 DROP NOTE", stStatement, "NOTE", dboField, odbDrop, "T1"},
                {"ALTER TABLE T1 ADD CONSTRAINT UQ_T1 UNIQUE (QTY)", stStatement, "UQ_T1",
                 dboUnique, odbCreate, ""},
                {"ALTER TABLE T1 DROP CONSTRAINT UQ_T1", stStatement, "UQ_T1", dboConstraint,
                 odbDrop, "T1"},
                {"CREATE UNIQUE DESC INDEX IX1 ON T1 (QTY)", stStatement, "IX1", dboIndex,
                 odbCreate, ""},
                // Statements the model takes in and a run of the loaded script must
                // still make: index activation, grants, comments, procedure calls.
                {"ALTER INDEX IX1 INACTIVE", stStatement, "IX1", dboIndex, odbAlter, ""},
                {"CREATE EXCEPTION E1 'bad'", stStatement, "E1", dboException, odbCreate, ""},
                {"ALTER EXCEPTION E1 'worse'", stStatement, "E1", dboException, odbCreate, ""},
                {"CREATE GENERATOR G1", stStatement, "G1", dboGenerator, odbCreate, ""},
                {"CREATE SEQUENCE S1", stStatement, "S1", dboGenerator, odbCreate, ""},
                {"ALTER SEQUENCE S1 RESTART WITH 3", stStatement, "S1", dboGenerator, odbAlter, ""},
                {"CREATE ROLE R1", stStatement, "R1", dboRole, odbCreate, ""},
                {"DECLARE EXTERNAL FUNCTION F1 INTEGER RETURNS INTEGER BY VALUE\r\n  ENTRY_POINT "
                 "'f1' MODULE_NAME 'udf'",
                 stStatement, "F1", dboFunction, odbCreate, ""},
                {"CREATE VIEW V1 (ID, PRICE) AS SELECT ID, PRICE FROM T1", stStatement, "V1",
                 dboView, odbCreate, ""},
                {"CREATE PROCEDURE P1 (A INTEGER) RETURNS (B INTEGER) AS\r\nBEGIN B = A; SUSPEND; "
                 "END",
                 stProcedure, "P1", dboProcedure, odbCreate, ""},
                {"ALTER PROCEDURE P1 (A INTEGER) RETURNS (B INTEGER) AS BEGIN B = A + 1; SUSPEND; "
                 "END",
                 stProcedure, "P1", dboProcedure, odbAlter, ""},
                {"CREATE TRIGGER TR1 FOR T1 ACTIVE BEFORE INSERT OR UPDATE POSITION 5 AS\r\nBEGIN "
                 "NEW.QTY = 1; END",
                 stTrigger, "TR1", dboTrigger, odbCreate, ""},
                {"GRANT SELECT ON T1 TO PUBLIC", stStatement, "GRANT SELECT ON T1 TO PUBLIC",
                 dboGrant, odbCreate, ""},
                {"REVOKE SELECT ON T1 FROM PUBLIC", stStatement, "", dboGrant, odbDrop, ""},
                {"COMMENT ON TABLE T1 IS 'the table'", stStatement, "", dboUnknown, odbDescription,
                 ""},
                {"DESCRIBE TABLE T1 'the table'", stDescription, "T1", dboTable, odbDescription,
                 ""},
                {"DESCRIBE FIELD QTY TABLE T1 'quantity'", stDescription, "QTY", dboField,
                 odbDescription, "T1"},
                {"INSERT INTO T1 (ID) VALUES (1)", stInsert, "T1", dboTable, odbInsert, ""},
                {"UPDATE T1 SET QTY = 2", stUpdate, "T1", dboTable, odbUpdate, ""},
                {"DELETE FROM T1", stDelete, "T1", dboTable, odbDelete, ""},
                {"SELECT * FROM T1", stSelect, "", dboUnknown, odbUnknown, ""},
                {"EXECUTE PROCEDURE P1 1", stStatement, "", dboUnknown, odbUnknown, ""},
                {"DROP VIEW V1", stStatement, "V1", dboView, odbDrop, ""},
                {"DROP EXTERNAL FUNCTION F1", stStatement, "F1", dboFunction, odbDrop, ""},
                {"DROP SEQUENCE S1", stStatement, "S1", dboGenerator, odbDrop, ""},
                {"DROP TABLE T1", stStatement, "T1", dboTable, odbDrop, ""},
            }},
        // Firebird 3 functions, as a written script holds them: each statement
        // is classified as a function's and run as it stands.
        TScriptCase{
            "PsqlFunctions",
            st_Firebird_30,
            "SET TERM ^ ;\n"
            "CREATE FUNCTION F1 (A INTEGER, B INTEGER = 1) RETURNS BIGINT DETERMINISTIC AS\n"
            "BEGIN RETURN A * B; END^\n"
            "ALTER FUNCTION F1 (A INTEGER) RETURNS BIGINT AS BEGIN RETURN NULL; END^\n"
            "CREATE OR ALTER FUNCTION F2 RETURNS INTEGER AS BEGIN RETURN 1; END^\n"
            "RECREATE FUNCTION F3 RETURNS INTEGER AS BEGIN RETURN 2; END^\n"
            "SET TERM ; ^\n"
            "COMMENT ON FUNCTION PARAMETER F1.A IS 'a';\n"
            "DROP FUNCTION F1;\n",
            {
                {"CREATE FUNCTION F1 (A INTEGER, B INTEGER = 1) RETURNS BIGINT DETERMINISTIC "
                 "AS\r\nBEGIN RETURN A * B; END",
                 stProcedure, "F1", dboFunction, odbCreate, ""},
                {"ALTER FUNCTION F1 (A INTEGER) RETURNS BIGINT AS BEGIN RETURN NULL; END",
                 stProcedure, "F1", dboFunction, odbAlter, ""},
                {"CREATE OR ALTER FUNCTION F2 RETURNS INTEGER AS BEGIN RETURN 1; END", stProcedure,
                 "F2", dboFunction, odbAlter, ""},
                {"RECREATE FUNCTION F3 RETURNS INTEGER AS BEGIN RETURN 2; END", stProcedure, "F3",
                 dboFunction, odbAlter, ""},
                {"COMMENT ON FUNCTION PARAMETER F1.A IS 'a'", stStatement, "", dboUnknown,
                 odbDescription, ""},
                {"DROP FUNCTION F1", stStatement, "F1", dboFunction, odbDrop, ""},
            }},
        // A procedure whose body holds ";" reads right without SET TERM: the
        // body is parsed under "^" and the ";" after END ends the statement.
        TScriptCase{"BodiesWithoutSetTerm",
                    st_Firebird_25,
                    "CREATE PROCEDURE P AS DECLARE X INTEGER; BEGIN X = 1; EXIT; END;\n"
                    "CREATE TABLE T (A INTEGER);\n",
                    {
                        {"CREATE PROCEDURE P AS DECLARE X INTEGER; BEGIN X = 1; EXIT; END",
                         stProcedure, "P", dboProcedure, odbCreate, ""},
                        {"CREATE TABLE T (A INTEGER)", stStatement, "T", dboTable, odbCreate, ""},
                    }},
        // SET TERM ^ ; ... ^ SET TERM ; ^ around one procedure gives one statement.
        TScriptCase{"SetTermYieldsOnlyTheProcedure",
                    st_Firebird_25,
                    "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN EXIT; END^\nSET TERM ; ^\n",
                    {
                        {"CREATE PROCEDURE P AS BEGIN EXIT; END", stProcedure, "P", dboProcedure,
                         odbCreate, ""},
                    }},
        // Double quotes: a string until SET SQL DIALECT 3, then a name with its case.
        TScriptCase{"DialectDecidesDoubleQuotes",
                    st_Firebird_25,
                    "CREATE TABLE \"Mixed\" (A INTEGER);\nSET SQL DIALECT 3;\n"
                    "CREATE TABLE \"Mixed\" (A INTEGER);\n",
                    {
                        {"CREATE TABLE \"Mixed\" (A INTEGER)", stStatement, "Mixed", dboTable,
                         odbCreate, ""},
                        {"SET SQL DIALECT 3", stSqlDialect, "3", dboUnknown, odbSet, ""},
                        {"CREATE TABLE \"Mixed\" (A INTEGER)", stStatement, "Mixed", dboTable,
                         odbCreate, ""},
                    }},
        // The objects of a script and what their bodies use.
        TScriptCase{
            "ObjectsOfTheScript",
            st_Firebird_25,
            "CREATE DOMAIN D1 INTEGER;\n"
            "CREATE TABLE T1 (ID D1, PRICE INTEGER, QTY INTEGER,\n"
            " TOTAL COMPUTED BY (PRICE * QTY));\n"
            "CREATE GENERATOR G1;\n"
            "CREATE PROCEDURE P1 AS BEGIN INSERT INTO T1 (ID) VALUES (GEN_ID(G1, 1)); END;\n",
            {
                {"CREATE DOMAIN D1 INTEGER", stStatement, "D1", dboDomain, odbCreate, ""},
                {"CREATE TABLE T1 (ID D1, PRICE INTEGER, QTY INTEGER,\r\n TOTAL COMPUTED BY "
                 "(PRICE * QTY))",
                 stStatement, "T1", dboTable, odbCreate, ""},
                {"CREATE GENERATOR G1", stStatement, "G1", dboGenerator, odbCreate, ""},
                {"CREATE PROCEDURE P1 AS BEGIN INSERT INTO T1 (ID) VALUES (GEN_ID(G1, 1)); END",
                 stProcedure, "P1", dboProcedure, odbCreate, ""},
            },
            {
                {"T1", {}, {}, {}, 4},
                {"T1.ID", {}, "D1", {{"D1"}}, {}},
                {"T1.TOTAL", "(PRICE * QTY)", {}, {{"T1.PRICE", "T1.QTY"}}, {}},
                {"P1",
                 "BEGIN INSERT INTO T1 (ID) VALUES (GEN_ID(G1, 1)); END",
                 {},
                 {{"T1", "T1.ID", "G1"}},
                 {}},
            }},
        // Columns of the 4.0 types are no domain columns, a partial index uses
        // the columns of its condition, a procedure with SQL SECURITY keeps its body.
        TScriptCase{
            "ObjectsOfAFirebird5Script",
            st_Firebird_30,
            "CREATE DOMAIN D1 INTEGER;\n"
            "CREATE TABLE T1 (ID D1, QTY INTEGER, I INT128, TZ TIMESTAMP WITH TIME ZONE,\n"
            " B VARBINARY(8), F DECFLOAT(34), N NUMERIC(38, 4)) SQL SECURITY DEFINER;\n"
            "CREATE INDEX IX_PART ON T1 (QTY) WHERE QTY > 0 AND ID IS NOT NULL;\n"
            "CREATE PROCEDURE P1 (A TIME WITH TIME ZONE) SQL SECURITY INVOKER AS BEGIN "
            "DELETE FROM T1 WHERE QTY = 0; END;\n",
            {
                {"CREATE DOMAIN D1 INTEGER", stStatement, "D1", dboDomain, odbCreate, ""},
                {"CREATE TABLE T1 (ID D1, QTY INTEGER, I INT128, TZ TIMESTAMP WITH TIME ZONE,\r\n "
                 "B VARBINARY(8), F DECFLOAT(34), N NUMERIC(38, 4)) SQL SECURITY DEFINER",
                 stStatement, "T1", dboTable, odbCreate, ""},
                {"CREATE INDEX IX_PART ON T1 (QTY) WHERE QTY > 0 AND ID IS NOT NULL", stStatement,
                 "IX_PART", dboIndex, odbCreate, ""},
                {"CREATE PROCEDURE P1 (A TIME WITH TIME ZONE) SQL SECURITY INVOKER AS BEGIN DELETE "
                 "FROM T1 WHERE QTY = 0; END",
                 stProcedure, "P1", dboProcedure, odbCreate, ""},
            },
            {
                {"T1", {}, {}, {}, 7},
                {"T1.ID", {}, "D1", {}, {}},
                {"T1.QTY", {}, "", {}, {}},
                {"T1.I", {}, "", {}, {}},
                {"T1.TZ", {}, "", {}, {}},
                {"T1.B", {}, "", {}, {}},
                {"T1.F", {}, "", {}, {}},
                {"T1.N", {}, "", {}, {}},
                {"IX_PART", {}, {}, {{"T1.QTY", "T1.ID"}}, {}},
                {"P1", "BEGIN DELETE FROM T1 WHERE QTY = 0; END", {}, {}, {}},
            }}),
    [](const ::testing::TestParamInfo<TScriptCase>& i) { return std::string(i.param.Title); });

// One Firebird 3 or later statement with its expected classification. There is no owner field, so
// the owner is not checked here.
struct TFb3Statement {
  // The test appends a further statement after this one, so the script must end with its ";".
  std::string Script;  // one statement, with its terminator
  // stProcedure for functions, packages and procedures with bodies, stTrigger for triggers,
  // stExecuteBlock for EXECUTE BLOCK, and stStatement otherwise, as the tables below expect.
  TStatType Typ;
  std::string Name;
  TDbObject Kind;
  TDbOperation Op;
};

// Instantiated twice, as Table and Firebird5, and both run at server version 3.0 through
// ReadAsOneStatement.
class Firebird3Statements : public ::testing::TestWithParam<TFb3Statement> {};

// Each statement Firebird 3 added is read without an error, as one statement
// that the executor runs, named and classified; what follows it is read too.
TEST_P(Firebird3Statements, ReadAsOneStatement) {
  const TFb3Statement& c = GetParam();
  // A CREATE TABLE follows the statement under test. A parser that ran past the statement's end,
  // e.g. on a ";" inside a body, would swallow it and give a wrong count or name.
  TParsed r = Parse(c.Script + "\nCREATE TABLE AFTER_IT (X INTEGER);\n", st_Firebird_30);
  EXPECT_EQ(r.Errors, std::vector<std::string>{}) << c.Script;
  // Exactly two: the statement under test is handed over as one, and the trailing table as the
  // other.
  ASSERT_EQ(r.Statements.size(), 2u) << c.Script;
  const TSt& st = r.Statements[0];
  EXPECT_EQ(st.Typ, c.Typ) << c.Script;
  EXPECT_EQ(st.Name, c.Name) << c.Script;
  EXPECT_EQ(st.Kind, c.Kind) << c.Script;
  EXPECT_EQ(st.Op, c.Op) << c.Script;
  // Shows the parser is back on ";" statements after the body, named by the trailing table.
  EXPECT_EQ(r.Statements[1].Name, "AFTER_IT");
}

// In this table CREATE OR ALTER, RECREATE and ALTER of functions, procedures and packages give an
// alter operation. CREATE OR ALTER and RECREATE of triggers, tables, sequences, views and
// exceptions give a create. Collations and character sets have unknown kind but keep their name,
// and ALTER DATABASE has database kind with an empty name.
INSTANTIATE_TEST_SUITE_P(
    Table, Firebird3Statements,
    ::testing::Values(
        TFb3Statement{"CREATE FUNCTION F_ADD (A INTEGER, B TYPE OF COLUMN T1.ID = 0) RETURNS "
                      "BIGINT DETERMINISTIC AS BEGIN RETURN A + B; END;",
                      stProcedure, "F_ADD", dboFunction, odbCreate},
        TFb3Statement{"CREATE OR ALTER FUNCTION F_NOT (B BOOLEAN) RETURNS BOOLEAN AS DECLARE X "
                      "BOOLEAN; BEGIN X = NOT B; RETURN X IS TRUE; END;",
                      stProcedure, "F_NOT", dboFunction, odbAlter},
        TFb3Statement{"RECREATE FUNCTION F1 RETURNS INTEGER AS BEGIN RETURN 1; END;", stProcedure,
                      "F1", dboFunction, odbAlter},
        TFb3Statement{"ALTER FUNCTION F1 RETURNS INTEGER AS BEGIN RETURN 2; END;", stProcedure,
                      "F1", dboFunction, odbAlter},
        TFb3Statement{"CREATE FUNCTION F_EXT (A INTEGER) RETURNS INTEGER EXTERNAL NAME "
                      "'udr!f' ENGINE UDR;",
                      stProcedure, "F_EXT", dboFunction, odbCreate},
        TFb3Statement{"DROP FUNCTION F1;", stStatement, "F1", dboFunction, odbDrop},
        TFb3Statement{"CREATE OR ALTER PROCEDURE P_EXT (A INTEGER) RETURNS (B INTEGER) "
                      "EXTERNAL NAME 'udr!p' ENGINE UDR;",
                      stProcedure, "P_EXT", dboProcedure, odbAlter},
        TFb3Statement{"CREATE TRIGGER TR_EXT FOR T1 ACTIVE BEFORE INSERT POSITION 0 EXTERNAL "
                      "NAME 'udr!t' ENGINE UDR;",
                      stTrigger, "TR_EXT", dboTrigger, odbCreate},
        TFb3Statement{"CREATE PACKAGE PKG AS BEGIN PROCEDURE P (A INTEGER) RETURNS (B "
                      "INTEGER); FUNCTION F (A INTEGER) RETURNS INTEGER; END;",
                      stProcedure, "PKG", dboPackage, odbCreate},
        TFb3Statement{"CREATE PACKAGE BODY PKG AS BEGIN PROCEDURE P (A INTEGER) RETURNS (B "
                      "INTEGER) AS BEGIN B = F(A); SUSPEND; END FUNCTION F (A INTEGER) RETURNS "
                      "INTEGER AS BEGIN RETURN A; END END;",
                      stProcedure, "PKG", dboPackage, odbCreate},
        TFb3Statement{"CREATE OR ALTER PACKAGE PKG AS BEGIN FUNCTION F RETURNS INTEGER; END;",
                      stProcedure, "PKG", dboPackage, odbAlter},
        TFb3Statement{"RECREATE PACKAGE BODY PKG AS BEGIN FUNCTION F RETURNS INTEGER AS BEGIN "
                      "RETURN 0; END END;",
                      stProcedure, "PKG", dboPackage, odbAlter},
        TFb3Statement{"ALTER PACKAGE PKG AS BEGIN END;", stProcedure, "PKG", dboPackage, odbAlter},
        TFb3Statement{"DROP PACKAGE BODY PKG;", stStatement, "PKG", dboPackage, odbDrop},
        TFb3Statement{"DROP PACKAGE PKG;", stStatement, "PKG", dboPackage, odbDrop},
        TFb3Statement{"CREATE TRIGGER TR_DDL ACTIVE BEFORE CREATE TABLE OR ALTER TABLE "
                      "POSITION 0 AS BEGIN IF (RDB$GET_CONTEXT('DDL_TRIGGER', 'OBJECT_NAME') = "
                      "'X') THEN EXCEPTION; END;",
                      stTrigger, "TR_DDL", dboTrigger, odbCreate},
        TFb3Statement{"CREATE TRIGGER TR_ANY INACTIVE AFTER ANY DDL STATEMENT AS BEGIN END;",
                      stTrigger, "TR_ANY", dboTrigger, odbCreate},
        TFb3Statement{"CREATE TRIGGER TR_CON ACTIVE ON TRANSACTION COMMIT POSITION 1 AS "
                      "BEGIN END;",
                      stTrigger, "TR_CON", dboTrigger, odbCreate},
        TFb3Statement{"CREATE OR ALTER TRIGGER TR_T ACTIVE BEFORE INSERT OR UPDATE "
                      "POSITION 2 ON T1 AS BEGIN NEW.ID = 1; END;",
                      stTrigger, "TR_T", dboTrigger, odbCreate},
        TFb3Statement{"RECREATE TRIGGER TR_R ON CONNECT AS BEGIN END;", stTrigger, "TR_R",
                      dboTrigger, odbCreate},
        TFb3Statement{"CREATE TABLE T_ID (ID INTEGER GENERATED BY DEFAULT AS IDENTITY (START "
                      "WITH 10) PRIMARY KEY, B BOOLEAN DEFAULT TRUE NOT NULL);",
                      stStatement, "T_ID", dboTable, odbCreate},
        TFb3Statement{"RECREATE TABLE T_ID (ID INTEGER GENERATED BY DEFAULT AS IDENTITY);",
                      stStatement, "T_ID", dboTable, odbCreate},
        TFb3Statement{"CREATE DOMAIN D_FLAG AS BOOLEAN DEFAULT FALSE CHECK (VALUE IS NOT "
                      "UNKNOWN);",
                      stStatement, "D_FLAG", dboDomain, odbCreate},
        TFb3Statement{"CREATE SEQUENCE S1 START WITH 5 INCREMENT BY 2;", stStatement, "S1",
                      dboGenerator, odbCreate},
        TFb3Statement{"CREATE OR ALTER SEQUENCE S1 START WITH 7;", stStatement, "S1", dboGenerator,
                      odbCreate},
        TFb3Statement{"RECREATE SEQUENCE S1;", stStatement, "S1", dboGenerator, odbCreate},
        TFb3Statement{"ALTER SEQUENCE S1 RESTART WITH 9 INCREMENT BY 3;", stStatement, "S1",
                      dboGenerator, odbAlter},
        TFb3Statement{"RECREATE VIEW V1 AS SELECT ROW_NUMBER() OVER (ORDER BY ID) RN FROM "
                      "T1 OFFSET 1 ROW FETCH FIRST 5 ROWS ONLY;",
                      stStatement, "V1", dboView, odbCreate},
        TFb3Statement{"RECREATE EXCEPTION E1 'bad @1';", stStatement, "E1", dboException,
                      odbCreate},
        TFb3Statement{"CREATE COLLATION UNICODE_NOCASE FOR UTF8 FROM UNICODE CASE "
                      "INSENSITIVE;",
                      stStatement, "UNICODE_NOCASE", dboUnknown, odbCreate},
        TFb3Statement{"DROP COLLATION UNICODE_NOCASE;", stStatement, "UNICODE_NOCASE", dboUnknown,
                      odbDrop},
        TFb3Statement{"CREATE TABLE T2 (A INTEGER, B NUMERIC(18, 2) COMPUTED BY (NULL), C "
                      "VARCHAR(10) CHARACTER SET UTF8 COMPUTED BY (A || ''));",
                      stStatement, "T2", dboTable, odbCreate},
        TFb3Statement{"ALTER DATABASE SET LINGER TO 30;", stStatement, "", dboDatabase, odbAlter},
        TFb3Statement{"ALTER DATABASE DROP LINGER;", stStatement, "", dboDatabase, odbAlter},
        TFb3Statement{"ALTER CHARACTER SET UTF8 SET DEFAULT COLLATION UNICODE_NOCASE;", stStatement,
                      "UTF8", dboUnknown, odbAlter},
        TFb3Statement{"GRANT CREATE TABLE TO USER U1 WITH GRANT OPTION;", stStatement,
                      "GRANT CREATE TABLE TO USER U1 WITH GRANT OPTION", dboGrant, odbCreate},
        TFb3Statement{"GRANT ALTER ANY PROCEDURE TO ROLE R1;", stStatement,
                      "GRANT ALTER ANY PROCEDURE TO ROLE R1", dboGrant, odbCreate},
        TFb3Statement{"REVOKE DROP ANY TABLE FROM U1;", stStatement, "", dboGrant, odbDrop},
        TFb3Statement{"EXECUTE BLOCK RETURNS (N INTEGER) AS DECLARE FUNCTION SUB (A "
                      "INTEGER) RETURNS INTEGER AS BEGIN RETURN A * 2; END BEGIN N = SUB(2); "
                      "SUSPEND; END;",
                      stExecuteBlock, "", dboUnknown, odbUnknown}));

// What Firebird 4.0 and 5.0 added to the statements of a script (each one
// accepted by a 5.0 server).
INSTANTIATE_TEST_SUITE_P(
    Firebird5, Firebird3Statements,
    ::testing::Values(
        TFb3Statement{"CREATE TABLE T_SEC (ID INTEGER GENERATED ALWAYS AS IDENTITY (START WITH "
                      "10 INCREMENT BY 5) PRIMARY KEY, V VARBINARY(10), B BINARY(4), D "
                      "DECFLOAT(16), N NUMERIC(38,6), I INT128, TZ TIMESTAMP WITH TIME ZONE "
                      "DEFAULT LOCALTIMESTAMP, T TIME WITHOUT TIME ZONE, F FLOAT(30)) SQL SECURITY "
                      "DEFINER;",
                      stStatement, "T_SEC", dboTable, odbCreate},
        TFb3Statement{"CREATE TABLE T_IDN (ID BIGINT GENERATED BY DEFAULT AS IDENTITY "
                      "(INCREMENT 2), X INTEGER);",
                      stStatement, "T_IDN", dboTable, odbCreate},
        TFb3Statement{"CREATE INDEX IX_PART ON T1 (QTY) WHERE QTY > 0;", stStatement, "IX_PART",
                      dboIndex, odbCreate},
        TFb3Statement{"CREATE UNIQUE DESCENDING INDEX IX_PART2 ON T1 COMPUTED BY (UPPER(NAME)) "
                      "WHERE NAME IS NOT NULL AND ID > 0;",
                      stStatement, "IX_PART2", dboIndex, odbCreate},
        TFb3Statement{
            "CREATE TABLE TABLE_OF_SIXTY_THREE_CHARACTERS_XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX "
            "(COLUMN_OF_SIXTY_THREE_CHARACTERS_XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX INTEGER);",
            stStatement, "TABLE_OF_SIXTY_THREE_CHARACTERS_XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
            dboTable, odbCreate},
        TFb3Statement{"CREATE PROCEDURE PSEC1 (A TIMESTAMP WITH TIME ZONE, B VARBINARY(8) = "
                      "X'00') RETURNS (R DECFLOAT(34)) SQL SECURITY DEFINER AS BEGIN R = 1; "
                      "SUSPEND; END;",
                      stProcedure, "PSEC1", dboProcedure, odbCreate},
        TFb3Statement{"CREATE FUNCTION FSEC1 (A INT128) RETURNS NUMERIC(38,2) SQL SECURITY "
                      "INVOKER AS BEGIN RETURN A; END;",
                      stProcedure, "FSEC1", dboFunction, odbCreate},
        TFb3Statement{"CREATE TRIGGER TRSEC FOR T1 BEFORE INSERT SQL SECURITY DEFINER AS DECLARE "
                      "FUNCTION SUBF (X INTEGER) RETURNS INTEGER AS BEGIN RETURN X + 1; END "
                      "BEGIN NEW.ID = SUBF(1); END;",
                      stTrigger, "TRSEC", dboTrigger, odbCreate},
        TFb3Statement{"CREATE TRIGGER TRSEC2 FOR T2 AFTER INSERT SQL SECURITY INVOKER AS BEGIN "
                      "END;",
                      stTrigger, "TRSEC2", dboTrigger, odbCreate},
        TFb3Statement{"CREATE PACKAGE PKSEC SQL SECURITY DEFINER AS BEGIN FUNCTION F(A INTEGER) "
                      "RETURNS INTEGER; END;",
                      stProcedure, "PKSEC", dboPackage, odbCreate},
        TFb3Statement{"ALTER TABLE T1 ADD C_TZ TIMESTAMP WITH TIME ZONE DEFAULT "
                      "CURRENT_TIMESTAMP;",
                      stStatement, "C_TZ", dboField, odbCreate},
        TFb3Statement{"ALTER TABLE T1 ADD C_DF DECFLOAT DEFAULT 1.5E6000;", stStatement, "C_DF",
                      dboField, odbCreate},
        TFb3Statement{"ALTER TABLE T1 ADD C_BIN BINARY(3) DEFAULT X'ABCDEF';", stStatement, "C_BIN",
                      dboField, odbCreate},
        TFb3Statement{"CREATE DOMAIN D_TZ AS TIME WITH TIME ZONE DEFAULT LOCALTIME NOT NULL;",
                      stStatement, "D_TZ", dboDomain, odbCreate},
        TFb3Statement{"CREATE VIEW V_LAT AS SELECT A.ID, L.M FROM T1 A CROSS JOIN LATERAL "
                      "(SELECT MAX(F2) M FROM T2 WHERE T2.T1_ID = A.ID) L;",
                      stStatement, "V_LAT", dboView, odbCreate}));

// One script that must fail and the exact text of the first error the parser records for it.
struct TBadScript {
  const char* Script;
  // Compared character for character, so punctuation such as a trailing period or a hyphen in
  // "CREATE-statement" matters.
  const char* FirstError;
};

// Takes its parameters from the TBadScript table below.
class MalformedScripts : public ::testing::TestWithParam<TBadScript> {};

// Malformed scripts give their message and parsing goes on to the end.
TEST_P(MalformedScripts, Report) {
  // Uses the shortcut overload, so every bad script is read at the default Firebird 2.5 level.
  TParsed r = Parse(GetParam().Script);
  // Asserted first so r.Errors[0] is only read when there is one.
  ASSERT_FALSE(r.Errors.empty()) << GetParam().Script;
  EXPECT_EQ(r.Errors[0], GetParam().FirstError) << GetParam().Script;
}

// The messages differ in small ways, such as "Unknown CREATE statement." and "Unknown
// CREATE-statement", and each row fixes one of them. The ALTER INDEX row first creates the index
// so its error comes from the activity clause. A script without a final ";" reports the terminator
// missing at <EOF>, and an error inside a procedure body is prefixed with the procedure name.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedScripts,
    ::testing::Values(
        TBadScript{"FOO BAR;", "Unknown statement: <Ident>: FOO"},
        TBadScript{"1;", "Missing/unknown: DDL-statement: <Integer value>"},
        TBadScript{"CREATE TABLE T (A INTEGER)", "Missing: <TERM> (<EOF>)"},
        TBadScript{"CREATE FOO X;", "Unknown CREATE statement."},
        TBadScript{"CREATE SELECT;", "Unknown CREATE-statement"},
        TBadScript{"ALTER FOO X;", "Unknown ALTER-statement."},
        TBadScript{"ALTER SELECT;", "Unknown ALTER statement."},
        TBadScript{"DROP FOO X;", "Unknown DROP statement"},
        TBadScript{"SET AUTODDL MAYBE;", "Missing: ON/OFF in \"SET AUTODDL...\""},
        TBadScript{"CONNECT 'db' FOO;", "Unknown token in DB-declaration."},
        TBadScript{"CREATE INDEX I ON T (A)\n;ALTER INDEX I MAYBE;",
                   "Must be: ACTIVE/INACTIVE (ALTER INDEX... declaration)"},
        TBadScript{"CREATE TABLE T (A BLOB SUB_TYPE FOO);", "Unknown blob-subtype."},
        TBadScript{"ALTER TABLE T DROP 1;", "Unknown ALTER TABLE <table-name> DROP statement"},
        TBadScript{"ALTER TABLE T FOO;", "Unknown symbol"},
        TBadScript{"DESCRIBE FIELD F 'x';", "Unknown DESCRIBE statement."},
        TBadScript{"CREATE GLOBAL FOO TABLE T (A INTEGER);", "TEMPORARY expected, but FOO found."},
        TBadScript{"CREATE TABLE T (A INTEGER) ON COMMIT KEEP ROWS;",
                   "Must be: DELETE ROWS / PRESERVE ROWS."},
        TBadScript{"SET TERM ;", "Missing: the new terminator after SET TERM."},
        // A word a clause must have, or a name of a list, missing.
        TBadScript{"CREATE INDEX I T (A);", "Missing: ON (<Ident>: T)"},
        TBadScript{"CREATE INDEX I ON T (A, 1);", "Missing: <Ident> (<Integer value>)"},
        TBadScript{"CREATE TABLE T (A INTEGER, PRIMARY (A));", "Missing: KEY (<(>)"},
        TBadScript{"CREATE TABLE T (A INTEGER, FOREIGN KEY (A) T2 (B));",
                   "Missing: REFERENCES (<Ident>: T2)"},
        TBadScript{"CREATE TABLE T (A INTEGER NOT 1);", "Missing: NULL (<Integer value>)"},
        TBadScript{"CREATE TABLE T (A TIMESTAMP WITH ZONE);", "Missing: TIME (<Ident>: ZONE)"},
        TBadScript{"CREATE VIEW V (A, 1) AS SELECT 1 FROM RDB$DATABASE;",
                   "Missing: <Ident> (<Integer value>)"},
        TBadScript{"CREATE PROCEDURE P AS BEGIN X = ; END;",
                   "Procedure P: Invalid factor in "
                   "expression (<;>)"}));

// A second primary key of a table becomes five warnings and is not added.
TEST(ScriptParser, DuplicatePrimaryKeyWarns) {
  // Own collection so the constraint count can be read after the parse.
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  // No server version is set here, so the parser's own default applies.
  TIbExParser p;
  TParsed r = Parse(p, objs,
                    "CREATE TABLE T (A INTEGER NOT NULL, B INTEGER NOT NULL);\n"
                    "ALTER TABLE T ADD CONSTRAINT PK1 PRIMARY KEY (A);\n"
                    "ALTER TABLE T ADD CONSTRAINT PK2 PRIMARY KEY (B);\n");
  // The streamed front() is only evaluated when the expectation fails, that is when Errors is not
  // empty.
  EXPECT_TRUE(r.Errors.empty()) << r.Errors.front();
  // Exactly five warnings for the second PRIMARY KEY. Only the first text is pinned, and it names
  // the table and the conversion to unique.
  ASSERT_EQ(r.Warnings.size(), 5u);
  EXPECT_EQ(r.Warnings[0], "Duplicate Primary Key, Table: T (convert to Unique)");
  // All three statements are still handed over even though the model rejects the second key.
  EXPECT_EQ(r.Statements.size(), 3u);
  // The count of objs.Ctr stays 1 after two ADD CONSTRAINT ... PRIMARY KEY statements.
  EXPECT_EQ(objs.Ctr.Count(), 1);
}

// Link_Depend removes an index that a key constraint makes itself.
TEST(ScriptParser, LinkDependRemovesTheIndexOfAConstraint) {
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  TIbExParser p;
  TParsed r = Parse(p, objs,
                    "CREATE TABLE T (A INTEGER NOT NULL);\n"
                    "ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (A);\n"
                    "CREATE INDEX PK_T ON T (A);\n"
                    "CREATE INDEX IX_A ON T (A);\n");
  EXPECT_TRUE(r.Errors.empty()) << r.Errors.front();
  // After the parse alone both indexes are in the model, including PK_T, which shares its name
  // with the primary key constraint. Removal only happens in Link_Depend.
  EXPECT_EQ(objs.Idx.Count(), 2);
  std::vector<std::string> log;
  // Replaced after the parse so Link_Depend's lines go into this local vector and are not mixed
  // with those of the parse.
  p.SetOnLogNextLine([&](TObject*, const std::string& t) { log.push_back(t); });
  // Run as a separate step after ParseScript on the same parser and its objects.
  p.Link_Depend();
  // PK_T, named like the constraint, is gone. IX_A on the same column stays, so the removal is not
  // by column alone.
  EXPECT_EQ(objs.GetIndex("PK_T"), nullptr);
  ASSERT_NE(objs.GetIndex("IX_A"), nullptr);
  // Exactly one log line, for the one removed index.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("Remove index: ")) << log[0];
  // The remaining index depends on its table and its column.
  EXPECT_EQ(objs.GetIndex("IX_A")->UseOf().Count(), 2);
}

// Loading a script file into the executor.
class LoadScript : public ::testing::Test {
 protected:
  // The name combines gtest's random seed with the fixture's address, so fixtures alive at the
  // same time get different directories under the temp path.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("upz-load-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
       std::to_string(reinterpret_cast<uintptr_t>(this)));
  // Created before each test and removed with all its files after it, so no script file outlives
  // its test.
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Writes in binary mode so "\r\n" reaches the file unchanged. The temporary stream is closed at
  // the end of the full expression, so the file is complete before its path is returned and
  // loaded.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }
};

TEST_F(LoadScript, FileBecomesTheStatementList) {
  TIBSQLExec exec;
  std::vector<std::string> errors, log;
  exec.SetOnErrorMessage([&](TObject*, const std::string& t) { errors.push_back(t); });
  exec.SetOnLogNextLine([&](TObject*, const std::string& t) { log.push_back(t); });
  // Set before loading so the test can show that a script without CONNECT leaves the database name
  // as it was.
  exec.ConnectionOptions().SetDatabaseName("keep.fdb");
  // A statement already in the list. The count of 4 below shows loading replaces the list rather
  // than appending to it.
  exec.Add("OLD", stStatement);
  exec.LoadFromFile(Write("s.sql",
                          "SET NAMES UTF8;\r\nSET SQL DIALECT 3;\r\nCREATE TABLE \"t\" (A "
                          "INTEGER);\r\nSET TERM ^ ;\r\nCREATE PROCEDURE P AS BEGIN EXIT; "
                          "END^\r\nSET TERM ; ^\r\n"));
  // front() is only evaluated on failure, when errors is not empty.
  EXPECT_TRUE(errors.empty()) << errors.front();
  // SET NAMES, SET SQL DIALECT, CREATE TABLE and CREATE PROCEDURE. Neither SET TERM line becomes a
  // statement.
  ASSERT_EQ(exec.StatementsCount(), 4);
  // Statement 2 is the table. Under dialect 3, set one line earlier, the quoted "t" keeps its
  // lower case.
  EXPECT_EQ(exec.GetStatement(2)->ObjName, "t");
  EXPECT_EQ(exec.GetStatement(3)->Typ, stProcedure);
  // The executor's server options take the dialect and character set from the script's SET
  // statements.
  EXPECT_EQ(exec.IBServerOptions().SQLDialect(), 3);
  EXPECT_EQ(exec.IBServerOptions().DBCharSet(), "UTF8");
  // A script without CONNECT keeps the executor's database.
  EXPECT_EQ(exec.ConnectionOptions().DatabaseName(), "keep.fdb");
  // The full path given to LoadFromFile is remembered as the script's file name.
  EXPECT_EQ(exec.ScriptFileName(), (dir / "s.sql").string());
  EXPECT_NE(std::find(log.begin(), log.end(), "Script loaded."), log.end());
}

TEST_F(LoadScript, MissingFileIsReportedAndTheListStays) {
  TIBSQLExec exec;
  std::vector<std::string> errors;
  exec.SetOnErrorMessage([&](TObject*, const std::string& t) { errors.push_back(t); });
  exec.Add("OLD", stStatement);
  exec.LoadFromFile((dir / "none.sql").string());
  // Exactly one error, and it carries the full path that was asked for.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "File not found: " + (dir / "none.sql").string());
  // The list before the call, only "OLD", is left as it was.
  EXPECT_EQ(exec.StatementsCount(), 1);
}

// A script rendered by the executor reads back to the same statements.
TEST_F(LoadScript, RenderedScriptReadsBackTheSame) {
  TIBSQLExec exec;
  // Any error message during rendering or reading records a fatal failure with its text.
  exec.SetOnErrorMessage([](TObject*, const std::string& t) { FAIL() << t; });
  // Each statement is added with its classification given explicitly, so the comparison checks
  // that parsing the rendered text rebuilds the same values.
  exec.Add("SET NAMES WIN1258", stSetNames, "WIN1258", dboUnknown, odbSet);
  exec.Add("SET SQL DIALECT 3", stSqlDialect, "3", dboUnknown, odbSet);
  exec.Add("SET AUTODDL ON", stSet, "", dboUnknown, odbSet);
  // A comment entry. It is left out of the source list below, and the read-back list is compared
  // unfiltered, so reading the rendered script must not hand it back as a statement.
  exec.AddComment("/* Create table... */");
  exec.Add("CREATE TABLE \"Tab\" (\r\n  ID INTEGER NOT NULL\r\n)", stStatement, "Tab", dboTable,
           odbCreate);
  exec.Add("CREATE PROCEDURE P\r\nAS\r\nBEGIN\r\n  EXIT;\r\nEND", stProcedure, "P", dboProcedure,
           odbCreate);
  exec.Add(
      "CREATE TRIGGER TR FOR \"Tab\"\r\nACTIVE BEFORE INSERT POSITION 0\r\nAS\r\nBEGIN\r\n  "
      "NEW.ID = 1;\r\nEND",
      stTrigger, "TR", dboTrigger, odbCreate);
  // A column statement whose owner is "Tab", so the owner must survive the round trip too.
  exec.Add("ALTER TABLE \"Tab\" ADD X INTEGER", stStatement, "X", dboField, odbCreate, "Tab");
  exec.Add("CREATE VIEW V (ID)\r\nAS\r\nSELECT ID FROM \"Tab\"", stStatement, "V", dboView,
           odbCreate);
  TStringList text;
  // Renders the whole list, comment included, into text.
  exec.GetScript(text, false);
  TIBSQLExec back;
  back.SetOnErrorMessage([](TObject*, const std::string& t) { FAIL() << t; });
  // Read from the rendered lines directly, not from a file.
  back.LoadScript(text);
  std::vector<TSt> a, b;
  for (int i = 0; i < exec.StatementsCount(); ++i) {
    TStatement* s = exec.GetStatement(i);
    if (s->Typ != stComment)
      a.push_back({s->TrimmedText(), s->Typ, s->ObjName, s->ObjType, s->Operation, s->OwnName});
  }
  for (int i = 0; i < back.StatementsCount(); ++i) {
    TStatement* s = back.GetStatement(i);
    b.push_back({s->TrimmedText(), s->Typ, s->ObjName, s->ObjType, s->Operation, s->OwnName});
  }
  // Order matters: each statement must come back at the same place with the same text, type, name,
  // kind, operation and owner.
  EXPECT_EQ(a, b);
}

}  // namespace
