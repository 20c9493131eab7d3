// The dependency search in bodies: each kind of object used in each way, the
// objects found, malformed bodies and the closing extraction step.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/script/dbcIBExParser.h"

namespace {

using V = std::vector<std::string>;

// Concatenates n copies of s, so Repeat("END ", 2) gives "END END ". A zero or negative n gives an
// empty string. The nesting tests use it to build bodies whose depth is set by one number.
std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// A collection with one object of every kind a body can use.
class Bodies : public ::testing::Test {
 protected:
  // Builds one collection that every parameterised case resolves names against, so each expected
  // use list depends on exactly these names. t1 must exist before the domain link and before
  // Body() makes a trigger or computed field, because both reach it through the member pointer.
  Bodies() {
    objs.SetDatabaseType(dbInterBase);
    // As in an extraction: the structure's options, SQL dialect 3.
    parser.IBServerOptions().SetSQLServerVersion(st_Firebird_25);
    parser.IBServerOptions().SetSQLDialect(3);
    // Kept in a member so that T1's PRICE can be linked to it once the table exists.
    dmn = Add<TDmnData>("D_MONEY");
    // The view cases expect D_MONEY among their uses whenever any T1 column is read, not only
    // PRICE. The procedure, trigger and computed cases that read T1 columns do not expect it.
    t1 = Table("T1", {"ID", "F1", "PRICE", "QTY", "NAME"});
    t2 = Table("T2", {"ID", "F2", "T1_ID"});
    // Only its quoted name is used, so the returned pointer is dropped; a quoted SELECT must keep
    // the case of both the table and "Col".
    Table("Mixed Case", {"Col"});
    // DESC and ASC are ordering keywords used here as column names, for the cases that read them
    // unquoted and quoted.
    Table("T_KW", {"DESC", "ASC", "N"});
    // T1.PRICE has the domain D_MONEY.
    objs.LinkDepend(t1->FieldByName("PRICE"), dmn);
    // V1 is the view that the viewtrigger case names through NEW/OLD and that the UPDATE ...
    // RETURNING case writes to.
    auto* v = Add<TViwData>("V1");
    for (const char* f : {"VID", "VNAME"}) {
      // Each field is created against objs and handed to the view by unique_ptr, so the view owns
      // it after AddField.
      auto fld = std::make_unique<TFldData>(&objs);
      fld->SetObjName(f);
      v->AddField(std::move(fld));
    }
    // P2 takes one parameter A and returns R. The cases that select R from P2(...) expect only
    // "P2" as a use, never a "P2.R" column.
    prc = Add<TPrcData>("P2");
    for (const char* f : {"A"}) {
      auto p = std::make_unique<TFldData>(&objs);
      p->SetObjName(f);
      prc->AddParam(std::move(p));
    }
    auto r = std::make_unique<TFldData>(&objs);
    r->SetObjName("R");
    prc->AddReturn(std::move(r));
    // The names G_ID, E1, F_ROUND and PK are what the GEN_ID, EXCEPTION, function-call and
    // PACKAGE.ROUTINE cases resolve to. F_ROUND gets no body here, so the structure step leaves it
    // without uses.
    Add<TGnrData>("G_ID");
    Add<TExcData>("E1");
    Add<TUdfData>("F_ROUND");
    Add<TPkgData>("PK");
    // TblName ties the index to T1, which lets PLAN (T1 INDEX (IX_T1_ID)) count the index as a
    // use.
    auto* idx = Add<TIdxData>("IX_T1_ID");
    idx->TblName = "T1";
    // PKG is the package named by the Firebird 3 package cases. The structure-step test gives it a
    // body later through ObjectOf.
    Add<TPkgData>("PKG");
  }

  // Creates a K owned by the collection and names it before AddObj takes ownership. It then casts
  // the pointer AddObj returns back to K; dynamic_cast yields nullptr if that object is not a K.
  template <typename K>
  K* Add(const std::string& name) {
    auto o = std::make_unique<K>(&objs);
    o->SetObjName(name);
    return dynamic_cast<K*>(objs.AddObj(std::move(o)));
  }
  // Fields are added in the order given, each owned by the table. The vector is taken by value, so
  // braced lists at the call site need no named variable.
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
    // Sorting makes each expectation independent of the order in which the parser linked the uses.
    // Duplicates are kept, so an expected list names an object once for each link.
    V u;
    for (const TDependObj* e : o->UseOf()) {
      // A use that is a column prints as owner and name, so PRICE of T1 gives "T1.PRICE". Any
      // other object prints by its name alone.
      auto* f = dynamic_cast<TFldData*>(e->Obj);
      u.push_back(f ? f->OwnName + "." + f->ObjName() : e->Obj->ObjName());
    }
    std::sort(u.begin(), u.end());
    return u;
  }
  // Only messages of type mt_Err are returned, so warnings never fail a case. The message manager
  // keeps messages across parses until Clear is called, which is why the loops below clear it.
  V Errors() const {
    V r;
    for (const auto& m : parser.MsgManager()->Messages())
      if (m->MsgType == mt_Err) r.push_back(m->Msg);
    return r;
  }
  // The error callback is replaced by one that drops the text, and the tests read errors from the
  // message manager instead. SetObjs comes before ParseObjBody so that names in the body resolve
  // against this fixture's collection.
  void Parse(TDbObj* o) {
    parser.SetOnErrorMessage([](TObject*, const std::string&) {});
    parser.SetObjs(&objs);
    parser.ParseObjBody(o);
  }
  // Each kind gets a fixed name (P1, V9, TR1, TOTAL, TR_V1, TR_DDL, F_NET, PKG_BODY, CHK1). Those
  // names begin the expected error texts, and calling Body twice with "procedure" would add a
  // second P1. The loops below therefore delete P1 before the next call.
  TDbObj* Body(const std::string& kind, const std::string& body) {
    TDbObj* o = nullptr;
    if (kind == "procedure") o = Add<TPrcData>("P1");
    if (kind == "view") o = Add<TViwData>("V9");
    // This trigger gets both its table's name and the table object itself, so NEW.QTY and OLD.QTY
    // become uses of T1's columns.
    if (kind == "trigger") {
      auto* t = Add<TTrgData>("TR1");
      t->SetOwnName("T1");
      t->SetOwnObj(t1);
      o = t;
    }
    // The computed field is added to t1 itself, so unqualified names in its expression resolve to
    // T1's columns. AddField returns the added field, which becomes the object parsed.
    if (kind == "computed") {
      auto f = std::make_unique<TFldData>(&objs);
      f->SetObjName("TOTAL");
      o = t1->AddField(std::move(f));
    }
    if (kind == "viewtrigger") {  // known by its view's name alone
      auto* t = Add<TTrgData>("TR_V1");
      t->SetOwnName("V1");
      o = t;
    }
    // A DDL trigger has no owning relation; its cases use only the exception and context
    // functions.
    if (kind == "ddltrigger") o = Add<TTrgData>("TR_DDL");
    // The function is not put into objs. The fnc member owns it, so it lives until the fixture
    // ends and no collection lookup can find it.
    if (kind == "function") {
      fnc = std::make_unique<TPsqlFunction>(&objs);
      fnc->SetObjName("F_NET");
      o = fnc.get();
    }
    if (kind == "package") {
      auto* pkg = Add<TPkgData>("PKG_BODY");
      o = pkg;
    }
    // The constraint is typed ctCheck and names its table only by T1's name. It goes into the
    // collection, and its errors begin "Check-constraint CHK1".
    if (kind == "check") {
      auto c = std::make_unique<TCtrData>(&objs);
      c->SetObjName("CHK1");
      c->SetctType(ctCheck);
      c->SetTblName("T1");
      o = objs.AddObj(std::move(c));
    }
    // The body is set last, after the object's name and owner are in place, and it is read only
    // when Parse runs.
    o->SetBody(body);
    return o;
  }

  // A function written in PSQL: a function object with a body.
  class TPsqlFunction : public TDbObj {
   public:
    // Setting the object type to dboFunction is what makes this plain TDbObj count as a function
    // with a PSQL body.
    explicit TPsqlFunction(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboFunction); }
  };

  // Members are destroyed in reverse order, so fnc, which was built against objs, goes before
  // parser and objs. dmn, t1, t2 and prc only borrow objects that objs owns.
  TObjs objs;
  TIbExParser parser;
  std::unique_ptr<TPsqlFunction> fnc;
  TDmnData* dmn;
  TTblData* t1;
  TTblData* t2;
  TPrcData* prc;
};

// Kind selects a branch of Body(). Uses must be written in sorted order, since Uses() sorts what
// the parser linked before comparing.
struct TDepCase {
  const char* Kind;
  const char* Body;
  V Uses;
};

// Joins the fixture to gtest's parameter interface, so each TDepCase value runs in a freshly built
// collection.
class BodyDependencies : public Bodies, public ::testing::WithParamInterface<TDepCase> {};

// Each case gets a fresh fixture. A case passes only when the body yields no error and the sorted
// uses equal the expected list exactly; the body is printed on failure.
TEST_P(BodyDependencies, FindsEveryUse) {
  TDbObj* o = Body(GetParam().Kind, GetParam().Body);
  Parse(o);
  EXPECT_EQ(Errors(), V{}) << GetParam().Body;
  EXPECT_EQ(Uses(o), GetParam().Uses) << GetParam().Body;
}

// These cases run with the constructor's version, Firebird 2.5. The "Table" prefix only names the
// generated tests.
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
        // A trigger of a view: NEW and OLD name the view's columns, also in
        // the RETURNING list of a statement on the view.
        TDepCase{"viewtrigger",
                 "AS BEGIN IF (NEW.VID > 0) THEN NEW.VNAME = OLD.VNAME; END",
                 {"V1.VID", "V1.VNAME"}},
        TDepCase{"procedure",
                 "BEGIN UPDATE V1 SET VNAME = 'x' RETURNING OLD.VID, NEW.VNAME INTO :X, :Y; END",
                 {"V1", "V1.VID", "V1.VNAME"}},
        TDepCase{"computed", "(PK.FN(PRICE))", {"PK", "T1.PRICE", "T1.TOTAL"}}));

// Firebird 3 bodies: what its language added, read without an error, and the
// objects used through it found.
class Firebird3BodyDependencies : public BodyDependencies {
 protected:
  // Runs after the Bodies constructor, so every case of this fixture parses with the Firebird 3
  // version instead of 2.5.
  Firebird3BodyDependencies() { parser.IBServerOptions().SetSQLServerVersion(st_Firebird_30); }
};

// The test is declared again because TEST_P binds to its fixture's class name. The body is the
// same as the 2.5 one.
TEST_P(Firebird3BodyDependencies, FindsEveryUse) {
  TDbObj* o = Body(GetParam().Kind, GetParam().Body);
  Parse(o);
  EXPECT_EQ(Errors(), V{}) << GetParam().Body;
  EXPECT_EQ(Uses(o), GetParam().Uses) << GetParam().Body;
}

// Instantiates the Firebird 3 cases; the Shapes instantiation below adds more values to the same
// fixture.
INSTANTIATE_TEST_SUITE_P(
    Table, Firebird3BodyDependencies,
    ::testing::Values(
        // Window functions.
        TDepCase{"view",
                 "SELECT ROW_NUMBER() OVER (PARTITION BY F1 ORDER BY ID), RANK() OVER (ORDER BY "
                 "QTY DESC), LAG(PRICE, 1, 0) OVER (ORDER BY ID), LEAD(NAME) OVER (PARTITION BY "
                 "F1 ORDER BY ID NULLS LAST), FIRST_VALUE(QTY) OVER (), DENSE_RANK() OVER (ORDER "
                 "BY NAME) AS DR, SUM(QTY) OVER (PARTITION BY NAME) S FROM T1",
                 {"D_MONEY", "T1", "T1.F1", "T1.ID", "T1.NAME", "T1.PRICE", "T1.QTY"}},
        // BOOLEAN: literals, truth tests, variables.
        TDepCase{"view",
                 "SELECT ID, TRUE, QTY > 0 IS NOT FALSE FROM T1 WHERE (QTY > 0) IS NOT FALSE AND "
                 "(F1 = 1) IS UNKNOWN OR TRUE",
                 {"D_MONEY", "T1", "T1.F1", "T1.ID", "T1.QTY"}},
        TDepCase{"procedure",
                 "DECLARE VARIABLE B BOOLEAN = TRUE; DECLARE C BOOLEAN DEFAULT FALSE; BEGIN B = "
                 "NOT B IS TRUE; IF (B IS DISTINCT FROM FALSE AND C) THEN B = UNKNOWN; END",
                 {}},
        // OFFSET / FETCH, SIMILAR TO, the statistical aggregates.
        TDepCase{"view",
                 "SELECT ID FROM T1 ORDER BY NAME OFFSET 10 ROWS FETCH NEXT 5 ROWS ONLY",
                 {"D_MONEY", "T1", "T1.ID", "T1.NAME"}},
        TDepCase{"view", "SELECT ID FROM T1 FETCH FIRST ROW ONLY", {"D_MONEY", "T1", "T1.ID"}},
        TDepCase{"view", "SELECT F2 FROM T2 OFFSET 2 ROWS", {"T2", "T2.F2"}},
        // A derived table with its column names.
        TDepCase{"view",
                 "SELECT D.A FROM (SELECT ID, NAME FROM T1) AS D (A, B) WHERE D.B = 'x'",
                 {"D_MONEY", "T1", "T1.ID", "T1.NAME"}},
        TDepCase{"view",
                 "SELECT REGR_SLOPE(QTY, PRICE), CORR(QTY, ID), STDDEV_SAMP(QTY), "
                 "VAR_POP(PRICE), COVAR_SAMP(ID, QTY), REGR_COUNT(ID, QTY) FROM T1 WHERE NAME "
                 "SIMILAR TO '[A-Z]%' ESCAPE '#' AND SUBSTRING(NAME SIMILAR '\"A\"%' ESCAPE "
                 "'\"') IS NOT NULL AND F1 NOT SIMILAR TO '1+'",
                 {"D_MONEY", "T1", "T1.F1", "T1.ID", "T1.NAME", "T1.PRICE", "T1.QTY"}},
        // RETURNING in every DML statement, into variables.
        TDepCase{"procedure",
                 "DECLARE X INTEGER; DECLARE Y INTEGER; BEGIN INSERT INTO T2 (F2) VALUES (1) "
                 "RETURNING ID INTO :X; UPDATE T2 SET F2 = 2 WHERE ID = :X RETURNING OLD.F2, "
                 "NEW.F2 INTO :X, :Y; DELETE FROM T2 WHERE ID = 1 RETURNING T1_ID INTO X; END",
                 {"T2", "T2.F2", "T2.ID", "T2.T1_ID"}},
        TDepCase{"procedure",
                 "DECLARE X INTEGER; BEGIN UPDATE OR INSERT INTO T2 (ID, F2) VALUES (1, 2) "
                 "MATCHING (ID) RETURNING T1_ID INTO :X; END",
                 {"T2", "T2.F2", "T2.ID", "T2.T1_ID"}},
        // MERGE with conditions, DELETE and a derived source.
        TDepCase{"procedure",
                 "BEGIN MERGE INTO T2 D USING (SELECT ID, QTY FROM T1) S ON D.ID = S.ID WHEN "
                 "MATCHED AND S.QTY = 0 THEN DELETE WHEN MATCHED THEN UPDATE SET D.F2 = S.QTY "
                 "WHEN NOT MATCHED AND S.QTY > 0 THEN INSERT (ID, T1_ID) VALUES (S.ID, S.ID); "
                 "END",
                 {"T1", "T1.ID", "T1.QTY", "T2", "T2.F2", "T2.ID", "T2.T1_ID"}},
        // Loop control with labels.
        TDepCase{"procedure",
                 "BEGIN L1: WHILE (1 = 1) DO BEGIN IF (ROW_COUNT = 0) THEN BREAK; IF (1 = 0) "
                 "THEN CONTINUE; LEAVE L1; END CONTINUE; END",
                 {}},
        // Sub-routines: their bodies count, their names shadow the database's.
        TDepCase{"procedure",
                 "DECLARE FUNCTION F_ROUND (A INTEGER) RETURNS INTEGER DETERMINISTIC AS BEGIN "
                 "RETURN A + GEN_ID(G_ID, 1); END DECLARE PROCEDURE P2 (A INTEGER) RETURNS (R "
                 "INTEGER) AS DECLARE C INTEGER; BEGIN SELECT QTY FROM T1 WHERE ID = :A INTO :R; "
                 "EXCEPTION E1; SUSPEND; END DECLARE X INTEGER; BEGIN X = F_ROUND(1); EXECUTE "
                 "PROCEDURE P2(X) RETURNING_VALUES :X; SELECT R FROM P2(1) INTO :X; END",
                 {"E1", "G_ID", "T1", "T1.ID", "T1.QTY"}},
        // TYPE OF a domain and TYPE OF COLUMN, in declarations and CAST.
        TDepCase{"procedure",
                 "DECLARE X TYPE OF D_MONEY; DECLARE Y TYPE OF COLUMN T2.F2 = 0; BEGIN X = "
                 "CAST(Y AS TYPE OF COLUMN T1.QTY); END",
                 {"D_MONEY", "T1.QTY", "T2.F2"}},
        TDepCase{"procedure",
                 "DECLARE Z D_MONEY; BEGIN Z = CAST(1 AS TYPE OF D_MONEY); END",
                 {"D_MONEY"}},
        // Cursors: scrollable, named in FOR, positioned updates.
        TDepCase{"procedure",
                 "DECLARE C SCROLL CURSOR FOR (SELECT ID FROM T1); DECLARE X INTEGER; BEGIN "
                 "OPEN C; FETCH NEXT FROM C INTO :X; FETCH ABSOLUTE 2 FROM C INTO :X; FETCH "
                 "PRIOR FROM C; FETCH C INTO X; CLOSE C; FOR SELECT F2 FROM T2 AS CURSOR CR DO "
                 "UPDATE T2 SET F2 = 0 WHERE CURRENT OF CR; FOR SELECT ID FROM T1 INTO :X AS "
                 "CURSOR CR2 DO DELETE FROM T2 WHERE CURRENT OF CR2; X = C.ID; END",
                 {"T1", "T1.ID", "T2", "T2.F2"}},
        // Autonomous transactions and external statements.
        TDepCase{"procedure",
                 "DECLARE X INTEGER; BEGIN IN AUTONOMOUS TRANSACTION DO INSERT INTO T2 (ID) "
                 "VALUES (1); EXECUTE STATEMENT ('INSERT INTO T2 VALUES (:A)') (A := 1) ON "
                 "EXTERNAL DATA SOURCE 'db' WITH AUTONOMOUS TRANSACTION AS USER 'SYSDBA' "
                 "PASSWORD 'x' ROLE 'R'; FOR EXECUTE STATEMENT 'SELECT 1 FROM T1' ON EXTERNAL "
                 "'db' WITH COMMON TRANSACTION WITH CALLER PRIVILEGES INTO :X DO SUSPEND; END",
                 {"T2", "T2.ID"}},
        // SQLSTATE, exceptions with parameters.
        TDepCase{"procedure",
                 "DECLARE S VARCHAR(5); BEGIN EXCEPTION E1 USING (1, 'x'); WHEN SQLSTATE "
                 "'23000', EXCEPTION E1, GDSCODE unique_key_violation DO S = SQLSTATE; END",
                 {"E1"}},
        // A DDL trigger reads its context.
        TDepCase{"ddltrigger",
                 "AS BEGIN IF (RDB$GET_CONTEXT('DDL_TRIGGER', 'OBJECT_NAME') STARTING 'T') THEN "
                 "EXCEPTION E1 USING (RDB$GET_CONTEXT('DDL_TRIGGER', 'EVENT_TYPE')); END",
                 {"E1"}},
        // Package routines are uses of their package.
        TDepCase{"procedure",
                 "DECLARE X INTEGER; BEGIN EXECUTE PROCEDURE PKG.PROC(1) RETURNING_VALUES :X; X "
                 "= PKG.FUNC(2); SELECT R FROM PKG.SEL(3) INTO :X; END",
                 {"PKG"}},
        TDepCase{"view", "SELECT PKG.FUNC(ID) FROM T1", {"D_MONEY", "PKG", "T1", "T1.ID"}},
        TDepCase{"computed", "(PKG.FUNC(QTY))", {"PKG", "T1.QTY", "T1.TOTAL"}},
        TDepCase{"check", "CHECK (PKG.FUNC(QTY) > 0)", {"PKG", "T1.QTY"}},
        // A routine of an external engine is declared only.
        TDepCase{"function", "EXTERNAL NAME 'udr!f' ENGINE UDR", {}},
        TDepCase{"procedure", "EXTERNAL NAME 'udr!p' ENGINE UDR AS 'info'", {}},
        // Bodies of PSQL functions and of packages.
        TDepCase{"function",
                 "AS DECLARE X INTEGER; BEGIN RETURN (SELECT MAX(QTY) FROM T1) + F_ROUND(1); END",
                 {"F_ROUND", "T1", "T1.QTY"}},
        TDepCase{"package",
                 "BEGIN PROCEDURE PROC (A TYPE OF D_MONEY) RETURNS (R INTEGER); FUNCTION FUNC (A "
                 "INTEGER) RETURNS TYPE OF COLUMN T2.F2; END",
                 {"D_MONEY", "T2.F2"}},
        TDepCase{"package",
                 "BEGIN PROCEDURE PROC (A INTEGER) RETURNS (R INTEGER) AS BEGIN R = FUNC(A); "
                 "EXECUTE PROCEDURE P2; SUSPEND; END FUNCTION FUNC (A INTEGER) RETURNS INTEGER "
                 "AS DECLARE N INTEGER; BEGIN RETURN (SELECT COUNT(*) FROM T2 WHERE ID = :A); "
                 "END PROCEDURE P2 AS BEGIN EXIT; END END",
                 {"T2", "T2.ID"}}));

// What Firebird 3 stores and accepts in bodies written by others: each shape
// read without an error, with the objects used through it.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Firebird3BodyDependencies,
    ::testing::Values(
        // LEFT and RIGHT as functions, not as joins.
        TDepCase{"view",
                 "SELECT RIGHT(NAME, 2), LEFT(NAME, 1) FROM T1 A LEFT JOIN T2 B ON B.T1_ID = A.ID",
                 {"D_MONEY", "T1", "T1.ID", "T1.NAME", "T2", "T2.T1_ID"}},
        TDepCase{"procedure",
                 "DECLARE S VARCHAR(10); BEGIN S = RIGHT('abc', 2) || LEFT(:S, 1); END",
                 {}},
        // ROWS in a SELECT, and before INTO.
        TDepCase{"view", "SELECT ID FROM T1 ROWS 5", {"D_MONEY", "T1", "T1.ID"}},
        TDepCase{"view", "SELECT F2 FROM T2 ORDER BY F2 ROWS 1 TO 2", {"T2", "T2.F2"}},
        TDepCase{"procedure",
                 "DECLARE R INTEGER; BEGIN SELECT ID FROM T1 ORDER BY ID ROWS 1 INTO :R; SELECT "
                 "F2 FROM T2 ROWS 1 TO 2 INTO R; END",
                 {"T1", "T1.ID", "T2", "T2.F2"}},
        TDepCase{"procedure",
                 "DECLARE N INTEGER = 1; DECLARE R INTEGER; BEGIN DELETE FROM T2 WHERE ID = 1 "
                 "ROWS 1; UPDATE T2 SET F2 = 1 ORDER BY ID ROWS :N; R = (SELECT ID FROM T1 ROWS "
                 "1); FOR SELECT F2 FROM T2 ROWS :N INTO :R DO EXIT; END",
                 {"T1", "T1.ID", "T2", "T2.F2", "T2.ID"}},
        TDepCase{"procedure",
                 "DECLARE N INTEGER = 2; DECLARE R INTEGER; BEGIN FOR SELECT ID FROM T1 ORDER BY "
                 "ID ROWS 1 INTO :R DO SUSPEND; SELECT ID FROM T1 ROWS 1 FOR UPDATE WITH LOCK "
                 "INTO :R; SELECT ID FROM T1 WHERE ID = (SELECT MAX(ID) FROM T1 ROWS 1) ROWS (:N "
                 "+ 1) TO 3 INTO :R; SELECT ID FROM T1 UNION ALL SELECT F2 FROM T2 ROWS 1 INTO "
                 ":R; R = (SELECT COUNT(*) FROM (SELECT ID FROM T1 ROWS 5) X); END",
                 {"T1", "T1.ID", "T2", "T2.F2"}},
        // A variable and an OLD field with their colons.
        TDepCase{"trigger",
                 "AS DECLARE V INTEGER; BEGIN :V = :OLD.QTY * 2; NEW.QTY = :V + :NEW.F1; END",
                 {"T1.F1", "T1.QTY"}},
        // MERGE from RDB$DATABASE with an alias.
        TDepCase{"procedure",
                 "BEGIN MERGE INTO T2 USING RDB$DATABASE AS TBL ON T2.ID = 1 WHEN NOT MATCHED "
                 "THEN INSERT (ID) VALUES (1); END",
                 {"T2", "T2.ID"}},
        TDepCase{"procedure",
                 "BEGIN MERGE INTO T2 USING P2(1) AS S ON T2.ID = S.R WHEN MATCHED THEN DELETE; "
                 "END",
                 {"P2", "T2", "T2.ID"}},
        // Columns named DESC and ASC, unquoted as Firebird 3 allows, and quoted.
        TDepCase{"view",
                 "SELECT DESC, T_KW.DESC AS D2, ASC FROM T_KW WHERE DESC > 0 ORDER BY DESC DESC",
                 {"T_KW", "T_KW.ASC", "T_KW.DESC"}},
        TDepCase{"view",
                 "SELECT K.\"DESC\", \"ASC\" FROM T_KW K ORDER BY \"DESC\" ASC, ASC DESC",
                 {"T_KW", "T_KW.ASC", "T_KW.DESC"}},
        TDepCase{"procedure",
                 "DECLARE ASC INTEGER; DECLARE DESC INTEGER; BEGIN FOR SELECT DESC FROM T_KW "
                 "WHERE DESC > 0 INTO :DESC DO BEGIN ASC = DESC; DESC = :ASC + 1; END END",
                 {"T_KW", "T_KW.DESC"}},
        // Literals: q'...', typed dates and times, hexadecimal numbers and
        // strings with character-set introducers.
        TDepCase{"view",
                 "SELECT q'{it's}', Q'!a'b!', q'(x)', q'<y>', q'[z]', NAME FROM T1",
                 {"D_MONEY", "T1", "T1.NAME"}},
        TDepCase{"view",
                 "SELECT DATE '01.01.1900', TIME '10:00', TIMESTAMP '1900-01-01 00:00' FROM "
                 "RDB$DATABASE",
                 {}},
        TDepCase{
            "view", "SELECT 0xf0000000, +-0x1, -0X7FFFFFFFFFFFFFFF, 0x0 FROM RDB$DATABASE", {}},
        TDepCase{"view",
                 "SELECT _iso8859_1 X'4A6120', _win1250 x'4a61', _UTF8 'a' FROM RDB$DATABASE",
                 {}},
        TDepCase{"check",
                 "CHECK (QTY <> 0xf0000000 AND NAME <> _win1250 X'4A61' AND F1 > DATE "
                 "'01.01.1900')",
                 {"T1.F1", "T1.NAME", "T1.QTY"}}));

// What Firebird 4.0 and 5.0 added to the language of bodies (each body was
// accepted by a 5.0 server), read without an error, with the objects used,
// with the keywords of 2.5 and of 3.0.
const TDepCase kFirebird5Bodies[] = {
    // LATERAL derived tables see the relations before them.
    TDepCase{"view",
             "SELECT A.ID, L.M FROM T1 A CROSS JOIN LATERAL (SELECT MAX(F2) M FROM T2 WHERE "
             "T2.T1_ID = A.ID) L",
             {"D_MONEY", "T1", "T1.ID", "T2", "T2.F2", "T2.T1_ID"}},
    TDepCase{"view",
             "SELECT A.ID, L.M FROM T1 A LEFT JOIN LATERAL (SELECT F2 M FROM T2 WHERE T2.T1_ID "
             "= A.ID ROWS 1) L ON TRUE",
             {"D_MONEY", "T1", "T1.ID", "T2", "T2.F2", "T2.T1_ID"}},
    TDepCase{"view",
             "SELECT A.ID, L.M FROM T1 A, LATERAL (SELECT F2 M FROM T2 WHERE T2.T1_ID = "
             "A.ID) AS L",
             {"D_MONEY", "T1", "T1.ID", "T2", "T2.F2", "T2.T1_ID"}},
    // Window frames and named windows.
    TDepCase{"view",
             "SELECT SUM(QTY) OVER (PARTITION BY NAME ORDER BY ID ROWS BETWEEN UNBOUNDED "
             "PRECEDING AND CURRENT ROW) S, AVG(PRICE) OVER (ORDER BY ID RANGE BETWEEN 1 "
             "PRECEDING AND 2 FOLLOWING) A, MAX(QTY) OVER (ORDER BY ID ROWS 2 PRECEDING) M "
             "FROM T1",
             {"D_MONEY", "T1", "T1.ID", "T1.NAME", "T1.PRICE", "T1.QTY"}},
    TDepCase{"view",
             "SELECT SUM(QTY) OVER W S, AVG(PRICE) OVER (W ROWS BETWEEN CURRENT ROW AND "
             "UNBOUNDED FOLLOWING) A, NTILE(3) OVER W2 N, PERCENT_RANK() OVER W PR, "
             "CUME_DIST() OVER W CD, NTH_VALUE(NAME, 2) FROM LAST OVER W NV FROM T1 WINDOW W "
             "AS (PARTITION BY F1 ORDER BY ID), W2 AS (W)",
             {"D_MONEY", "T1", "T1.F1", "T1.ID", "T1.NAME", "T1.PRICE", "T1.QTY"}},
    // SKIP LOCKED in SELECT, UPDATE and DELETE.
    TDepCase{"procedure",
             "DECLARE X INTEGER; BEGIN FOR SELECT ID FROM T1 WITH LOCK SKIP LOCKED INTO :X "
             "DO SUSPEND; UPDATE T2 SET F2 = 0 ROWS 10 SKIP LOCKED; DELETE FROM T2 WHERE ID "
             "= 1 SKIP LOCKED; END",
             {"T1", "T1.ID", "T2", "T2.F2", "T2.ID"}},
    // MERGE ... WHEN NOT MATCHED BY TARGET / BY SOURCE.
    TDepCase{"procedure",
             "BEGIN MERGE INTO T2 D USING T1 S ON D.ID = S.ID WHEN MATCHED THEN UPDATE SET "
             "F2 = S.QTY WHEN NOT MATCHED BY TARGET THEN INSERT (ID) VALUES (S.ID) WHEN NOT "
             "MATCHED BY SOURCE AND D.F2 = 0 THEN DELETE WHEN NOT MATCHED BY SOURCE THEN "
             "UPDATE SET T1_ID = NULL; END",
             {"T1", "T1.ID", "T1.QTY", "T2", "T2.F2", "T2.ID", "T2.T1_ID"}},
    // RETURNING *, OLD.*, NEW.* and t.* into variables.
    TDepCase{"procedure",
             "DECLARE X INTEGER; DECLARE Y INTEGER; DECLARE Z INTEGER; BEGIN UPDATE T2 SET "
             "F2 = 1 WHERE ID = 1 RETURNING * INTO :X, :Y, :Z; DELETE FROM T2 WHERE ID = 2 "
             "RETURNING T2.* INTO :X, :Y, :Z; UPDATE T2 SET F2 = 2 RETURNING OLD.* INTO X, Y, "
             "Z; MERGE INTO T2 D USING T1 S ON D.ID = S.ID WHEN MATCHED THEN UPDATE SET F2 = "
             "1 RETURNING NEW.* INTO :X, :Y, :Z; INSERT INTO T2 DEFAULT VALUES RETURNING * "
             "INTO X, Y, Z; END",
             {"T1", "T1.ID", "T2", "T2.F2", "T2.ID", "T2.T1_ID"}},
    // Sub-routines in a trigger.
    TDepCase{"trigger",
             "AS DECLARE FUNCTION SUBF (X INTEGER) RETURNS INTEGER AS "
             "BEGIN RETURN X + GEN_ID(G_ID, 1); END DECLARE PROCEDURE SUBP (X INTEGER) "
             "RETURNS (Y INTEGER) AS BEGIN Y = X; SUSPEND; END BEGIN NEW.ID = SUBF(1); "
             "SELECT Y FROM SUBP(2) INTO NEW.F1; END",
             {"G_ID", "T1.F1", "T1.ID"}},
    // The types of 4.0: in declarations, parameters, CAST and literals.
    TDepCase{"procedure",
             "DECLARE VARIABLE V1 TIMESTAMP WITH TIME ZONE; DECLARE V2 DECFLOAT(16) = "
             "1.5E300; DECLARE V3 NUMERIC(38, 2) = 123456789012345678901234567890123456.78; "
             "DECLARE V4 TIME WITHOUT TIME ZONE; DECLARE V5 TIMESTAMP WITHOUT TIME ZONE = "
             "LOCALTIMESTAMP; DECLARE V6 VARBINARY(16); DECLARE V7 BINARY(8) = X'00FF'; "
             "DECLARE V8 INT128 = -170141183460469231731687303715884105727; DECLARE V9 "
             "DECFLOAT; DECLARE V10 TIME WITH TIME ZONE = TIME '10:00 +03:00'; BEGIN V1 = "
             "TIMESTAMP '2020-01-01 10:00 UTC'; V2 = 1.5E6000; V8 = "
             "170141183460469231731687303715884105727; V6 = CAST('ab' AS VARBINARY(16)) || "
             "X'00FF'; V7 = CAST(V6 AS BINARY(8)); V3 = CAST(V8 AS NUMERIC(38,4)); V10 = "
             "CAST('10:00 Europe/Berlin' AS TIME WITH TIME ZONE); V1 = CAST(LOCALTIMESTAMP "
             "AS TIMESTAMP WITH TIME ZONE); V4 = LOCALTIME; V9 = CAST(V2 AS DECFLOAT(34)); "
             "V5 = CAST(V1 AS TIMESTAMP WITHOUT TIME ZONE); END",
             {}},
    // The built-in functions and expressions of 4.0 and 5.0.
    TDepCase{"procedure",
             "DECLARE S VARCHAR(200); DECLARE D DATE; DECLARE N BIGINT; DECLARE B BLOB; "
             "DECLARE DF DECFLOAT(34); DECLARE TZ TIMESTAMP WITH TIME ZONE; DECLARE BO "
             "BOOLEAN; BEGIN D = FIRST_DAY(OF MONTH FROM CURRENT_DATE); D = LAST_DAY(OF YEAR "
             "FROM CURRENT_DATE); D = FIRST_DAY(OF WEEK FROM CURRENT_DATE); N = "
             "RDB$GET_TRANSACTION_CN(CURRENT_TRANSACTION); S = MAKE_DBKEY('T1', 0); S = "
             "UNICODE_CHAR(65) || UNICODE_VAL('A'); B = BLOB_APPEND(NULL, 'a', 'b'); DF = "
             "QUANTIZE(1.234, 0.01); DF = NORMALIZE_DECFLOAT(12.00); N = COMPARE_DECFLOAT(1, "
             "2); N = TOTALORDER(1, 2); S = LPAD('a', 10, '*') || RPAD('b', 5); S = "
             "CRYPT_HASH('x' USING SHA256); N = HASH('x' USING CRC32); N = HASH('x'); S = "
             "BASE64_ENCODE('x') || BASE64_DECODE('eA=='); S = HEX_ENCODE('x') || "
             "HEX_DECODE('78'); S = ENCRYPT('abc' USING AES MODE OFB KEY '0123456701234567' "
             "IV '0123456701234567'); S = DECRYPT(S USING AES MODE OFB KEY "
             "'0123456701234567' IV '0123456701234567'); S = ENCRYPT('abc' USING CHACHA20 "
             "KEY '01234567012345670123456701234567' IV '01234567' COUNTER 1); S = "
             "RSA_PRIVATE(256); S = RSA_PUBLIC(S); S = RSA_ENCRYPT('x' KEY S LPARAM 'l' HASH "
             "SHA256 PKCS_1_5); S = RSA_DECRYPT(S KEY S LPARAM 'l' HASH SHA256); S = "
             "RSA_SIGN_HASH(CRYPT_HASH('x' USING SHA256) KEY S HASH SHA256 SALT_LENGTH 8); BO "
             "= RSA_VERIFY_HASH(CRYPT_HASH('x' USING SHA256) SIGNATURE S KEY S HASH SHA256 "
             "SALT_LENGTH 8 PKCS_1_5); TZ = CURRENT_TIMESTAMP AT TIME ZONE "
             "'America/Sao_Paulo'; TZ = CURRENT_TIMESTAMP AT LOCAL; N = EXTRACT(TIMEZONE_HOUR "
             "FROM CURRENT_TIMESTAMP) + EXTRACT(TIMEZONE_MINUTE FROM CURRENT_TIME); DF = "
             "ROUND(CAST(1.25 AS DECFLOAT(16)), 1) + TRUNC(DF, 1); END",
             {}},
    // ... on columns, where what they read is used.
    TDepCase{"view",
             "SELECT FIRST_DAY(OF MONTH FROM CAST(NAME AS DATE)), QUANTIZE(PRICE, 0.01), "
             "CRYPT_HASH(NAME USING SHA512), HASH(NAME USING SHA1), CAST(QTY AS TIMESTAMP "
             "WITH TIME ZONE) AT TIME ZONE NAME, LPAD(NAME, F1), BLOB_APPEND(NAME, ID) FROM "
             "T1",
             {"D_MONEY", "T1", "T1.F1", "T1.ID", "T1.NAME", "T1.PRICE", "T1.QTY"}},
    TDepCase{"check",
             "CHECK (EXTRACT(TIMEZONE_HOUR FROM CURRENT_TIMESTAMP) IS NOT NULL AND QTY < "
             "170141183460469231731687303715884105727)",
             {"T1.QTY"}},
    TDepCase{
        "procedure",
        "DECLARE TZ TIMESTAMP WITH TIME ZONE; DECLARE DF DECFLOAT(34); DECLARE I INT128 = "
        "170141183460469231731687303715884105727; DECLARE B VARBINARY(16); BEGIN SELECT "
        "FIRST_DAY(OF MONTH FROM CURRENT_DATE) || CRYPT_HASH(NAME USING SHA256) || HASH(NAME "
        "USING CRC32) || LPAD(NAME, 30) FROM T1 ROWS 1 INTO :S; TZ = CURRENT_TIMESTAMP AT TIME "
        "ZONE 'UTC'; TZ = TZ AT LOCAL; DF = QUANTIZE((SELECT MAX(PRICE) FROM T1), 0.01); B = "
        "CAST(S AS VARBINARY(16)); S = ENCRYPT('abc' USING AES MODE OFB KEY '0123456701234567' "
        "IV '0123456701234567') || EXTRACT(TIMEZONE_HOUR FROM TZ); END",
        {"T1", "T1.NAME", "T1.PRICE"}},
    TDepCase{"computed", "(QUANTIZE(PRICE, 0.01))", {"T1.PRICE"}}};

// The parameter pairs a server version with a case, so one body list can be run under several
// versions.
class Firebird5BodyDependencies
    : public Bodies,
      public ::testing::WithParamInterface<std::tuple<TIBSQLServerVersionType, TDepCase>> {};

// The version is set in the test body before Body and Parse. It takes effect for this case
// whatever the constructor chose.
TEST_P(Firebird5BodyDependencies, FindsEveryUse) {
  parser.IBServerOptions().SetSQLServerVersion(std::get<0>(GetParam()));
  const TDepCase& c = std::get<1>(GetParam());
  TDbObj* o = Body(c.Kind, c.Body);
  Parse(o);
  EXPECT_EQ(Errors(), V{}) << c.Body;
  EXPECT_EQ(Uses(o), c.Uses) << c.Body;
}

// Combine forms every pairing of the two versions with the 15 cases, giving 30 tests. Each body
// must read cleanly under the keywords of 2.5 as well as those of 3.0.
INSTANTIATE_TEST_SUITE_P(Table, Firebird5BodyDependencies,
                         ::testing::Combine(::testing::Values(st_Firebird_25, st_Firebird_30),
                                            ::testing::ValuesIn(kFirebird5Bodies)));

// FirstError is the whole expected text, including the object prefix that Body's fixed names give.
// Uses holds what was linked before the parser stopped.
struct TBadBody {
  const char* Kind;
  const char* Body;
  const char* FirstError;
  V Uses;  // what was found before the error
};

// Same fixture as the dependency cases, parameterised on a malformed body instead.
class MalformedBodies : public Bodies, public ::testing::WithParamInterface<TBadBody> {};

// A body that cannot be read gives its object's name and position and keeps
// what was found up to the error.
TEST_P(MalformedBodies, ReportAndKeepWhatWasFound) {
  // Only the first error is compared exactly; later ones may follow from it. The uses are compared
  // too, showing that links made before the error are kept.
  TDbObj* o = Body(GetParam().Kind, GetParam().Body);
  Parse(o);
  V e = Errors();
  // Asserting a non-empty list also guarantees that the message manager holds a message, so
  // indexing its first entry below stays in range.
  ASSERT_FALSE(e.empty()) << GetParam().Body;
  EXPECT_EQ(e[0], GetParam().FirstError);
  EXPECT_EQ(Uses(o), GetParam().Uses);
  // This holds only if no warning is recorded before the error, since Messages()[0] is the first
  // message of any type.
  EXPECT_EQ(parser.MsgManager()->Messages()[0]->Obj, o);
}

// The prefix shows how each kind names itself: "Procedure P1", "View V9", "Field T1/TOTAL" for the
// computed field, and "Check-constraint CHK1".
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
        // Found by fuzzing: a word no expression starts with ended the
        // statement's reading in an endless loop of errors.
        TBadBody{"procedure",
                 "BEGIN ALTER SEQUENCE G_ID RESTART WITH 1 AS; END",
                 "Procedure P1: Invalid factor in expression (AS)",
                 {"G_ID"}},
        TBadBody{
            "procedure", "BEGIN X 1; END", "Procedure P1: Invalid statement (? assignment)", {}},
        TBadBody{"procedure",
                 "BEGIN IN FOO TRANSACTION DO EXIT; END",
                 "Procedure P1: AUTONOMOUS expected, but FOO found.",
                 {}},
        TBadBody{"procedure", "BEGIN EXIT;", "Procedure P1: Missing: END (<EOF>)", {}},
        // A word a clause must have, or a name of a list, missing.
        TBadBody{
            "procedure", "BEGIN IF (1 = 1) EXIT; END", "Procedure P1: Missing: THEN (EXIT)", {}},
        TBadBody{
            "procedure", "BEGIN WHILE (1 = 1) EXIT; END", "Procedure P1: Missing: DO (EXIT)", {}},
        TBadBody{"procedure",
                 "BEGIN FOR SELECT ID FROM T1 INTO :X EXIT; END",
                 "Procedure P1: Missing: DO (EXIT)",
                 {"T1", "T1.ID"}},
        TBadBody{"procedure", "BEGIN WHEN ANY EXIT; END", "Procedure P1: Missing: DO (EXIT)", {}},
        TBadBody{"procedure",
                 "BEGIN X = CASE WHEN ID = 1 1 END; END",
                 "Procedure P1: Missing: THEN (<Integer value>)",
                 {}},
        TBadBody{"procedure",
                 "BEGIN X = CASE WHEN ID = 1 THEN 1; END",
                 "Procedure P1: Missing: END (<;>)",
                 {}},
        TBadBody{"procedure",
                 "DECLARE C CURSOR SELECT ID FROM T1; BEGIN END",
                 "Procedure P1: Missing: FOR (SELECT)",
                 {}},
        TBadBody{"procedure",
                 "BEGIN X = NEXT VALUE G_ID; END",
                 "Procedure P1: Missing: FOR (<Ident>: G_ID)",
                 {"G_ID"}},
        TBadBody{"procedure",
                 "BEGIN INSERT INTO T1 (ID, 1) VALUES (1); END",
                 "Procedure P1: Missing: <Ident> (<Integer value>)",
                 {"T1", "T1.ID"}},
        TBadBody{"procedure",
                 "BEGIN INSERT INTO T1 VALUES 1; END",
                 "Procedure P1: Missing: <(> (<Integer value>)",
                 {"T1"}},
        TBadBody{"procedure",
                 "BEGIN UPDATE OR INSERT INTO T2 (ID) VALUES (1) MATCHING (ID, 2); END",
                 "Procedure P1: Missing: <Ident> (<Integer value>)",
                 {"T2", "T2.ID"}},
        TBadBody{"procedure",
                 "BEGIN MERGE INTO T2 USING T1 ON T1.ID = T2.T1_ID WHEN NOT MATCHED THEN INSERT "
                 "(ID, 3) VALUES (1); END",
                 "Procedure P1: Missing: <Ident> (<Integer value>)",
                 {"T1", "T1.ID", "T2", "T2.ID", "T2.T1_ID"}},
        TBadBody{"view",
                 "SELECT EXTRACT(YEAR ID) FROM T1",
                 "View V9: Missing: FROM (<Ident>: ID)",
                 {"D_MONEY", "T1", "T1.ID"}},
        TBadBody{"view",
                 "SELECT ID FROM T1 WHERE ID IS DISTINCT 1",
                 "View V9: Missing: FROM (<Integer value>)",
                 {"D_MONEY", "T1", "T1.ID"}},
        TBadBody{"view",
                 "WITH Q (SELECT ID FROM T1) SELECT ID FROM Q",
                 "View V9: Missing: AS (SELECT)",
                 {}},
        TBadBody{"view",
                 "SELECT ID FROM T1 WINDOW W (ORDER BY ID)",
                 "View V9: Missing: AS (<(>)",
                 {"D_MONEY", "T1", "T1.ID"}},
        TBadBody{"view",
                 "SELECT SUM(ID) OVER (ORDER BY ID ROWS BETWEEN 1 PRECEDING 2 FOLLOWING) FROM T1",
                 "View V9: Missing: AND (<Integer value>)",
                 {"D_MONEY", "T1", "T1.ID"}},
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
  // Each opener drives a different recursion: brackets in an expression, nested blocks, nested IF
  // statements and nested sub-selects. None is ever closed, so the test relies only on the nesting
  // error appearing somewhere in the list.
  for (const char* open : {"(", "BEGIN ", "IF (1 = 1) THEN ", "(SELECT 1 FROM T1 WHERE ID IN "}) {
    std::string body = "BEGIN X = ";
    // The count of 100000 is far above the 1200 levels that the expected message names.
    for (int i = 0; i < 100000; ++i) body += open;
    TDbObj* o = Body("procedure", body);
    Parse(o);
    V e = Errors();
    ASSERT_FALSE(e.empty());
    EXPECT_NE(std::find(e.begin(), e.end(),
                        "Procedure P1: Nesting too deep: more than 1200 levels of blocks, "
                        "statements, expressions or SELECTs."),
              e.end())
        << open;
    // Clearing the messages and deleting P1 lets the next opener's Body add a new P1, and Errors()
    // then shows only that opener's messages.
    parser.MsgManager()->Clear();
    objs.Prc.Delete(objs.Prc.IndexOf("P1"));
  }
}

// An ELSE IF chain may be as long as the body; blocks nested as deep as
// Firebird 3 takes them (512), sub-selects as many as its 256 contexts, and a
// thousand nested IFs or 500 brackets are read without an error.
TEST_F(Bodies, LongElseIfChainsAndDeepNestingAreRead) {
  // Version 3.0 is set for every body of this test.
  parser.IBServerOptions().SetSQLServerVersion(st_Firebird_30);
  std::string chain = "DECLARE X INTEGER = 0; BEGIN ";
  // The first step writes IF and every later step writes ELSE IF, so i=0 gives "IF (X = 0) THEN X
  // = G_ID;" and i=1 gives "ELSE IF (X = 1) THEN X = G_ID;". The 20000-link chain must parse
  // without hitting the nesting bound.
  for (int i = 0; i < 20000; ++i)
    chain += (i ? "ELSE IF (X = " : "IF (X = ") + std::to_string(i) + ") THEN X = G_ID;\n";
  chain += "END";
  struct TDeep {
    std::string Body;
    V Uses;
  };
  // The second body nests 500 blocks inside an outer BEGIN, 501 in all. In the last body, Repeat
  // opens 250 sub-selects, "QTY FROM T1)" closes the innermost, and 249 copies of " FROM
  // RDB$DATABASE)" close the rest. Only T1 and T1.QTY are used, since RDB$DATABASE adds nothing.
  const std::vector<TDeep> bodies = {
      {chain, {"G_ID"}},
      {"BEGIN " + Repeat("BEGIN ", 500) + "X = G_ID; " + Repeat("END ", 500) + "END", {"G_ID"}},
      {"BEGIN " + Repeat("IF (1 = 1) THEN ", 1000) + "X = G_ID; END", {"G_ID"}},
      {"BEGIN X = " + Repeat("(", 500) + "G_ID" + Repeat(")", 500) + "; END", {"G_ID"}},
      {"BEGIN X = " + Repeat("(SELECT ", 250) + "QTY FROM T1)" +
           Repeat(" FROM RDB$DATABASE)", 249) + "; END",
       {"T1", "T1.QTY"}}};
  // Each body gets its own P1 and a cleared message list, as in the bounded-nesting loop.
  for (const TDeep& b : bodies) {
    TDbObj* o = Body("procedure", b.Body);
    Parse(o);
    // Only the first 60 characters are printed, since some bodies run to hundreds of kilobytes.
    EXPECT_EQ(Errors(), V{}) << b.Body.substr(0, 60);
    EXPECT_EQ(Uses(o), b.Uses) << b.Body.substr(0, 60);
    parser.MsgManager()->Clear();
    objs.Prc.Delete(objs.Prc.IndexOf("P1"));
  }
}

// The closing extraction step parses every body, goes on after a faulty one,
// logs its two lines, and a later body still finds its columns.
TEST_F(Bodies, StructureStepParsesEveryBodyAndGoesOnAfterAnError) {
  // PBAD goes in first, with a body that fails, and the view and trigger are added after it. Their
  // uses then show that parsing continued past the failure.
  auto* bad = Add<TPrcData>("PBAD");
  bad->SetBody("BEGIN X = ; END");
  TDbObj* good = Body("view", "SELECT F2 FROM T2");
  TDbObj* trg = Body("trigger", "AS BEGIN NEW.ID = 1; END");
  std::vector<std::string> log, events;
  // Both callbacks capture the local vectors by reference; the vectors outlive the call that fills
  // them.
  parser.SetOnLogNextLine([&](TObject*, const std::string& t) { log.push_back(t); });
  parser.SetOnErrorMessage([&](TObject*, const std::string& t) { events.push_back(t); });
  // No SetObjs call is made here: the collection is passed to the step directly, and the step
  // parses each body it holds.
  parser.ParseStructureBodies(&objs);
  EXPECT_EQ(log, (V{"Parsing bodies...", "Linking dependencies..."}));
  // Exactly one error event is expected, from PBAD. starts_with allows the message to carry more
  // text after the part that names the fault.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].starts_with("Procedure PBAD: Invalid factor in expression (<;>)"))
      << events[0];
  // The view gets T2 columns and the trigger gets T1.ID through NEW, even though both were parsed
  // after PBAD failed.
  EXPECT_EQ(Uses(good), (V{"T2", "T2.F2"}));
  EXPECT_EQ(Uses(trg), (V{"T1.ID"}));
}

// The closing extraction step reads the bodies of packages and of functions
// written in PSQL too; a function without a body (an external one) is left alone.
TEST_F(Bodies, StructureStepParsesPackagesAndFunctions) {
  // PKG is taken from the fixture's collection. Its body defines one function that counts T2's
  // rows, so COUNT(*) yields the table and no column.
  TPkgData* pkg = objs.Pkg.ObjectOf("PKG");
  ASSERT_NE(pkg, nullptr);
  pkg->SetBody(
      "BEGIN FUNCTION F RETURNS INTEGER AS BEGIN RETURN (SELECT COUNT(*) FROM T2); END END");
  // A TFncData with a PSQL body, unlike F_ROUND, which has none. The expectations show that only
  // the one with a body gets uses.
  auto* fnc = Add<TFncData>("F_PSQL");
  fnc->SetBody("BEGIN RETURN GEN_ID(G_ID, 1); END");
  // The callback drops the text, so the check below reads errors from the message manager.
  parser.SetOnErrorMessage([](TObject*, const std::string&) {});
  parser.ParseStructureBodies(&objs);
  EXPECT_EQ(Errors(), V{});
  EXPECT_EQ(Uses(pkg), V{"T2"});
  EXPECT_EQ(Uses(fnc), V{"G_ID"});
  EXPECT_EQ(Uses(objs.GetFunction("F_ROUND")), V{});
}

// A view that uses a column of a table depends on the domains of that table.
TEST_F(Bodies, ViewDependsOnTheDomainsOfItsTables) {
  // Only NAME is read, yet the expected uses include D_MONEY, the domain linked to T1's PRICE in
  // the fixture.
  TDbObj* v = Body("view", "SELECT NAME FROM T1");
  Parse(v);
  EXPECT_EQ(Uses(v), (V{"D_MONEY", "T1", "T1.NAME"}));
}

// A procedure parameter shadows nothing: a local variable is not taken for a
// generator, but an unknown name outside a SELECT may be one.
TEST_F(Bodies, NamesOutsideSelectsAreGeneratorsUnlessLocal) {
  // Adding a generator named X makes the difference visible. Declared as a local in P, X yields no
  // use. Read without a declaration in Q, it resolves to the generator.
  Add<TGnrData>("X");
  TDbObj* p = Body("procedure", "DECLARE X INTEGER; BEGIN X = 1; END");
  Parse(p);
  EXPECT_EQ(Uses(p), V{});
  // Q is added directly rather than through Body. Parse runs again on the same parser and sets the
  // collection again before reading Q.
  auto* q = Add<TPrcData>("Q");
  q->SetBody("BEGIN Y = X; END");
  Parse(q);
  EXPECT_EQ(Uses(q), V{"X"});
}

}  // namespace
