// The DDL texts of procedures, triggers, views and external functions.
#include <cstdint>
#include <string>
#include <vector>

#include "BodiesFixture.h"

namespace {

using TextsTest = BodiesFixture;

// Texts of procedures with inputs and outputs, without parameters, with a default, a NOT NULL
// input and a lower-case name.
TEST_F(TextsTest, Procedures) {
  // The expected texts show two stub forms. A procedure with outputs gets "BEGIN SUSPEND; END",
  // and one without outputs gets "BEGIN EXIT; END".
  TPrcData* bal = Prc(M(), "GET_BALANCE", "DECLARE VARIABLE X INTEGER;\r\nBEGIN X = 0; END");
  bal->AddParam(Fld(M(), "ACC", iftInteger));
  bal->AddParam(Fld(M(), "DT", iftDate));
  auto out = Fld(M(), "BAL", iftNumeric);
  out->Precision = 18;
  out->Scale = 2;
  bal->AddReturn(std::move(out));
  TPrcData* clean = Prc(M(), "P_CLEAN", "BEGIN DELETE FROM T; END");
  TPrcData* dflt = Prc(M(), "p_low", "BEGIN END");
  // The fourth argument of Fld is the default value, written after the type as "= 0".
  dflt->AddParam(Fld(M(), "X", iftInteger, "0"));
  auto nn = Fld(M(), "Y", iftVarchar);
  nn->CharLength = 10;
  // A parameter that is not nullable gets NOT NULL after its type. The lower-case name p_low is
  // written in quotes.
  nn->Nullable = false;
  dflt->AddParam(std::move(nn));

  struct Case {
    std::string got, want;
  } cases[] = {
      {bal->Def(),
       "CREATE PROCEDURE GET_BALANCE(ACC INTEGER,\r\nDT DATE)\r\n RETURNS(BAL NUMERIC(18,2))\r\n "
       "AS\r\nDECLARE VARIABLE X INTEGER;\r\nBEGIN X = 0; END"},
      {bal->AlterDef(),
       "ALTER PROCEDURE GET_BALANCE(ACC INTEGER,\r\nDT DATE)\r\n RETURNS(BAL NUMERIC(18,2))\r\n "
       "AS\r\nDECLARE VARIABLE X INTEGER;\r\nBEGIN X = 0; END"},
      {bal->EmptyDef(),
       "CREATE PROCEDURE GET_BALANCE(ACC INTEGER,\r\nDT DATE)\r\n RETURNS(BAL NUMERIC(18,2))\r\n "
       "AS\r\n BEGIN SUSPEND; END"},
      {bal->AlterEmptyDef(),
       "ALTER PROCEDURE GET_BALANCE(ACC INTEGER,\r\nDT DATE)\r\n RETURNS(BAL NUMERIC(18,2))\r\n "
       "AS\r\n BEGIN SUSPEND; END"},
      {clean->Def(), "CREATE PROCEDURE P_CLEAN AS\r\nBEGIN DELETE FROM T; END"},
      {clean->EmptyDef(), "CREATE PROCEDURE P_CLEAN AS\r\n BEGIN EXIT; END"},
      {clean->DropDef(), "DROP PROCEDURE P_CLEAN"},
      {dflt->Def(),
       "CREATE PROCEDURE \"p_low\"(X INTEGER = 0,\r\nY VARCHAR(10) NOT NULL)\r\n AS\r\nBEGIN END"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // Once excluded from comparison, the procedure writes neither a drop nor a stub.
  clean->CompExclude = true;
  EXPECT_EQ(clean->DropDef(), "");
  EXPECT_EQ(clean->EmptyDef(), "");
}

// One trigger case: the type code, the active flag, the position and the expected CREATE text.
struct TrgCase {
  const char* name;
  std::int64_t typ;
  bool active;
  int position;
  const char* want;
};

class TriggerTextTest : public BodiesFixture, public ::testing::WithParamInterface<TrgCase> {};

TEST_P(TriggerTextTest, Def) {
  const TrgCase& c = GetParam();
  TTrgData* t = Trg(M(), "TR", "ORDERS", c.typ, "AS\r\nBEGIN END", c.position, c.active);
  // Database triggers name no table. Owner DATABASE and event CONNECT give "ON CONNECT" in place
  // of a FOR clause.
  if (t->IsDatabaseTrigger()) {
    t->SetOwnName("DATABASE");
    t->EventType = "CONNECT";
  }
  EXPECT_EQ(t->Def(), c.want);
}

// For the DDL cases, 16386 = 16384 + 2 sets event bit 1, giving BEFORE CREATE TABLE. 16391 adds 1
// (AFTER) and 4 (event bit 2), giving AFTER CREATE TABLE OR ALTER TABLE. 4096 and 65536 are event
// bits 12 and 16, giving DROP TRIGGER and CREATE EXCEPTION.
INSTANTIATE_TEST_SUITE_P(
    Types, TriggerTextTest,
    ::testing::Values(
        TrgCase{
            "BeforeInsert", 1, true, 0,
            "CREATE TRIGGER TR FOR ORDERS\r\nACTIVE BEFORE INSERT POSITION 0 \r\nAS\r\nBEGIN END"},
        TrgCase{
            "AfterDelete", 6, true, 5,
            "CREATE TRIGGER TR FOR ORDERS\r\nACTIVE AFTER DELETE POSITION 5 \r\nAS\r\nBEGIN END"},
        TrgCase{"BeforeInsertOrUpdate", 17, true, 0,
                "CREATE TRIGGER TR FOR ORDERS\r\nACTIVE BEFORE INSERT OR UPDATE POSITION 0 "
                "\r\nAS\r\nBEGIN END"},
        TrgCase{"AfterAllThree", 114, false, 2,
                "CREATE TRIGGER TR FOR ORDERS\r\nINACTIVE AFTER INSERT OR UPDATE OR DELETE "
                "POSITION 2 \r\nAS\r\nBEGIN END"},
        TrgCase{"BeforeUpdateOrDelete", 27, true, 0,
                "CREATE TRIGGER TR FOR ORDERS\r\nACTIVE BEFORE UPDATE OR DELETE POSITION 0 "
                "\r\nAS\r\nBEGIN END"},
        TrgCase{"OnConnect", 8192, true, 0,
                "CREATE TRIGGER TR\r\nACTIVE ON CONNECT\r\n POSITION 0 \r\nAS\r\nBEGIN END"},
        // DDL triggers: 16384, bit 0 for AFTER, one bit per event (1 to 12,
        // then 16 on); every event bit set is ANY DDL STATEMENT.
        TrgCase{"BeforeCreateTable", 16386, true, 0,
                "CREATE TRIGGER TR\r\nACTIVE BEFORE CREATE TABLE POSITION 0 \r\nAS\r\nBEGIN END"},
        TrgCase{"AfterCreateOrAlterTable", 16391, false, 1,
                "CREATE TRIGGER TR\r\nINACTIVE AFTER CREATE TABLE OR ALTER TABLE POSITION 1 "
                "\r\nAS\r\nBEGIN END"},
        TrgCase{"AfterDropTriggerCreateException", 16384 + 1 + 4096 + 65536, true, 2,
                "CREATE TRIGGER TR\r\nACTIVE AFTER DROP TRIGGER OR CREATE EXCEPTION POSITION 2 "
                "\r\nAS\r\nBEGIN END"},
        TrgCase{"AfterDropMapping", 16385 + (std::int64_t{1} << 47), true, 0,
                "CREATE TRIGGER TR\r\nACTIVE AFTER DROP MAPPING POSITION 0 \r\nAS\r\nBEGIN END"},
        TrgCase{"BeforeAnyDdl", 0x7FFFFFFFFFFFDFFELL, true, 0,
                "CREATE TRIGGER TR\r\nACTIVE BEFORE ANY DDL STATEMENT POSITION 0 \r\nAS\r\nBEGIN "
                "END"},
        TrgCase{"AfterAnyDdl", 0x7FFFFFFFFFFFDFFFLL, true, 3,
                "CREATE TRIGGER TR\r\nACTIVE AFTER ANY DDL STATEMENT POSITION 3 \r\nAS\r\nBEGIN "
                "END"}),
    [](const auto& info) { return std::string(info.param.name); });

// The type of a DDL trigger read back from its events, as a script gives them.
TEST(DdlTriggerType, FromItsEvents) {
  // DdlType reads the event text without regard to letter case, extra spaces or line breaks. An
  // event it does not know, or an empty text, gives 0.
  struct Case {
    bool after;
    const char* events;
    std::int64_t typ;
  } cases[] = {
      {false, "CREATE TABLE", 16386},
      {true, "create  table or\r\nalter table", 16391},
      {true, "DROP TRIGGER OR CREATE EXCEPTION", 16384 + 1 + 4096 + 65536},
      {false, "ANY DDL STATEMENT", 0x7FFFFFFFFFFFDFFELL},
      {true, "any ddl statement", 0x7FFFFFFFFFFFDFFFLL},
      {false, "CREATE TABLESPACE", 0},
      {false, "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TTrgData::DdlType(c.after, c.events), c.typ) << c.events;
    // Each non-zero type must survive a round trip through DdlEvents and back. A type of 0 has no
    // events to write.
    if (c.typ) {
      EXPECT_EQ(TTrgData::DdlType(c.after, TTrgData::DdlEvents(c.typ)), c.typ);
    }
  }
}

TEST_F(TextsTest, TriggerAlterEmptyAndDrop) {
  // A lower-case trigger name is quoted in every text. Type 3 gives BEFORE UPDATE at position 1.
  TTrgData* t = Trg(M(), "tr_x", "T1", 3, "AS\r\nBEGIN NEW.A = 1; END", 1);
  EXPECT_EQ(t->AlterDef(), "ALTER TRIGGER \"tr_x\"\r\nAS\r\nBEGIN NEW.A = 1; END");
  EXPECT_EQ(t->DropDef(), "DROP TRIGGER \"tr_x\"");
  EXPECT_EQ(t->EmptyDef(),
            "CREATE TRIGGER \"tr_x\" FOR T1\r\nACTIVE BEFORE UPDATE POSITION 1 \r\n AS Declare "
            "variable I integer;\r\nBEGIN I = 0; END");
  EXPECT_EQ(t->Body(), "AS\r\nBEGIN NEW.A = 1; END");  // EmptyDef leaves the body alone
  // SourceDef writes SourceBody in place of the current body, so it can differ from Def().
  t->SourceBody = "AS\r\nBEGIN END";
  EXPECT_EQ(
      t->SourceDef(),
      "CREATE TRIGGER \"tr_x\" FOR T1\r\nACTIVE BEFORE UPDATE POSITION 1 \r\nAS\r\nBEGIN END");
}

TEST_F(TextsTest, Views) {
  // A view with column names lists them one per line. The lower-case "total" is quoted, and a view
  // without names (V2) has no list at all.
  TViwData* v =
      Viw(M(), "V_ORDER_TOTALS", "SELECT O.ID, SUM(L.AMOUNT) FROM ORDERS O", {"ORDER_ID", "total"});
  EXPECT_EQ(v->Def(),
            "CREATE VIEW V_ORDER_TOTALS(\r\nORDER_ID,\r\n\"total\")\r\n AS \r\nSELECT O.ID, "
            "SUM(L.AMOUNT) FROM ORDERS O");
  TViwData* bare = Viw(M(), "V2", "SELECT * FROM T1 WHERE A > 0 WITH CHECK OPTION");
  EXPECT_EQ(bare->Def(),
            "CREATE VIEW V2\r\n AS \r\nSELECT * FROM T1 WHERE A > 0 WITH CHECK OPTION");
  EXPECT_EQ(bare->DropDef(), "DROP VIEW V2");
  EXPECT_NE(v->FieldByName("TOTAL"), nullptr);  // column look-ups ignore letter case
}

// External functions list their arguments in one comma-separated line. BY VALUE, BY DESCRIPTOR and
// FREE_IT follow the type they belong to.
TEST_F(TextsTest, ExternalFunctions) {
  auto strlen = std::make_unique<TUdfData>(&M());
  strlen->SetObjName("STRLEN");
  auto a = Fld(M(), "", iftCstring);
  a->CharLength = 32767;
  strlen->AddArg(std::move(a));
  strlen->RtnFld()->FieldType = iftInteger;
  strlen->RtnFld()->FncByValue = true;
  strlen->EntryPoint = "fn_strlen";
  strlen->ModuleName = "udf_lib";
  EXPECT_EQ(strlen->Def(),
            "DECLARE EXTERNAL FUNCTION STRLEN\r\nCSTRING(32767)\r\nRETURNS INTEGER BY "
            "VALUE\r\nENTRY_POINT 'fn_strlen' MODULE_NAME 'udf_lib'");

  auto f = std::make_unique<TUdfData>(&M());
  f->SetObjName("rtrim");
  for (TDBFieldType t : {iftCstring, iftInteger}) {
    auto arg = Fld(M(), "", t);
    arg->CharLength = t == iftCstring ? 80 : 0;
    arg->FncByDescriptor = t == iftInteger;
    f->AddArg(std::move(arg));
  }
  f->RtnFld()->FieldType = iftCstring;
  f->RtnFld()->CharLength = 80;
  f->FreeIt = true;
  f->EntryPoint = "IB_UDF_rtrim";
  // The apostrophe in the module name is doubled in the text, as 'it''s'.
  f->ModuleName = "it's";
  EXPECT_EQ(f->Def(),
            "DECLARE EXTERNAL FUNCTION \"rtrim\"\r\nCSTRING(80), INTEGER BY DESCRIPTOR\r\nRETURNS "
            "CSTRING(80) FREE_IT\r\nENTRY_POINT 'IB_UDF_rtrim' MODULE_NAME 'it''s'");

  auto byArg = std::make_unique<TUdfData>(&M());
  byArg->SetObjName("NOARGS");
  byArg->RtnFld()->FieldType = iftDoublePrecision;
  // A function with FncParameter 2 and no arguments is written as RETURNS PARAMETER 2 in place of
  // a return type.
  byArg->RtnFld()->FncParameter = 2;
  byArg->EntryPoint = "e";
  byArg->ModuleName = "m";
  EXPECT_EQ(byArg->Def(),
            "DECLARE EXTERNAL FUNCTION NOARGS\r\nRETURNS PARAMETER 2\r\nENTRY_POINT 'e' "
            "MODULE_NAME 'm'");
  // Unlike the other kinds, the drop text of an external function starts with a comment line
  // naming the function and its class.
  EXPECT_EQ(byArg->DropDef(), "/* Drop: NOARGS (TUdfData) */\r\nDROP EXTERNAL FUNCTION NOARGS");
}

TEST_F(TextsTest, Packages) {
  auto owned = std::make_unique<TPkgData>(&M());
  owned->SetObjName("Pk");
  auto* pkg = dynamic_cast<TPkgData*>(M().AddObj(std::move(owned)));
  ASSERT_NE(pkg, nullptr);
  pkg->HeaderSource = "begin\r\n  function f(x integer) returns integer;\r\nend";
  // The header text takes its verb from the argument, so the same source serves CREATE, CREATE OR
  // ALTER and RECREATE.
  EXPECT_EQ(pkg->HeaderDef("CREATE OR ALTER "),
            "CREATE OR ALTER PACKAGE \"Pk\" AS\r\nbegin\r\n  function f(x integer) returns "
            "integer;\r\nend");
  EXPECT_EQ(pkg->Def(), pkg->HeaderDef("CREATE "));  // no body
  pkg->BodySource = "begin end";
  EXPECT_EQ(pkg->BodyDef("RECREATE "), "RECREATE PACKAGE BODY \"Pk\" AS\r\nbegin end");
  // With a body source, Def() is the header and the body, each with CREATE, joined by a line
  // break.
  EXPECT_EQ(pkg->Def(), pkg->HeaderDef("CREATE ") + "\r\n" + pkg->BodyDef("CREATE "));
  EXPECT_EQ(pkg->DropBodyDef(), "DROP PACKAGE BODY \"Pk\"");
  EXPECT_EQ(pkg->DropDef(), "DROP PACKAGE \"Pk\"");

  // Comments: what differs from the other package (none: every comment).
  pkg->SetDescription("it's");
  // Each routine holds whether it is a function, its name, its own comment and its parameters with
  // their comments. The expected texts show true as FUNCTION and false as PROCEDURE.
  pkg->Routines.push_back({false, "P", "", {{"A", "a"}, {"B", ""}}});
  pkg->Routines.push_back({true, "f", "twice", {{"X", ""}}});
  // With no other package, every non-empty comment is written and empty ones (P's own, parameter
  // B's) are skipped.
  EXPECT_EQ(pkg->DescriptionDefs(nullptr),
            (std::vector<std::string>{"COMMENT ON PACKAGE \"Pk\" IS 'it''s'",
                                      "COMMENT ON PROCEDURE PARAMETER \"Pk\".P.A IS 'a'",
                                      "COMMENT ON FUNCTION \"Pk\".\"f\" IS 'twice'"}));
  TPkgData old(&T());
  old.SetObjName("Pk");
  old.SetDescription("it's");
  old.Routines.push_back({false, "P", "gone", {{"A", "a"}, {"B", "b"}}});
  // Against old, equal comments (the package's, A's) are skipped. Comments that were set and are
  // now empty (P's, B's) become IS NULL, and f's comment is new.
  EXPECT_EQ(pkg->DescriptionDefs(&old),
            (std::vector<std::string>{"COMMENT ON PROCEDURE \"Pk\".P IS NULL",
                                      "COMMENT ON PROCEDURE PARAMETER \"Pk\".P.B IS NULL",
                                      "COMMENT ON FUNCTION \"Pk\".\"f\" IS 'twice'"}));
  pkg->CompExclude = true;
  EXPECT_EQ(pkg->DropDef(), "");
}

// PSQL functions: the procedure's shape with one unnamed result, the
// DETERMINISTIC flag, a stub that returns NULL, and their own DROP.
TEST_F(TextsTest, PsqlFunctions) {
  auto add = std::make_unique<TFncData>(&M());
  add->SetObjName("F_ADD");
  add->SetBody("DECLARE VARIABLE R INTEGER;\r\nBEGIN R = A + B; RETURN R; END");
  add->AddParam(Fld(M(), "A", iftInteger));
  add->AddParam(Fld(M(), "B", iftInteger, "0"));
  add->RtnFld()->FieldType = iftBigInt;
  add->Deterministic = true;
  TFncData* f = dynamic_cast<TFncData*>(M().AddObj(std::move(add)));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(M().GetPsqlFunction("F_ADD"), f);
  // A PSQL function is filed apart from procedures and external functions, so neither of those
  // look-ups finds it.
  EXPECT_EQ(M().GetProcedure("F_ADD"), nullptr);  // a kind of its own
  EXPECT_EQ(M().GetFunction("F_ADD"), nullptr);
  auto bare = std::make_unique<TFncData>(&M());
  bare->SetObjName("f_one");
  bare->SetBody("BEGIN RETURN 1; END");
  bare->RtnFld()->FieldType = iftInteger;
  TFncData* one = dynamic_cast<TFncData*>(M().AddObj(std::move(bare)));
  ASSERT_NE(one, nullptr);
  const std::string head =
      "FUNCTION F_ADD(A INTEGER,\r\nB INTEGER = 0)\r\n RETURNS BIGINT DETERMINISTIC\r\n AS\r\n";
  EXPECT_EQ(f->Def(),
            "CREATE " + head + "DECLARE VARIABLE R INTEGER;\r\nBEGIN R = A + B; RETURN R; END");
  EXPECT_EQ(f->AlterDef(),
            "ALTER " + head + "DECLARE VARIABLE R INTEGER;\r\nBEGIN R = A + B; RETURN R; END");
  // The stub of a PSQL function keeps the full signature and only returns NULL.
  EXPECT_EQ(f->EmptyDef(), "CREATE " + head + " BEGIN RETURN NULL; END");
  EXPECT_EQ(f->AlterEmptyDef(), "ALTER " + head + " BEGIN RETURN NULL; END");
  EXPECT_EQ(f->DropDef(), "DROP FUNCTION F_ADD");
  EXPECT_EQ(one->Def(), "CREATE FUNCTION \"f_one\" RETURNS INTEGER\r\n AS\r\nBEGIN RETURN 1; END");
  EXPECT_FALSE(f->HasEmptyBody());
  f->SetObjCreated(true);
  // Once the function is marked created, AssignEmptyBody(false) swaps its body for the stub text,
  // which HasEmptyBody then reports.
  f->AssignEmptyBody(false);
  EXPECT_TRUE(f->HasEmptyBody());
  EXPECT_EQ(f->Body(), " BEGIN RETURN NULL; END");
}

// Routines of an external engine are declared with the engine's entry point
// and its own text, never with a PSQL body: nothing of them is emptied.
TEST_F(TextsTest, ExternalEngineRoutines) {
  TPrcData* p = Prc(T(), "P_EXT", "", {"A"}, {"B"});
  p->EngineName = "UDR";
  p->EntryPoint = "udrcpp_example!gen_rows";
  p->ExternalBody = "it's";
  auto fn = std::make_unique<TFncData>(&T());
  fn->SetObjName("F_EXT");
  fn->AddParam(Fld(T(), "X", iftInteger));
  fn->RtnFld()->FieldType = iftInteger;
  fn->EngineName = "UDR";
  fn->EntryPoint = "udrcpp_example!sum_args";
  TFncData* f = dynamic_cast<TFncData*>(T().AddObj(std::move(fn)));
  ASSERT_NE(f, nullptr);
  // Both routines are marked created before their bodies are emptied below.
  for (TDbObj* o : {static_cast<TDbObj*>(p), static_cast<TDbObj*>(f)}) o->SetObjCreated(true);
  EXPECT_EQ(p->Def(),
            "CREATE PROCEDURE P_EXT(A INTEGER)\r\n RETURNS(B INTEGER)\r\n EXTERNAL NAME "
            "'udrcpp_example!gen_rows' ENGINE UDR AS 'it''s'");
  EXPECT_EQ(f->Def(),
            "CREATE FUNCTION F_EXT(X INTEGER)\r\n RETURNS INTEGER\r\n EXTERNAL NAME "
            "'udrcpp_example!sum_args' ENGINE UDR");
  EXPECT_EQ(f->AlterDef(),
            "ALTER FUNCTION F_EXT(X INTEGER)\r\n RETURNS INTEGER\r\n EXTERNAL NAME "
            "'udrcpp_example!sum_args' ENGINE UDR");
  // The stub of an external routine is its declaration; emptying it writes nothing.
  EXPECT_EQ(p->EmptyDef(), p->Def());
  EXPECT_EQ(f->EmptyDef(), f->Def());
  EXPECT_TRUE(p->HasEmptyBody());
  EXPECT_TRUE(f->HasEmptyBody());
  const int before = exec.StatementsCount();
  p->AssignEmptyBody(true);
  f->AssignEmptyBody(true);
  // Emptying the external routines adds no statement to exec and leaves their declarations as they
  // were.
  EXPECT_EQ(exec.StatementsCount(), before);
  EXPECT_EQ(f->Def(),
            "CREATE FUNCTION F_EXT(X INTEGER)\r\n RETURNS INTEGER\r\n EXTERNAL NAME "
            "'udrcpp_example!sum_args' ENGINE UDR");
}

// A trigger of an external engine keeps its declaration: it is never emptied.
TEST_F(TextsTest, ExternalEngineTrigger) {
  TTrgData* t = Trg(T(), "TR_EXT", "ORDERS", 1,
                    "EXTERNAL NAME 'udrcpp_example!replicate' ENGINE UDR AS 'it''s'");
  t->SetObjCreated(true);
  EXPECT_TRUE(t->External());
  EXPECT_EQ(t->Def(),
            "CREATE TRIGGER TR_EXT FOR ORDERS\r\nACTIVE BEFORE INSERT POSITION 0 \r\nEXTERNAL NAME "
            "'udrcpp_example!replicate' ENGINE UDR AS 'it''s'");
  const int before = exec.StatementsCount();
  t->AssignEmptyBody();
  // Emptying the external trigger adds no statement and keeps it external.
  EXPECT_EQ(exec.StatementsCount(), before);
  EXPECT_TRUE(t->External());
  TTrgData* psql = Trg(T(), "TR_PSQL", "ORDERS", 1, "AS\r\nBEGIN END");
  // A trigger with a PSQL body is not external.
  EXPECT_FALSE(psql->External());
}

}  // namespace
