// The dependency search in bodies: each kind of object used in each way, the
// objects found, malformed bodies and the closing extraction step.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/dbcCompObj.h"
#include "engine/script/dbcIBExParser.h"

namespace {

using V = std::vector<std::string>;

// A collection with one object of every kind a body can use.
class Bodies : public ::testing::Test {
 protected:
  Bodies() {
    objs.SetDatabaseType(dbInterBase);
    // As in an extraction: the structure's options, SQL dialect 3.
    parser.IBServerOptions().SetSQLServerVersion(st_Firebird_25);
    parser.IBServerOptions().SetSQLDialect(3);
    dmn = Add<TDmnData>("D_MONEY");
    t1 = Table("T1", {"ID", "F1", "PRICE", "QTY", "NAME"});
    t2 = Table("T2", {"ID", "F2", "T1_ID"});
    Table("Mixed Case", {"Col"});
    // T1.PRICE has the domain D_MONEY.
    objs.LinkDepend(t1->FieldByName("PRICE"), dmn);
    auto* v = Add<TViwData>("V1");
    for (const char* f : {"VID", "VNAME"}) {
      auto fld = std::make_unique<TFldData>(&objs);
      fld->SetObjName(f);
      v->AddField(std::move(fld));
    }
    prc = Add<TPrcData>("P2");
    for (const char* f : {"A"}) {
      auto p = std::make_unique<TFldData>(&objs);
      p->SetObjName(f);
      prc->AddParam(std::move(p));
    }
    auto r = std::make_unique<TFldData>(&objs);
    r->SetObjName("R");
    prc->AddReturn(std::move(r));
    Add<TGnrData>("G_ID");
    Add<TExcData>("E1");
    Add<TUdfData>("F_ROUND");
    Add<TPkgData>("PK");
    auto* idx = Add<TIdxData>("IX_T1_ID");
    idx->TblName = "T1";
  }

  template <typename K>
  K* Add(const std::string& name) {
    auto o = std::make_unique<K>(&objs);
    o->SetObjName(name);
    return dynamic_cast<K*>(objs.AddObj(std::move(o)));
  }
  TTblData* Table(const std::string& name, V fields) {
    auto* t = Add<TTblData>(name);
    for (const auto& f : fields) {
      auto fld = std::make_unique<TFldData>(&objs);
      fld->SetObjName(f);
      t->AddField(std::move(fld));
    }
    return t;
  }
  // The uses of an object: "name" for objects, "table.field" for columns.
  static V Uses(const TDbObj* o) {
    V u;
    for (const TDependObj* e : o->UseOf()) {
      auto* f = dynamic_cast<TFldData*>(e->Obj);
      u.push_back(f ? f->OwnName + "." + f->ObjName() : e->Obj->ObjName());
    }
    std::sort(u.begin(), u.end());
    return u;
  }
  V Errors() const {
    V r;
    for (const auto& m : parser.MsgManager()->Messages())
      if (m->MsgType == mt_Err) r.push_back(m->Msg);
    return r;
  }
  void Parse(TDbObj* o) {
    parser.SetOnErrorMessage([](TObject*, const std::string&) {});
    parser.SetObjs(&objs);
    parser.ParseObjBody(o);
  }
  TDbObj* Body(const std::string& kind, const std::string& body) {
    TDbObj* o = nullptr;
    if (kind == "procedure") o = Add<TPrcData>("P1");
    if (kind == "view") o = Add<TViwData>("V9");
    if (kind == "trigger") {
      auto* t = Add<TTrgData>("TR1");
      t->SetOwnName("T1");
      t->SetOwnObj(t1);
      o = t;
    }
    if (kind == "computed") {
      auto f = std::make_unique<TFldData>(&objs);
      f->SetObjName("TOTAL");
      o = t1->AddField(std::move(f));
    }
    if (kind == "check") {
      auto c = std::make_unique<TCtrData>(&objs);
      c->SetObjName("CHK1");
      c->SetctType(ctCheck);
      c->SetTblName("T1");
      o = objs.AddObj(std::move(c));
    }
    o->SetBody(body);
    return o;
  }

  TObjs objs;
  TIbExParser parser;
  TDmnData* dmn;
  TTblData* t1;
  TTblData* t2;
  TPrcData* prc;
};

struct TDepCase {
  const char* Kind;
  const char* Body;
  V Uses;
};

class BodyDependencies : public Bodies, public ::testing::WithParamInterface<TDepCase> {};

TEST_P(BodyDependencies, FindsEveryUse) {
  TDbObj* o = Body(GetParam().Kind, GetParam().Body);
  Parse(o);
  EXPECT_EQ(Errors(), V{}) << GetParam().Body;
  EXPECT_EQ(Uses(o), GetParam().Uses) << GetParam().Body;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BodyDependencies,
    ::testing::Values(
        // Relations and columns, through aliases and without them.
        TDepCase{"view",
                 "SELECT A.F1, F2 FROM T1 A JOIN T2 B ON B.T1_ID = A.ID",
                 {"D_MONEY", "T1", "T1.F1", "T1.ID", "T2", "T2.F2", "T2.T1_ID"}},
        TDepCase{"view", "select t1.name from t1", {"D_MONEY", "T1", "T1.NAME"}},
        TDepCase{"view", "SELECT * FROM T2", {"T2"}},
        TDepCase{"view", "SELECT X.* FROM T2 X", {"T2"}},
        TDepCase{"view", "SELECT VID FROM V1 WHERE VNAME = 'a'", {"V1", "V1.VID", "V1.VNAME"}},
        TDepCase{"view", "SELECT R FROM P2(1)", {"P2"}},
        TDepCase{"view", "SELECT \"Col\" FROM \"Mixed Case\"", {"Mixed Case", "Mixed Case.Col"}},
        TDepCase{"view", "SELECT ID FROM RDB$DATABASE", {}},
        // An unqualified column belongs to the first relation that has it,
        // looked for in the enclosing SELECTs when the inner one has none.
        TDepCase{"view",
                 "SELECT ID FROM T2 WHERE EXISTS (SELECT 1 FROM T1 WHERE F2 = F1)",
                 {"D_MONEY", "T1", "T1.F1", "T2", "T2.F2", "T2.ID"}},
        TDepCase{"view",
                 "WITH C AS (SELECT ID FROM T2) SELECT C.ID FROM C UNION ALL SELECT ID FROM T1",
                 {"D_MONEY", "T1", "T1.ID", "T2", "T2.ID"}},
        TDepCase{"view",
                 "SELECT COUNT(*), MAX(QTY) FROM T1 GROUP BY NAME HAVING SUM(QTY) > 1",
                 {"D_MONEY", "T1", "T1.NAME", "T1.QTY"}},
        TDepCase{"view",
                 "SELECT CASE WHEN QTY > 0 THEN CAST(PRICE AS NUMERIC(15,2)) ELSE 0 END, "
                 "EXTRACT(YEAR FROM CURRENT_DATE), SUBSTRING(NAME FROM 1 FOR 2), "
                 "COALESCE(F1, 0) FROM T1 ORDER BY 1 DESC NULLS LAST",
                 {"D_MONEY", "T1", "T1.F1", "T1.NAME", "T1.PRICE", "T1.QTY"}},
        TDepCase{"view",
                 "SELECT ID FROM T1 PLAN (T1 INDEX (IX_T1_ID))",
                 {"D_MONEY", "IX_T1_ID", "T1", "T1.ID"}},
        // Procedure bodies: every statement kind that uses something.
        TDepCase{
            "procedure", "DECLARE VARIABLE X INTEGER; BEGIN X = GEN_ID(G_ID, 1); END", {"G_ID"}},
        TDepCase{"procedure", "BEGIN EXCEPTION E1; END", {"E1"}},
        TDepCase{
            "procedure", "BEGIN EXCEPTION E1 'text ' || 1; WHEN EXCEPTION E1 DO EXIT; END", {"E1"}},
        TDepCase{"procedure", "BEGIN EXECUTE PROCEDURE P2 1 RETURNING_VALUES :X; END", {"P2"}},
        TDepCase{"procedure", "BEGIN EXECUTE PROCEDURE P2(1) RETURNING_VALUES (:X); END", {"P2"}},
        TDepCase{"procedure",
                 "DECLARE X INTEGER; BEGIN FOR SELECT T.F1 FROM T1 T WHERE T.ID = :X INTO :X DO "
                 "BEGIN SUSPEND; END END",
                 {"T1", "T1.F1", "T1.ID"}},
        TDepCase{"procedure",
                 "DECLARE C CURSOR FOR (SELECT F2 FROM T2); DECLARE X INTEGER; BEGIN OPEN C; "
                 "FETCH C INTO :X; CLOSE C; END",
                 {"T2", "T2.F2"}},
        TDepCase{"procedure",
                 "BEGIN INSERT INTO T2 (ID, F2) VALUES (1, NEXT VALUE FOR G_ID); END",
                 {"G_ID", "T2", "T2.F2", "T2.ID"}},
        TDepCase{
            "procedure", "BEGIN UPDATE T2 SET F2 = 1 WHERE ID = 2; END", {"T2", "T2.F2", "T2.ID"}},
        TDepCase{"procedure",
                 "BEGIN DELETE FROM T2 WHERE T1_ID IN (SELECT ID FROM T1); END",
                 {"T1", "T1.ID", "T2", "T2.T1_ID"}},
        TDepCase{"procedure",
                 "BEGIN UPDATE OR INSERT INTO T2 (ID) VALUES (1) MATCHING (ID); END",
                 {"T2", "T2.ID"}},
        TDepCase{"procedure",
                 "BEGIN MERGE INTO T2 D USING T1 S ON D.ID = S.ID WHEN MATCHED THEN UPDATE SET "
                 "F2 = S.QTY WHEN NOT MATCHED THEN INSERT (ID) VALUES (S.ID); END",
                 {"T1", "T1.ID", "T1.QTY", "T2", "T2.F2", "T2.ID"}},
        TDepCase{"procedure",
                 "DECLARE X INTEGER; BEGIN SELECT MAX(ID) FROM T2 INTO :X; END",
                 {"T2", "T2.ID"}},
        TDepCase{
            "procedure", "DECLARE X INTEGER; BEGIN X = F_ROUND(1); F_ROUND(2); END", {"F_ROUND"}},
        TDepCase{"procedure",
                 "BEGIN IF (EXISTS(SELECT 1 FROM T2)) THEN SUSPEND; ELSE EXIT; WHILE (1 = 0) DO "
                 "BEGIN LEAVE; END POST_EVENT 'x'; END",
                 {"T2"}},
        TDepCase{"procedure",
                 "BEGIN EXECUTE STATEMENT 'select 1 from t1' INTO :X; IN AUTONOMOUS TRANSACTION "
                 "DO SET GENERATOR G_ID TO 0; END",
                 {"G_ID"}},
        // Trigger bodies: NEW and OLD name the trigger's table.
        TDepCase{"trigger",
                 "AS BEGIN NEW.QTY = OLD.QTY + 1; IF (NEW.ID IS NULL) THEN NEW.ID = "
                 "GEN_ID(G_ID, 1); END",
                 {"G_ID", "T1.ID", "T1.QTY"}},
        TDepCase{"trigger",
                 "AS DECLARE VARIABLE N INTEGER = 0; BEGIN IF (INSERTING) THEN N = 1; "
                 "END",
                 {}},
        // Computed fields and checks see their own table.
        TDepCase{"computed", "(PRICE * QTY)", {"T1.PRICE", "T1.QTY"}},
        TDepCase{"computed", "(F_ROUND(PRICE))", {"F_ROUND", "T1.PRICE", "T1.TOTAL"}},
        TDepCase{"check", "CHECK (QTY >= 0 AND NAME <> '')", {"T1.NAME", "T1.QTY"}},
        // A package's routines, PACKAGE.ROUTINE: the use is the package's.
        TDepCase{"view", "SELECT R FROM PK.PR(1)", {"PK"}},
        TDepCase{"view", "SELECT P.R FROM T2 JOIN PK.PR(T2.ID) P ON 1 = 1", {"PK", "T2", "T2.ID"}},
        TDepCase{"procedure",
                 "DECLARE X INTEGER; BEGIN X = PK.FN(1); EXECUTE PROCEDURE PK.PR 1 "
                 "RETURNING_VALUES :X; END",
                 {"PK"}},
        TDepCase{"trigger", "AS BEGIN NEW.QTY = PK.FN(NEW.QTY); END", {"PK", "T1.QTY"}},
        TDepCase{"computed", "(PK.FN(PRICE))", {"PK", "T1.PRICE"}}));

struct TBadBody {
  const char* Kind;
  const char* Body;
  const char* FirstError;
  V Uses;  // what was found before the error
};

class MalformedBodies : public Bodies, public ::testing::WithParamInterface<TBadBody> {};

// A body that cannot be read gives its object's name and position and keeps
// what was found up to the error.
TEST_P(MalformedBodies, ReportAndKeepWhatWasFound) {
  TDbObj* o = Body(GetParam().Kind, GetParam().Body);
  Parse(o);
  V e = Errors();
  ASSERT_FALSE(e.empty()) << GetParam().Body;
  EXPECT_EQ(e[0], GetParam().FirstError);
  EXPECT_EQ(Uses(o), GetParam().Uses);
  EXPECT_EQ(parser.MsgManager()->Messages()[0]->Obj, o);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedBodies,
    ::testing::Values(
        TBadBody{"procedure",
                 "BEGIN X = NEW.ID; END",
                 "Procedure P1: NEW./OLD. context variable is not into trigger body.",
                 {}},
        TBadBody{"procedure",
                 "BEGIN EXCEPTION E1; X = ; END",
                 "Procedure P1: Invalid factor in expression (<;>)",
                 {"E1"}},
        TBadBody{"procedure",
                 "BEGIN EXECUTE FOO; END",
                 "Procedure P1: Must be: PROCEDURE / STATEMENT.",
                 {}},
        TBadBody{"procedure",
                 "BEGIN FOR X DO EXIT; END",
                 "Procedure P1: Must be: SELECT / EXECUTE / WITH",
                 {}},
        TBadBody{"procedure", "BEGIN SET FOO; END", "Procedure P1: Unknown SET-statement", {}},
        TBadBody{
            "procedure", "BEGIN X 1; END", "Procedure P1: Invalid statement (? assignment)", {}},
        TBadBody{"procedure",
                 "BEGIN IN FOO TRANSACTION DO EXIT; END",
                 "Procedure P1: AUTONOMOUS expected, but FOO found.",
                 {}},
        TBadBody{"procedure", "BEGIN EXIT;", "Procedure P1: Missing: END (<EOF>)", {}},
        TBadBody{"view",
                 "SELECT EXTRACT(FOO FROM ID) FROM T1",
                 "View V9: Invalid <part> in EXTRACT(part FROM value) function.",
                 {"D_MONEY", "T1", "T1.ID"}},
        TBadBody{"view",
                 "SELECT DATEDIFF(FOO, 1, 2) FROM T1",
                 "View V9: Invalid timestamp part in DATEDIFF function.",
                 {"T1"}},
        TBadBody{"view",
                 "SELECT ID FROM T1 ORDER BY ID NULLS MAYBE",
                 "View V9: Must be: NULLS FIRST / NULLS LAST (order by clause).",
                 {"D_MONEY", "T1", "T1.ID"}},
        TBadBody{"view",
                 "SELECT ID FROM T1 WHERE ID IS 5",
                 "View V9: Must be: NULL/DISTINCT FROM.",
                 {"D_MONEY", "T1", "T1.ID"}},
        TBadBody{"view",
                 "SELECT ID FROM T1 PLAN (T1 #)",
                 "View V9: Invalid char in source text: \"#\".",
                 {"D_MONEY", "T1", "T1.ID"}},
        TBadBody{"view",
                 "SELECT ID FROM T1 WITH FOO",
                 "View V9: Must be: WITH LOCK / WITH CHECK "
                 "OPTION",
                 {"D_MONEY", "T1", "T1.ID"}},
        TBadBody{"view",
                 "SELECT ID FROM T1 junk junk",
                 "View V9: Unexpected <Ident>: JUNK after "
                 "the end of the body.",
                 {"D_MONEY", "T1", "T1.ID"}},
        TBadBody{"computed",
                 "(QTY +)",
                 "Field T1/TOTAL: Invalid factor in expression (<)>)",
                 {"T1.QTY"}},
        TBadBody{"check",
                 "CHECK (QTY > )",
                 "Check-constraint CHK1: Invalid factor in expression "
                 "(<)>)",
                 {"T1.QTY"}}));

// Deep nesting ends in one error, not in a stack overflow.
TEST_F(Bodies, DeepNestingIsBounded) {
  for (const char* open : {"(", "BEGIN ", "(SELECT 1 FROM T1 WHERE ID IN "}) {
    std::string body = "BEGIN X = ";
    for (int i = 0; i < 100000; ++i) body += open;
    TDbObj* o = Body("procedure", body);
    Parse(o);
    V e = Errors();
    ASSERT_FALSE(e.empty());
    EXPECT_NE(std::find(e.begin(), e.end(),
                        "Procedure P1: Nesting too deep: more than 200 levels of blocks, "
                        "statements, expressions or SELECTs."),
              e.end())
        << open;
    parser.MsgManager()->Clear();
    objs.Prc.Delete(objs.Prc.IndexOf("P1"));
  }
}

// The closing extraction step parses every body, goes on after a faulty one,
// logs its two lines, and a later body still finds its columns.
TEST_F(Bodies, StructureStepParsesEveryBodyAndGoesOnAfterAnError) {
  auto* bad = Add<TPrcData>("PBAD");
  bad->SetBody("BEGIN X = ; END");
  TDbObj* good = Body("view", "SELECT F2 FROM T2");
  TDbObj* trg = Body("trigger", "AS BEGIN NEW.ID = 1; END");
  std::vector<std::string> log, events;
  parser.SetOnLogNextLine([&](TObject*, const std::string& t) { log.push_back(t); });
  parser.SetOnErrorMessage([&](TObject*, const std::string& t) { events.push_back(t); });
  parser.ParseStructureBodies(&objs);
  EXPECT_EQ(log, (V{"Parsing bodies...", "Linking dependencies..."}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].starts_with("Procedure PBAD: Invalid factor in expression (<;>)"))
      << events[0];
  EXPECT_EQ(Uses(good), (V{"T2", "T2.F2"}));
  EXPECT_EQ(Uses(trg), (V{"T1.ID"}));
}

// A view that uses a column of a table depends on the domains of that table.
TEST_F(Bodies, ViewDependsOnTheDomainsOfItsTables) {
  TDbObj* v = Body("view", "SELECT NAME FROM T1");
  Parse(v);
  EXPECT_EQ(Uses(v), (V{"D_MONEY", "T1", "T1.NAME"}));
}

// A procedure parameter shadows nothing: a local variable is not taken for a
// generator, but an unknown name outside a SELECT may be one.
TEST_F(Bodies, NamesOutsideSelectsAreGeneratorsUnlessLocal) {
  Add<TGnrData>("X");
  TDbObj* p = Body("procedure", "DECLARE X INTEGER; BEGIN X = 1; END");
  Parse(p);
  EXPECT_EQ(Uses(p), V{});
  auto* q = Add<TPrcData>("Q");
  q->SetBody("BEGIN Y = X; END");
  Parse(q);
  EXPECT_EQ(Uses(q), V{"X"});
}

}  // namespace
