// The plan after the passes, built from statements that carry their change in
// fields: their texts say nothing the plan could go by, so what it holds back,
// joins and lists comes from the fields alone.
#include "engine/compare/dbcPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/access/dbcDBEngine.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/model/dbcKinds.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/script/dbcSQL_Exec.h"

namespace {

// A target whose every SELECT answers the one number aAnswer gives for it.
class TOneNumber : public TDBCField, public TDBCFields {
 public:
  explicit TOneNumber(std::int64_t aValue) : fValue(aValue) {}
  std::string FieldName() const override { return "COUNT"; }
  bool IsNull() const override { return false; }
  std::int32_t AsInteger() const override { return static_cast<std::int32_t>(fValue); }
  std::int64_t AsInt64() const override { return fValue; }
  std::string AsString() const override { return std::to_string(fValue); }
  TDBCVariant AsVariant() const override { return fValue; }
  int Count() const override { return 1; }
  TDBCField* operator[](int) override { return this; }

 private:
  std::int64_t fValue;
};

TTargetRows Answering(std::function<std::int64_t(const std::string&)> aAnswer) {
  return TTargetRows([aAnswer](const std::string& aSelect,
                               const std::function<void(TDBCFields&)>& aRead, std::string&) {
    TOneNumber n(aAnswer(aSelect));
    aRead(n);
    return true;
  });
}

class PlanFixture : public ::testing::Test {
 protected:
  PlanFixture() {
    for (TDBStructure* s : {&master, &target}) s->SetDatabaseType(dbInterBase);
    cmp.SetDBStructureMaster(&master);
    cmp.SetDBStructureTarget(&target);
    cmp.SetDatabaseType(dbInterBase);
    exec.SetDatabaseType(dbInterBase);
    cmp.SetSQLExec(&exec);
    // A Firebird 3 target, whose server decides what is written.
    cmp.SetTargetServerDecides(true);
    T().IBServerOptions().IBDatabaseOptions().ODSMajorVersion = 12;
    auto t = std::make_unique<TTblData>(&T());
    t->SetObjName("T");
    for (const char* name : {"C", "D"}) {
      auto f = std::make_unique<TFldData>(&T());
      f->SetObjName(name);
      f->OwnName = "T";
      t->Flds.Add(name, std::move(f));
    }
    T().AddObj(std::move(t));
    // The target's rows: every question about NULLs finds `nulls`, and T
    // has used `formats` of its formats.
    cmp.SetTargetRows(Answering([this](const std::string& aSelect) -> std::int64_t {
      queries.push_back(aSelect);
      if (aSelect.find("RDB$FORMAT") != std::string::npos) return formats;
      if (aSelect.find("IS NULL") != std::string::npos) return nulls;
      return 0;
    }));
  }

  TCustomObjs& T() { return *target.Objs(); }

  // A column statement whose text names nothing.
  TStatement* Column(const std::string& aColumn, TDbOperation aOp) {
    TStatement* st = exec.Add("-- " + aColumn, stStatement, aColumn, dboField, aOp, "T");
    st->Change.Table = "T";
    st->Change.Column = aColumn;
    return st;
  }

  TDBStructure master, target;
  TSQLExec exec;
  TDBComparer cmp;
  std::vector<std::string> queries;
  std::int64_t nulls = 0, formats = 1;
};

TEST_F(PlanFixture, NotNullHazardIsCheckedWhereTheFieldAsksForItAndHoldsTheStatement) {
  nulls = 2;
  TStatement* asked = Column("C", odbAlter);
  asked->Change.Hazard = THazardCheck::NullsInColumn;
  // Its text says SET NOT NULL, its fields do not: it is not checked.
  TStatement* told = exec.Add("ALTER TABLE T ALTER COLUMN D SET NOT NULL", stStatement, "D",
                              dboField, odbAlter, "T");
  FinishPlan(cmp);
  EXPECT_TRUE(asked->Disabled);
  EXPECT_EQ(asked->Change.Refusal, "not made NOT NULL: 2 rows hold NULL in it");
  EXPECT_EQ(asked->Change.TargetRows, 2);
  EXPECT_FALSE(told->Disabled);
  ASSERT_EQ(cmp.Refusals().size(), 1u);
  EXPECT_EQ(cmp.Refusals()[0].Object, "COLUMN T.C");
  EXPECT_EQ(cmp.Refusals()[0].Rows, 2);
  const std::vector<TPlannedChange> plan = PlannedChanges(exec);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].Statement, "ALTER TABLE T ALTER COLUMN D SET NOT NULL");
}

// A change names its kind as the three-way placements name the same kind
// (the dump folder's word); a reference is a foreign key, a package's
// change a statement.
TEST_F(PlanFixture, ChangesNameTheirKindAsThePlacementsDo) {
  const struct {
    TDbObject type;
    std::string kind;
  } cases[] = {{dboUnique, std::string(KindWordOfFolder("uniques"))},
               {dboPKey, std::string(KindWordOfFolder("primary-keys"))},
               {dboReferences, "foreign key"},
               {dboField, "column"},
               {dboPackage, "statement"}};
  for (const auto& c : cases) exec.Add("CREATE X", stStatement, "X", c.type, odbCreate, "T");
  const std::vector<TPlannedChange> plan = PlannedChanges(exec);
  ASSERT_EQ(plan.size(), std::size(cases));
  for (size_t i = 0; i < plan.size(); ++i) EXPECT_EQ(plan[i].Kind, cases[i].kind) << i;
  EXPECT_EQ(plan[0].Kind, "unique");
}

TEST_F(PlanFixture, AddClausesJoinByTheirPrefixFieldNotByTheirText) {
  struct Add {
    std::string column, text, prefix;
  };
  // The second names COMPUTED in its text and is joined all the same; the
  // third has no prefix (a computed column) and keeps its own statement.
  const std::vector<Add> adds = {
      {"A", "ALTER TABLE T ADD A INTEGER", "ALTER TABLE T "},
      {"B", "ALTER TABLE T ADD B VARCHAR(9) DEFAULT 'COMPUTED'", "ALTER TABLE T "},
      {"K", "ALTER TABLE T ADD K INTEGER", ""}};
  std::vector<TStatement*> st;
  for (const Add& a : adds) {
    st.push_back(Column(a.column, odbCreate));
    st.back()->Text.Clear();
    st.back()->Text.Add(a.text);
    st.back()->Change.AddClausePrefix = a.prefix;
  }
  FinishPlan(cmp);
  EXPECT_EQ(st[0]->Text.Lines(),
            (std::vector<std::string>{"ALTER TABLE T ADD A INTEGER,",
                                      "  ADD B VARCHAR(9) DEFAULT 'COMPUTED'"}));
  EXPECT_EQ(st[0]->ObjName, "A, B");
  EXPECT_TRUE(st[1]->Disabled);
  EXPECT_FALSE(st[2]->Disabled);
  const std::vector<TPlannedChange> plan = PlannedChanges(exec);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].Change.Table, "T");
  EXPECT_EQ(plan[1].Change.Column, "K");
}

TEST_F(PlanFixture, FormatBudgetHoldsEveryColumnChangeOfTheTableWithItsReason) {
  formats = 254;
  TStatement* a = Column("C", odbAlter);
  TStatement* b = Column("D", odbDrop);
  FinishPlan(cmp);
  for (TStatement* st : {a, b}) {
    EXPECT_TRUE(st->Disabled);
    EXPECT_NE(st->Change.Refusal.find("needs 2 new formats and only 1 of its 255"),
              std::string::npos)
        << st->Change.Refusal;
  }
  EXPECT_TRUE(PlannedChanges(exec).empty());
}

TEST_F(PlanFixture, AStatementThatMakesOrDropsAHeldObjectIsNotRun) {
  // A key of the master held by a hazard, and the target's key it replaces.
  auto key = [](TCustomObjs& c, const std::string& name) {
    auto k = std::make_unique<TCtrData>(&c);
    k->SetObjName(name);
    k->SetctType(ctPKey);
    return c.AddObj(std::move(k));
  };
  cmp.Hold(key(*master.Objs(), "PK_NEW"));
  cmp.Hold(key(T(), "PK_OLD"));
  struct Row {
    TDbOperation op;
    std::string name;
    bool held;
  };
  const std::vector<Row> rows = {{odbCreate, "PK_NEW", true},
                                 {odbDrop, "PK_OLD", true},
                                 // The same names on the other side are not held.
                                 {odbDrop, "PK_NEW", false},
                                 {odbCreate, "PK_OLD", false},
                                 {odbCreate, "PK_OTHER", false}};
  std::vector<TStatement*> st;
  for (const Row& r : rows)
    st.push_back(exec.Add("-- " + r.name, stStatement, r.name, dboPKey, r.op));
  FinishPlan(cmp);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(st[i]->Disabled, rows[i].held) << rows[i].name << " " << i;
    EXPECT_EQ(st[i]->Change.Refusal.empty(), !rows[i].held) << rows[i].name << " " << i;
  }
  RestoreHeld(cmp);
}

TEST(PlannedChanges, CarryTheStatementsChange) {
  TSQLExec exec;
  exec.SetDatabaseType(dbInterBase);
  TStatement* st = exec.Add("-- nothing to read", stStatement, "C", dboField, odbDrop, "T");
  st->Change.Table = "T";
  st->Change.Column = "C";
  st->Change.OldType = "VARCHAR(10)";
  st->Change.LosesRows = true;
  st->Change.TargetRows = 3;
  const std::vector<TPlannedChange> plan = PlannedChanges(exec);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].Kind, "column");
  EXPECT_EQ(plan[0].Name, "T.C");
  EXPECT_EQ(plan[0].Action, "drop");
  EXPECT_EQ(plan[0].Change.OldType, "VARCHAR(10)");
  EXPECT_TRUE(plan[0].Change.LosesRows);
  EXPECT_EQ(plan[0].Change.TargetRows, 3);
}

}  // namespace

// The row gate decides every drop of stored values before the drop pass
// writes: it keeps what holds rows unless data loss is allowed; the drops it
// lets go are marked with their rows after the passes, from its record and
// not from the statements' texts.
TEST_F(PlanFixture, RowGateDecidesEveryDropOnceAndThePlanMarksTheDropsThatGo) {
  // The master's T lacks D, and the master lacks the target's table U.
  auto mt = std::make_unique<TTblData>(master.Objs());
  mt->SetObjName("T");
  auto c = std::make_unique<TFldData>(master.Objs());
  c->SetObjName("C");
  c->OwnName = "T";
  mt->Flds.Add("C", std::move(c));
  TTblData* m = static_cast<TTblData*>(master.Objs()->AddObj(std::move(mt)));
  TTblData* t = T().GetTable("T");
  m->SetRefObj(t);
  t->SetRefObj(m);
  auto u = std::make_unique<TTblData>(&T());
  u->SetObjName("U");
  TTblData* tu = static_cast<TTblData*>(T().AddObj(std::move(u)));
  const std::vector<TDbObj*> there = {t, tu, t->Flds[0], t->Flds[1]};
  for (TDbObj* o : there) o->SetObjCreated(true);
  TFldData* d = t->FieldByName("D");
  std::vector<std::string> log;
  cmp.SetOnLogNextLine([&log](TObject*, const std::string& s) { log.push_back(s); });
  // D holds values in 3 rows, U holds 5.
  cmp.SetTargetRows(Answering([](const std::string& aSelect) -> std::int64_t {
    return aSelect.find("IS NOT NULL") != std::string::npos ? 3 : 5;
  }));
  // A kept drop's reason ends with the caller's hint, when it gives one.
  struct Case {
    bool allow;
    bool kept;
    size_t refusals, logged;
    const char* hint;
    const char* reason;
  };
  for (const Case& k :
       {Case{false, true, 2, 0, "", "not dropped: it holds values in 3 rows"},
        Case{false, true, 2, 0, "X drops it", "not dropped: it holds values in 3 rows; X drops it"},
        Case{true, false, 0, 2, "X drops it", ""}}) {
    SCOPED_TRACE(std::string(k.hint) + (k.allow ? " allowed" : ""));
    cmp.ClearWarnings();
    log.clear();
    exec.Clear();
    cmp.SetAllowDataLoss(k.allow);
    cmp.SetKeptForRowsHint(k.hint);
    GateRowDrops(cmp);
    EXPECT_EQ(RowGateKeeps(cmp, d), k.kept);
    EXPECT_EQ(RowGateKeeps(cmp, tu), k.kept);
    EXPECT_FALSE(RowGateKeeps(cmp, t->FieldByName("C")));
    ASSERT_EQ(cmp.Refusals().size(), k.refusals);
    if (k.kept) {
      EXPECT_EQ(cmp.Refusals()[0].Object, "COLUMN T.D");
      EXPECT_EQ(cmp.Refusals()[0].Rows, 3);
      EXPECT_EQ(cmp.Refusals()[0].Reason, k.reason);
      EXPECT_EQ(cmp.Refusals()[1].Object, "TABLE U");
      EXPECT_EQ(cmp.Refusals()[1].Kind, TRefusalKind::Gated);
    }
    EXPECT_EQ(std::count_if(log.begin(), log.end(), IsDataLossLogLine),
              static_cast<std::ptrdiff_t>(k.logged));
    // The drop pass's statements, which name nothing in their texts.
    TStatement* col = exec.Add("-- 1", stStatement, "D", dboField, odbDrop, "T");
    TStatement* tbl = exec.Add("-- 2", stStatement, "U", dboTable, odbDrop);
    FinishPlan(cmp);
    EXPECT_EQ(col->Change.LosesRows, !k.kept);
    EXPECT_EQ(tbl->Change.LosesRows, !k.kept);
    EXPECT_EQ(col->Change.TargetRows, k.kept ? -1 : 3);
    EXPECT_EQ(tbl->Change.TargetRows, k.kept ? -1 : 5);
    EXPECT_EQ(col->Change.Column, k.kept ? "" : "D");
    RestoreHeld(cmp);
  }
}

// A target whose rows cannot be read keeps what they would decide; only a
// target with no rows to look at (no database behind it) lets a drop go
// uncounted.
TEST_F(PlanFixture, RowGateKeepsWhatItCannotCount) {
  TTblData* t = T().GetTable("T");
  t->SetObjCreated(true);
  for (const bool reachable : {false, true}) {
    SCOPED_TRACE(reachable ? "no database" : "rows unreadable");
    cmp.ClearWarnings();
    cmp.SetAllowDataLoss(false);
    cmp.SetTargetRows(
        reachable ? TTargetRows()
                  : TTargetRows([](const std::string&, const std::function<void(TDBCFields&)>&,
                                   std::string& aError) {
                      aError = "connection lost";
                      return false;
                    }));
    GateRowDrops(cmp);
    EXPECT_EQ(RowGateKeeps(cmp, t), !reachable);
    if (!reachable) {
      ASSERT_EQ(cmp.Refusals().size(), 1u);
      EXPECT_EQ(cmp.Refusals()[0].Object, "TABLE T");
      EXPECT_NE(cmp.Refusals()[0].Reason.find("its rows could not be counted (connection lost)"),
                std::string::npos)
          << cmp.Refusals()[0].Reason;
    }
    RestoreHeld(cmp);
  }
}
