// External functions, views, procedures and triggers read from a real
// database built by the test.
#include <gtest/gtest.h>

#include <string>

#include "IBExtractFixture.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"

namespace {

const char* kScript = R"(
create domain d_qty integer default 1;
create table items (id integer not null, qty d_qty, name varchar(20));
create view v_items (id, qty) as select id, qty from items where id > 0 with check option;
create view v_names as select name from v_items v join items i on i.id = v.id;
set term ^;
create procedure p_calc (a integer, c type of column items.name, b d_qty = 7,
  d varchar(10) not null = 'x')
  returns (r numeric(15,2), s varchar(30))
as
declare variable k integer;
begin
  r = a;
  suspend;
end^
create procedure p_none as
begin
  exit;
end^
create trigger items_biu for items active before insert or update position 3 as
begin
  new.qty = 1;
end^
create trigger items_ad for items inactive after delete position 0 as
begin
end^
create trigger on_connect active on connect position 0 as
begin
end^
set term ;^
declare external function strlen cstring(255) returns integer by value
  entry_point 'IB_UDF_strlen' module_name 'ib_udf';
declare external function rtrim cstring(255) returns cstring(255) free_it
  entry_point 'IB_UDF_rtrim' module_name 'ib_udf';
)";

// Every test in the suite reads one database, built once from kScript, through the shared rig and
// its result flag.
class BodiesExtractTest : public ::testing::Test {
 protected:
  // The script's outcome is kept in ok and not asserted here, so each test checks ok first and a
  // failed build fails every test. The first test also prints the collected errors.
  static void SetUpTestSuite() {
    rig = new ExtractRig();
    ok = rig->Run(kScript);
  }
  // Resetting the pointer after the delete leaves no dangling rig if the suite is set up again.
  static void TearDownTestSuite() {
    delete rig;
    rig = nullptr;
  }
  TObjs& Objs() { return rig->objs(); }
  static ExtractRig* rig;
  static bool ok;
};
// These stay null and false until SetUpTestSuite runs, so a test that finds ok false asserts
// before it touches rig.
ExtractRig* BodiesExtractTest::rig = nullptr;
bool BodiesExtractTest::ok = false;

TEST_F(BodiesExtractTest, ProceduresWithParametersInCatalogueOrder) {
  ASSERT_TRUE(ok) << ::testing::PrintToString(rig->ev.errors);
  TPrcData* p = Objs().GetProcedure("P_CALC");
  ASSERT_NE(p, nullptr);
  // The body is the text after AS as stored, beginning at the variable declaration and keeping the
  // script's newlines and indentation, with no trailing terminator.
  EXPECT_EQ(p->Body(), "declare variable k integer;\nbegin\n  r = a;\n  suspend;\nend");
  EXPECT_EQ(p->SourceBody, p->Body());
  // Params holds the four input parameters in their declared order A, C, B, D, so index 2 is B and
  // index 1 is C. The two outputs are not counted here although ParamDef prints them.
  ASSERT_EQ(p->Params.Count(), 4);
  EXPECT_EQ(p->Params[2]->FieldType, iftDomain);
  EXPECT_EQ(p->Params[2]->DomainName, "D_QTY");
  EXPECT_EQ(p->Params[2]->FDefValue, "7");  // its own default, not the domain's
  // C is declared with TYPE OF COLUMN, so its table and column are kept apart rather than as a
  // resolved type.
  EXPECT_TRUE(p->Params[1]->TypeOf);
  EXPECT_EQ(p->Params[1]->TypeOfTbl, "ITEMS");
  EXPECT_EQ(p->Params[1]->TypeOfFld, "NAME");
  EXPECT_FALSE(p->Params[3]->Nullable);
  // Each parameter points back to the procedure that owns it.
  EXPECT_EQ(p->Params[0]->OwnObj, p);
  EXPECT_EQ(p->Params[0]->ObjType(), dboParam);
  // The input parameters are joined with ",\r\n" inside one pair of brackets and uppercased,
  // except default text such as 'x', which keeps its case. The outputs follow on a " RETURNS("
  // line of their own, and the whole text ends in "\r\n".
  EXPECT_EQ(p->ParamDef(true),
            "(A INTEGER,\r\nC TYPE OF COLUMN ITEMS.NAME,\r\nB D_QTY = 7,\r\nD VARCHAR(10) NOT NULL "
            "= 'x')\r\n RETURNS(R NUMERIC(15,2),\r\nS VARCHAR(30))\r\n");
  TPrcData* none = Objs().GetProcedure("P_NONE");
  ASSERT_NE(none, nullptr);
  // With no parameters the definition goes straight from the name to " AS\r\n" and then the body
  // as stored.
  EXPECT_EQ(none->Def(), "CREATE PROCEDURE P_NONE AS\r\nbegin\n  exit;\nend");
}

TEST_F(BodiesExtractTest, TriggersWithDecodedTypes) {
  ASSERT_TRUE(ok);
  TTrgData* biu = Objs().GetTrigger("ITEMS_BIU");
  TTrgData* ad = Objs().GetTrigger("ITEMS_AD");
  TTrgData* con = Objs().GetTrigger("ON_CONNECT");
  ASSERT_TRUE(biu && ad && con);
  // Typ holds the trigger type number as read, while the decoded fields below describe
  // single-event triggers.
  EXPECT_EQ(biu->Typ, 17);
  EXPECT_EQ(biu->BefAft, baUnknown);  // combined events leave time and event unset
  // The header names the table, the next line gives the state, the time, the events and then
  // "POSITION n" with a trailing space, and the body follows after a lowercase "as\n".
  EXPECT_EQ(biu->Def(),
            "CREATE TRIGGER ITEMS_BIU FOR ITEMS\r\nACTIVE BEFORE INSERT OR UPDATE POSITION 3 "
            "\r\nas\nbegin\n  new.qty = 1;\nend");
  // ITEMS_AD was created inactive, after delete, so each decoded field has one clear value.
  EXPECT_FALSE(ad->Active);
  EXPECT_EQ(ad->BefAft, baAfter);
  EXPECT_TRUE(ad->InsUpdDel.Contains(iudDelete));
  // A database trigger has no table: its owner reads as DATABASE, and its event is kept as text.
  // Its definition has no FOR clause and puts POSITION on a line of its own.
  EXPECT_EQ(con->OwnName(), "DATABASE");
  EXPECT_EQ(con->EventType, "CONNECT");
  EXPECT_EQ(con->Def(),
            "CREATE TRIGGER ON_CONNECT\r\nACTIVE ON CONNECT\r\n POSITION 0 \r\nas\nbegin\nend");
}

TEST_F(BodiesExtractTest, ViewsWithColumnsAndTheirSources) {
  ASSERT_TRUE(ok);
  TViwData* v = Objs().GetView("V_ITEMS");
  ASSERT_NE(v, nullptr);
  // The column list is printed one name per line. The select text, including WITH CHECK OPTION, is
  // kept as stored after " AS \r\n".
  EXPECT_EQ(v->Def(),
            "CREATE VIEW V_ITEMS(\r\nID,\r\nQTY)\r\n AS \r\nselect id, qty from items where id "
            "> 0 with check option");
  // The columns come from the table's columns.
  bool linksId = false;
  // Each dependency of the view is compared with the ITEMS.ID column object from the same object
  // store, so this checks a link between objects and not a name match.
  for (const TDependObj* e : v->UseOf())
    if (e->Obj == Objs().GetTableField("ITEMS", "ID")) linksId = true;
  EXPECT_TRUE(linksId);
  TViwData* names = Objs().GetView("V_NAMES");
  ASSERT_NE(names, nullptr);
  // V_NAMES selects only NAME from a join of the view and the table, so it has exactly one column.
  EXPECT_EQ(names->Flds.Count(), 1);
}

TEST_F(BodiesExtractTest, ExternalFunctions) {
  ASSERT_TRUE(ok);
  TUdfData* f = Objs().GetFunction("STRLEN");
  TUdfData* r = Objs().GetFunction("RTRIM");
  ASSERT_TRUE(f && r);
  // Names and types are uppercased, while the entry point and module name keep the case of their
  // quoted literals. Each clause goes on its own "\r\n" line.
  EXPECT_EQ(f->Def(),
            "DECLARE EXTERNAL FUNCTION STRLEN\r\nCSTRING(255)\r\nRETURNS INTEGER BY "
            "VALUE\r\nENTRY_POINT 'IB_UDF_strlen' MODULE_NAME 'ib_udf'");
  // RTRIM was declared FREE_IT, which also puts FREE_IT after the return type in its definition.
  EXPECT_TRUE(r->FreeIt);
  EXPECT_EQ(r->Def(),
            "DECLARE EXTERNAL FUNCTION RTRIM\r\nCSTRING(255)\r\nRETURNS CSTRING(255) "
            "FREE_IT\r\nENTRY_POINT 'IB_UDF_rtrim' MODULE_NAME 'ib_udf'");
}

// Firebird 3 keeps PSQL functions beside the external ones: each is read as
// its own kind, with its named arguments, its result, DETERMINISTIC, its
// comments, and what its body and its users use.
const char* kFunctionScript = R"(
create domain d_price numeric(12,2);
create table goods (id integer not null, code varchar(10), price d_price);
set term ^;
create function f_line (qty integer, price type of d_price not null,
  code type of column goods.code = 'none')
  returns numeric(18,2) deterministic
as
declare variable r numeric(18,2);
begin
  r = qty * price;
  return r;
end^
create function f_one returns d_price
as
begin
  return (select count(*) from goods);
end^
create procedure p_use returns (x numeric(18,2))
as
begin
  x = f_line(1, 2);
  suspend;
end^
set term ;^
alter table goods add total computed by (f_one());
comment on function f_line is 'one line';
comment on function parameter f_line.qty is 'quantity';
declare external function strlen cstring(255) returns integer by value
  entry_point 'IB_UDF_strlen' module_name 'ib_udf';
)";

// This test builds its own database from kFunctionScript instead of using the suite fixture.
TEST(PsqlFunctionExtract, ReadAsAKindOfTheirOwn) {
  ExtractRig rig;
  ASSERT_TRUE(rig.Run(kFunctionScript)) << ::testing::PrintToString(rig.ev.errors);
  TObjs& o = rig.objs();
  // The external STRLEN goes only to the Udf list and the two PSQL functions go only to Fnc, which
  // is why each count is exact.
  EXPECT_EQ(o.Udf.Count(), 1);  // STRLEN only
  EXPECT_NE(o.GetFunction("STRLEN"), nullptr);
  ASSERT_EQ(o.Fnc.Count(), 2);
  TFncData* f = o.GetPsqlFunction("F_LINE");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->ObjType(), dboFunction);
  EXPECT_TRUE(f->Deterministic);
  EXPECT_FALSE(f->IsExternal());
  EXPECT_EQ(f->Description(), "one line");
  ASSERT_EQ(f->Params.Count(), 3);
  EXPECT_EQ(f->Params[0]->Description(), "quantity");
  // The header is followed by the arguments with their TYPE OF forms and default, then RETURNS
  // with DETERMINISTIC, then " AS\r\n" and the body as stored.
  EXPECT_EQ(f->Def(),
            "CREATE FUNCTION F_LINE(QTY INTEGER,\r\nPRICE TYPE OF D_PRICE NOT NULL,\r\nCODE TYPE "
            "OF COLUMN GOODS.CODE = 'none')\r\n RETURNS NUMERIC(18,2) DETERMINISTIC\r\n "
            "AS\r\ndeclare variable r numeric(18,2);\nbegin\n  r = qty * price;\n  return "
            "r;\nend");
  TFncData* one = o.GetPsqlFunction("F_ONE");
  ASSERT_NE(one, nullptr);
  // A function without arguments has no bracket part, so only the RETURNS line is printed, still
  // ending in "\r\n".
  EXPECT_EQ(one->ParamDef(true), " RETURNS D_PRICE\r\n");
  // What uses the functions, from the bodies: the procedure, the computed
  // column; and what F_ONE's body reads.
  auto uses = [](TDbObj* user, TDbObj* used) {
    // Scans the dependencies recorded for user and matches the object pointer itself.
    for (const TDependObj* e : user->UseOf())
      if (e->Obj == used) return true;
    return false;
  };
  TPrcData* p = o.GetProcedure("P_USE");
  ASSERT_NE(p, nullptr);
  // P_USE's body calls f_line, so this link comes from parsing the procedure body.
  EXPECT_TRUE(uses(p, f));
  TFldData* total = o.GetTableField("GOODS", "TOTAL");
  ASSERT_NE(total, nullptr);
  // The computed column calls f_one(), so the column, not the table, is the user.
  EXPECT_TRUE(uses(total, one));
  // F_ONE's body selects from GOODS, so the function uses the table object.
  EXPECT_TRUE(uses(one, o.GetTable("GOODS")));
}

// Routines and a trigger of the UDR engine (the tests' module upz_udr, which
// both the embedded engine and the private server load), read back with their
// declarations as written: entry point, engine and text, never a PSQL body.
TEST(ExternalEngineExtract, DeclarationsAreReadAsWrittenEmbeddedAndOverTheNetwork) {
  // The final insert fires the external trigger while the script runs, so the UDR module has to
  // load for the script to succeed. The procedure's text 'it''s' checks that quotes are doubled
  // again on output.
  const std::string script = R"(
create table ext_t (id integer, marked integer);
create function ext_sum (a integer, b integer = 1) returns integer
  external name 'upz_udr!sum_int' engine udr;
create procedure ext_rows (n integer) returns (i integer)
  external name 'upz_udr!gen_rows' engine udr as 'it''s';
set term ^;
create trigger ext_t_mark for ext_t active before insert position 0
  external name 'upz_udr!set_column' engine udr as 'MARKED'^
set term ;^
insert into ext_t (id) values (1);
)";
  // A private server is required. Without one the test fails with a hint instead of being skipped.
  auto srv = fbtest::PrivateServer();
  ASSERT_TRUE(srv) << fbtest::NoServerHint();
  // The same script and checks run twice: first on a temporary embedded database, then on a
  // database reached over the network through the private server.
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "over the network" : "embedded");
    // Both databases are built on every pass, but only the one matching remote is filled and
    // configured.
    fbtest::TempDatabase db;
    fbtest::ServerDatabase rdb(*srv, "UTF8");
    TFbDatabase cnn;
    if (remote) {
      ASSERT_TRUE(rdb.RunScript(script));
      rdb.Configure(cnn);
    } else {
      ASSERT_TRUE(db.RunScript(script));
      db.Configure(cnn);
    }
    // The chain is wired in order: the driver database goes into the connection, then the events,
    // the connection and the structure into the extractor, before ExtractDatabase runs.
    TDBCConnectionFIB cn;
    cn.SetDatabase(&cnn);
    TDBStructure s;
    TIBDBExtract ext;
    ExtractEvents ev;
    ev.Wire(ext);
    ext.SetDBCConnection(&cn);
    ext.SetDBStructure(&s);
    ASSERT_TRUE(ext.ExtractDatabase()) << ::testing::PrintToString(ev.errors);
    TObjs& o = *s.Metadata();
    TFncData* f = o.GetPsqlFunction("EXT_SUM");
    TPrcData* p = o.GetProcedure("EXT_ROWS");
    TTrgData* t = o.GetTrigger("EXT_T_MARK");
    ASSERT_TRUE(f && p && t);
    // An external routine's definition ends with its EXTERNAL NAME and ENGINE clauses in place of
    // AS and a PSQL body.
    EXPECT_EQ(f->Def(),
              "CREATE FUNCTION EXT_SUM(A INTEGER,\r\nB INTEGER = 1)\r\n RETURNS INTEGER\r\n "
              "EXTERNAL NAME 'upz_udr!sum_int' ENGINE UDR");
    // The procedure's own text is written after AS with its quote doubled, so 'it''s' round-trips
    // as written.
    EXPECT_EQ(p->Def(),
              "CREATE PROCEDURE EXT_ROWS(N INTEGER)\r\n RETURNS(I INTEGER)\r\n EXTERNAL NAME "
              "'upz_udr!gen_rows' ENGINE UDR AS 'it''s'");
    EXPECT_EQ(t->Def(),
              "CREATE TRIGGER EXT_T_MARK FOR EXT_T\r\nACTIVE BEFORE INSERT POSITION 0 \r\nEXTERNAL "
              "NAME 'upz_udr!set_column' ENGINE UDR AS 'MARKED'");
    // Nothing of them is a body to empty.
    EXPECT_EQ(f->EmptyDef(), f->Def());
    // EmptyDef normally blanks a PSQL body, so external routines must come back unchanged.
    EXPECT_EQ(p->EmptyDef(), p->Def());
    // The trigger is flagged external, since its definition carries no PSQL body.
    EXPECT_TRUE(t->External());
  }
}

// Parameter and argument defaults are read whatever the database's character
// set: texts are read inline only over a UTF8 connection to a server, and the
// other databases have no inline columns to ask for.
TEST(ExtractCharacterSets, RoutineDefaultsAreReadWhateverTheDatabaseCharacterSet) {
  // Holds the first character set's procedure definition. Every later character set must produce
  // exactly the same text.
  std::string procedure;
  for (const char* charset : {"UTF8", "WIN1252", "NONE"}) {
    SCOPED_TRACE(charset);
    // The rig creates its database with the given character set, so P_CALC's defaults are read
    // from a differently encoded catalogue each time.
    ExtractRig procedures(charset);
    ASSERT_TRUE(procedures.Run(kScript)) << ::testing::PrintToString(procedures.ev.errors);
    TPrcData* p = procedures.objs().GetProcedure("P_CALC");
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->Def().find("B D_QTY = 7"), std::string::npos) << p->Def();
    EXPECT_NE(p->Def().find("D VARCHAR(10) NOT NULL = 'x'"), std::string::npos) << p->Def();
    if (procedure.empty()) procedure = p->Def();
    EXPECT_EQ(p->Def(), procedure);
    // A second rig with the same character set checks the defaults of function arguments the same
    // way.
    ExtractRig functions(charset);
    ASSERT_TRUE(functions.Run(kFunctionScript)) << ::testing::PrintToString(functions.ev.errors);
    TFncData* f = functions.objs().GetPsqlFunction("F_LINE");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->Def().find("CODE TYPE OF COLUMN GOODS.CODE = 'none'"), std::string::npos)
        << f->Def();
  }
}

// The catalogue keeps its texts in UNICODE_FSS and stores a character beyond
// that range (an emoji in a comment) all the same: the extraction reads the
// texts as they are stored, where a UTF8 attachment drops such a character.
// Once the extraction is done the connection attaches with its own character
// set again, as the script runs on it.
TEST(ExtractCharacterSets, CatalogueTextsAreReadAsStoredAndTheConnectionKeepsItsCharacterSet) {
  // The rig attaches with UTF8, which is the attachment character set that is expected to come
  // back after the extraction.
  ExtractRig rig("UTF8");
  // The comments hold a character outside UNICODE_FSS's range beside accented letters, and the
  // column default holds accented letters only.
  ASSERT_TRUE(
      rig.Run("CREATE TABLE T_NOTE (A INTEGER, B VARCHAR(10) DEFAULT 'K\u1EBF to\u00E1n');\n"
              "COMMENT ON TABLE T_NOTE IS 'smile \U0001F600 K\u1EBF to\u00E1n';\n"
              "COMMENT ON COLUMN T_NOTE.A IS 'a \U0001F600';\n"))
      << ::testing::PrintToString(rig.ev.errors);
  TTblData* t = rig.objs().GetTable("T_NOTE");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Description(), "smile \U0001F600 K\u1EBF to\u00E1n");
  ASSERT_NE(t->FieldByName("A"), nullptr);
  EXPECT_EQ(t->FieldByName("A")->Description(), "a \U0001F600");
  ASSERT_NE(t->FieldByName("B"), nullptr);
  EXPECT_NE(t->FieldByName("B")->Def().find("DEFAULT 'K\u1EBF to\u00E1n'"), std::string::npos)
      << t->FieldByName("B")->Def();
  // After the extraction the connection is no longer in its catalogue-reading mode.
  EXPECT_FALSE(rig.cnn.CatalogueReads());
  // Reconnecting shows that the attachment is made with UTF8 again. It is disconnected afterwards
  // to leave the rig as it was.
  rig.cn.SetConnected(true);
  EXPECT_EQ(rig.cnn.ConnectionCharSet(), "UTF8");
  rig.cn.SetConnected(false);
}

// With an empty text the AS clause is left out, and a quote inside the text is doubled, so "it's"
// becomes 'it''s'.
TEST(ExternalTriggerBody, EntryPointEngineAndItsOwnText) {
  EXPECT_EQ(TIBDBExtract::ExternalTriggerBody("UDR", "udrcpp_example!replicate", ""),
            "EXTERNAL NAME 'udrcpp_example!replicate' ENGINE UDR");
  EXPECT_EQ(TIBDBExtract::ExternalTriggerBody("UDR", "m!e", "it's"),
            "EXTERNAL NAME 'm!e' ENGINE UDR AS 'it''s'");
}

}  // namespace
