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

class BodiesExtractTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    rig = new ExtractRig();
    ok = rig->Run(kScript);
  }
  static void TearDownTestSuite() {
    delete rig;
    rig = nullptr;
  }
  TObjs& Objs() { return rig->objs(); }
  static ExtractRig* rig;
  static bool ok;
};
ExtractRig* BodiesExtractTest::rig = nullptr;
bool BodiesExtractTest::ok = false;

TEST_F(BodiesExtractTest, ProceduresWithParametersInCatalogueOrder) {
  ASSERT_TRUE(ok) << ::testing::PrintToString(rig->ev.errors);
  TPrcData* p = Objs().GetProcedure("P_CALC");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Body(), "declare variable k integer;\r\nbegin\r\n  r = a;\r\n  suspend;\r\nend");
  EXPECT_EQ(p->SourceBody, p->Body());
  ASSERT_EQ(p->Params.Count(), 4);
  EXPECT_EQ(p->Params[2]->FieldType, iftDomain);
  EXPECT_EQ(p->Params[2]->DomainName, "D_QTY");
  EXPECT_EQ(p->Params[2]->FDefValue, "7");  // its own default, not the domain's
  EXPECT_TRUE(p->Params[1]->TypeOf);
  EXPECT_EQ(p->Params[1]->TypeOfTbl, "ITEMS");
  EXPECT_EQ(p->Params[1]->TypeOfFld, "NAME");
  EXPECT_FALSE(p->Params[3]->Nullable);
  EXPECT_EQ(p->Params[0]->OwnObj, p);
  EXPECT_EQ(p->Params[0]->ObjType(), dboParam);
  EXPECT_EQ(p->ParamDef(true),
            "(A INTEGER,\r\nC TYPE OF COLUMN ITEMS.NAME,\r\nB D_QTY = 7,\r\nD VARCHAR(10) = 'x' "
            "NOT NULL)\r\n RETURNS(R NUMERIC(15,2),\r\nS VARCHAR(30))\r\n");
  TPrcData* none = Objs().GetProcedure("P_NONE");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Def(), "CREATE PROCEDURE P_NONE AS\r\nbegin\r\n  exit;\r\nend");
}

TEST_F(BodiesExtractTest, TriggersWithDecodedTypes) {
  ASSERT_TRUE(ok);
  TTrgData* biu = Objs().GetTrigger("ITEMS_BIU");
  TTrgData* ad = Objs().GetTrigger("ITEMS_AD");
  TTrgData* con = Objs().GetTrigger("ON_CONNECT");
  ASSERT_TRUE(biu && ad && con);
  EXPECT_EQ(biu->Typ, 17);
  EXPECT_EQ(biu->BefAft, baUnknown);  // combined events leave time and event unset
  EXPECT_EQ(biu->Def(),
            "CREATE TRIGGER ITEMS_BIU FOR ITEMS\r\nACTIVE BEFORE INSERT OR UPDATE POSITION 3 "
            "\r\nas\r\nbegin\r\n  new.qty = 1;\r\nend");
  EXPECT_FALSE(ad->Active);
  EXPECT_EQ(ad->BefAft, baAfter);
  EXPECT_TRUE(ad->InsUpdDel.Contains(iudDelete));
  EXPECT_EQ(con->OwnName(), "DATABASE");
  EXPECT_EQ(con->EventType, "CONNECT");
  EXPECT_EQ(con->Def(),
            "CREATE TRIGGER ON_CONNECT\r\nACTIVE ON CONNECT\r\n POSITION 0 \r\nas\r\nbegin\r\nend");
}

TEST_F(BodiesExtractTest, ViewsWithColumnsAndTheirSources) {
  ASSERT_TRUE(ok);
  TViwData* v = Objs().GetView("V_ITEMS");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Def(),
            "CREATE VIEW V_ITEMS(\r\nID,\r\nQTY)\r\n AS \r\nselect id, qty from items where id "
            "> 0 with check option");
  // The columns come from the table's columns.
  bool linksId = false;
  for (const TDependObj* e : v->UseOf())
    if (e->Obj == Objs().GetTableField("ITEMS", "ID")) linksId = true;
  EXPECT_TRUE(linksId);
  TViwData* names = Objs().GetView("V_NAMES");
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->Flds.Count(), 1);
}

TEST_F(BodiesExtractTest, ExternalFunctions) {
  ASSERT_TRUE(ok);
  TUdfData* f = Objs().GetFunction("STRLEN");
  TUdfData* r = Objs().GetFunction("RTRIM");
  ASSERT_TRUE(f && r);
  EXPECT_EQ(f->Def(),
            "DECLARE EXTERNAL FUNCTION STRLEN\r\nCSTRING(255)\r\nRETURNS INTEGER BY "
            "VALUE\r\nENTRY_POINT 'IB_UDF_strlen' MODULE_NAME 'ib_udf'");
  EXPECT_TRUE(r->FreeIt);
  EXPECT_EQ(r->Def(),
            "DECLARE EXTERNAL FUNCTION RTRIM\r\nCSTRING(255)\r\nRETURNS CSTRING(255) "
            "FREE_IT\r\nENTRY_POINT 'IB_UDF_rtrim' MODULE_NAME 'ib_udf'");
}

}  // namespace
