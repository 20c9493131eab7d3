// The stub/restore scheme of procedures, triggers, views and external
// functions: the statements their passes add and in which order.
#include <stdexcept>
#include <string>
#include <vector>

#include "BodiesFixture.h"

namespace {

using V = std::vector<std::string>;
// Every object kind except descriptions. Each pass in these tests gets this set.
const TCmpObjSetType kAll = AllCmpObjs - TCmpObjSetType{coDescription};

class PassesTest : public BodiesFixture {
 protected:
  // Records in c that user depends on used. The passes use these links to decide whom to empty,
  // drop or restore.
  void Link(TCustomObjs& c, TDbObj* user, TDbObj* used) { c.LinkDepend(user, used); }
};

// Two new procedures that call each other cannot be created with their real bodies in one step.
// The expected ops show stubs first and restores at the end.
TEST_F(PassesTest, NewProceduresCallingEachOtherAreStubsFirstAndRestoredAtTheEnd) {
  TPrcData* p = Prc(M(), "P", "BEGIN EXECUTE PROCEDURE Q; END");
  TPrcData* q = Prc(M(), "Q", "BEGIN EXECUTE PROCEDURE P; END", {}, {"R"});
  Link(M(), p, q);
  Link(M(), q, p);
  Prepare();
  CreateProceduresOf(M(), T(), exec, kAll);
  AlterProceduresOf(M(), T(), exec, kAll);
  EXPECT_EQ(Ops(), (V{"odbEmptyCreate P", "odbEmptyCreate Q", "odbRestore P", "odbRestore Q"}));
  EXPECT_EQ(Texts()[0], "CREATE PROCEDURE P AS\r\n BEGIN EXIT; END");  // the stub names no Q
  // The stub keeps the declared outputs. Q has output R, so its stub ends in SUSPEND, while P has
  // no outputs and its stub ends in EXIT.
  EXPECT_EQ(Texts()[1], "CREATE PROCEDURE Q RETURNS(R INTEGER)\r\n AS\r\n BEGIN SUSPEND; END");
  EXPECT_EQ(Texts()[2], "ALTER PROCEDURE P AS\r\nBEGIN EXECUTE PROCEDURE Q; END");
  // After the restore pass, the restore flag of P is cleared.
  EXPECT_FALSE(p->RestoreBody());
  EXPECT_EQ(Comments(), (V{"/* Create Procedure... */", "", "/* Alter Procedure... */",
                           "/* Restore proc. body: P */", "/* Restore proc. body: Q */"}));
  // A second run finds nothing left to do.
  exec.Clear();
  AlterProceduresOf(M(), T(), exec, kAll);
  // The empty result shows that the first alter pass left no procedure marked for another restore.
  EXPECT_EQ(Ops(), V{});
}

// Only P's output list differs between master and target. Q, TR and VP read P and are linked to it
// on both sides.
TEST_F(PassesTest, ParameterChangeEmptiesCallersAndTriggersDropsViewsAndRestoresAll) {
  // Master: P gets a second output; Q and the trigger call it, a view reads it.
  Prc(M(), "P", "BEGIN Y = X; W = 0; SUSPEND; END", {"X"}, {"Y", "W"});
  Prc(M(), "Q", "BEGIN SELECT Y FROM P(1) INTO :Z; SUSPEND; END", {}, {"Z"});
  Trg(M(), "TR", "T1", 1, "AS\r\nBEGIN NEW.A = (SELECT Y FROM P(1)); END");
  Viw(M(), "VP", "SELECT Y FROM P(2)", {"Y"});
  TPrcData* tp = Prc(T(), "P", "BEGIN Y = X; SUSPEND; END", {"X"}, {"Y"});
  TPrcData* tq = Prc(T(), "Q", "BEGIN SELECT Y FROM P(1) INTO :Z; SUSPEND; END", {}, {"Z"});
  TTrgData* ttr = Trg(T(), "TR", "T1", 1, "AS\r\nBEGIN NEW.A = (SELECT Y FROM P(1)); END");
  TViwData* tvp = Viw(T(), "VP", "SELECT Y FROM P(2)", {"Y"});
  for (TDbObj* user :
       {static_cast<TDbObj*>(tq), static_cast<TDbObj*>(ttr), static_cast<TDbObj*>(tvp)})
    Link(T(), user, tp);
  Link(M(), M().GetProcedure("Q"), M().GetProcedure("P"));
  Link(M(), M().GetTrigger("TR"), M().GetProcedure("P"));
  Link(M(), M().GetView("VP"), M().GetProcedure("P"));
  Prepare();

  // The passes run in the order of a whole run. Every user of P is emptied or dropped before P
  // changes its parameters, and each is put back after P.
  CreateProceduresOf(M(), T(), exec, kAll);
  CreateViewsOf(M(), T(), exec, kAll);
  AlterViews(M(), T(), exec, kAll);
  AlterProceduresOf(M(), T(), exec, kAll);
  CreateTriggers(M(), T(), exec, kAll);
  CreateViewsOf(M(), T(), exec, kAll);
  AlterTriggers(M(), T(), exec, kAll);
  AlterProceduresOf(M(), T(), exec, kAll);
  EXPECT_EQ(Ops(), (V{"odbEmpty Q", "odbAlter TR", "odbDrop VP", "odbEmpty P", "odbAlter P",
                      "odbAlter Q", "odbCreate VP", "odbAlter TR"}));
  const V texts = Texts();
  // Q's stub keeps its own output Z but no longer reads P, so P can change its outputs.
  EXPECT_EQ(texts[0], "ALTER PROCEDURE Q RETURNS(Z INTEGER)\r\n AS\r\n BEGIN SUSPEND; END");
  EXPECT_EQ(texts[1], "ALTER TRIGGER TR\r\n AS Declare variable I integer;\r\nBEGIN I = 0; END");
  // The "odbEmpty P" op is this ALTER. It gives P its new outputs Y and W with an empty body, and
  // the real body comes later with "odbAlter P".
  EXPECT_EQ(texts[3],
            "ALTER PROCEDURE P(X INTEGER)\r\n RETURNS(Y INTEGER,\r\nW INTEGER)\r\n AS\r\n BEGIN "
            "SUSPEND; END");
  // The last op restores the trigger's real body, which reads P again.
  EXPECT_EQ(texts.back(), "ALTER TRIGGER TR\r\nAS\r\nBEGIN NEW.A = (SELECT Y FROM P(1)); END");
  const V comments = Comments();
  EXPECT_EQ(comments[0], "/*  Empty Q for P(param list change)  */");
  EXPECT_NE(std::find(comments.begin(), comments.end(),
                      "/* Alter empty procedure P with new param-list */"),
            comments.end());
}

// P gains an input Z and the new VP passes two arguments. VP is dropped in the view pass and is
// only created again after P has its new parameters.
TEST_F(PassesTest, ViewRebuiltBeforeTheProcedurePassesGetsTheNewParameterListFirst) {
  // The view's new text reads the procedure's new input parameter; the view
  // passes run before the procedure passes.
  Prc(M(), "P", "BEGIN Y = X + Z; SUSPEND; END", {"X", "Z"}, {"Y"});
  Viw(M(), "VP", "SELECT Y FROM P(1, 2)", {"Y"});
  TPrcData* tp = Prc(T(), "P", "BEGIN Y = X; SUSPEND; END", {"X"}, {"Y"});
  TPrcData* tq = Prc(T(), "Q", "BEGIN SELECT Y FROM P(1) INTO :R; SUSPEND; END", {}, {"R"});
  Prc(M(), "Q", "BEGIN SELECT Y FROM P(1, 0) INTO :R; SUSPEND; END", {}, {"R"});
  Link(T(), Viw(T(), "VP", "SELECT Y FROM P(1)", {"Y"}), tp);
  Link(T(), tq, tp);
  Link(M(), M().GetView("VP"), M().GetProcedure("P"));
  Link(M(), M().GetProcedure("Q"), M().GetProcedure("P"));
  Prepare();
  AlterViews(M(), T(), exec, kAll);
  AlterProceduresOf(M(), T(), exec, kAll);
  // The procedure pass runs twice. The expected list holds the ops of both runs together.
  AlterProceduresOf(M(), T(), exec, kAll);
  EXPECT_EQ(Ops(), (V{"odbDrop VP", "odbEmpty Q", "odbEmpty P", "odbCreate VP", "odbAlter P",
                      "odbAlter Q"}));
}

// Only B's body changes. A, which calls B, is emptied before B is altered and restored after it.
TEST_F(PassesTest, BodyChangeAltersAndEmptiesAndRestoresCallers) {
  Prc(M(), "A", "BEGIN EXECUTE PROCEDURE B; END");
  Prc(M(), "B", "BEGIN EXIT; END");
  TPrcData* ta = Prc(T(), "A", "BEGIN EXECUTE PROCEDURE B; END");
  TPrcData* tb = Prc(T(), "B", "BEGIN END");
  Link(T(), ta, tb);
  Link(M(), M().GetProcedure("A"), M().GetProcedure("B"));
  Prepare();
  AlterProceduresOf(M(), T(), exec, kAll);
  EXPECT_EQ(Ops(), (V{"odbEmpty A", "odbAlter B", "odbRestore A"}));
}

TEST_F(PassesTest, DependentProcedureMissingFromTheTargetIsAnError) {
  Prc(M(), "B", "BEGIN EXIT; END");
  TPrcData* tb = Prc(T(), "B", "BEGIN END");
  // STRAY lives on the stack and is never added to T(), so the pass finds a user it cannot look up
  // and throws with that name.
  TPrcData stray(&T());  // uses B but was never filed in the target
  stray.SetObjName("STRAY");
  Link(T(), &stray, tb);
  Prepare();
  try {
    AlterProceduresOf(M(), T(), exec, kAll);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Procedure not found: STRAY");
  }
}

// A procedure missing from the master is dropped. A user of another dropped procedure is emptied
// first, then the users go before the procedures they use.
TEST_F(PassesTest, ProceduresTheMasterLacksAreEmptiedThenDropped) {
  TPrcData* a = Prc(T(), "OLD_A", "BEGIN EXECUTE PROCEDURE OLD_B; END");
  TPrcData* b = Prc(T(), "OLD_B", "BEGIN END");
  Link(T(), a, b);
  Prepare();
  DropProceduresOf(M(), T(), exec, kAll);
  EXPECT_EQ(Ops(), (V{"odbEmpty OLD_A", "odbDrop OLD_A", "odbDrop OLD_B"}));
  // Texts()[1] belongs to the second op, the plain DROP of OLD_A.
  EXPECT_EQ(Texts()[1], "DROP PROCEDURE OLD_A");
}

// T1.C, B_MID and A_TOP are built the same way in master and target. Only the dropped column makes
// the views change.
TEST_F(PassesTest, ViewOverViewOverTableWhoseColumnChangesIsRebuiltInDependencyOrder) {
  // A_TOP reads B_MID, which reads T1.C: the names sort against the order of
  // creation on purpose.
  for (TCustomObjs* c : {&M(), &T()}) {
    TTblData* t = Tbl(*c, "T1", {"C"});
    TViwData* mid = Viw(*c, "B_MID", "SELECT C FROM T1", {"C"});
    TViwData* top = Viw(*c, "A_TOP", "SELECT C FROM B_MID", {"C"});
    c->LinkDepend(mid, t, "C");
    c->LinkDepend(top, mid, "C");
  }
  Prepare();
  // The column pass drops the changed column in the target.
  T().GetTableField("T1", "C")->DropDependDef();
  // Views are dropped from the top user down (A_TOP, then B_MID) and created back bottom up. The
  // order follows the dependency links, not the name order.
  CreateViewsOf(M(), T(), exec, kAll);
  AlterViews(M(), T(), exec, kAll);
  // The column comes back with the first view that needs it (in a whole run
  // the column pass has added it already).
  EXPECT_EQ(Ops(), (V{"odbDrop A_TOP", "odbDrop B_MID", "odbDrop C", "odbCreate C",
                      "odbCreate B_MID", "odbCreate A_TOP"}));
}

// Only the WHERE clause of V1 differs. USES_V1 reads V1 and V_BI is a trigger on V1, so both must
// give way before V1 is rebuilt.
TEST_F(PassesTest, ChangedViewDropsItsUsersAndTriggersAndPutsThemBack) {
  for (TCustomObjs* c : {&M(), &T()}) {
    Tbl(*c, "T1", {"A"});
    Trg(*c, "V_BI", "V1", 1, "AS\r\nBEGIN INSERT INTO T1 VALUES (NEW.A); END");
  }
  Viw(M(), "V1", "SELECT A FROM T1 WHERE A > 1", {"A"});
  TViwData* tv = Viw(T(), "V1", "SELECT A FROM T1 WHERE A > 0", {"A"});
  Prc(M(), "USES_V1", "BEGIN SELECT COUNT(*) FROM V1 INTO :N; SUSPEND; END", {}, {"N"});
  TPrcData* tp =
      Prc(T(), "USES_V1", "BEGIN SELECT COUNT(*) FROM V1 INTO :N; SUSPEND; END", {}, {"N"});
  Link(T(), tp, tv);
  Prepare();
  AlterViews(M(), T(), exec, kAll);
  AlterTriggers(M(), T(), exec, kAll);
  AlterProceduresOf(M(), T(), exec, kAll);
  // The trigger is dropped with its view. After V1 is created again, the trigger comes back first
  // as a stub and then with its body, and the procedure is restored last.
  EXPECT_EQ(Ops(), (V{"odbEmpty USES_V1", "odbDrop V_BI", "odbDrop V1", "odbCreate V1",
                      "odbEmptyCreate V_BI", "odbAlter V_BI", "odbAlter USES_V1"}));
  EXPECT_EQ(Comments()[0], "/* Alter View (Drop, Create)... */");
  EXPECT_EQ(Comments()[1], "/* Drop altered view: V1 */");
}

// Equal texts give no ops, but a ReCreate flag on the master view forces a drop and create.
TEST_F(PassesTest, ViewWhoseTextIsUnchangedButFlaggedIsRebuilt) {
  Viw(M(), "V1", "SELECT 1 FROM RDB$DATABASE");
  Viw(T(), "V1", "SELECT 1 FROM RDB$DATABASE");
  Prepare();
  AlterViews(M(), T(), exec, kAll);
  EXPECT_EQ(Ops(), V{});
  M().GetView("V1")->SetReCreate(true);
  // Setting the flag on the master view makes the target view report it too.
  EXPECT_TRUE(T().GetView("V1")->ReCreate());
  AlterViews(M(), T(), exec, kAll);
  EXPECT_EQ(Ops(), (V{"odbDrop V1", "odbCreate V1"}));
  EXPECT_EQ(Comments()[1], "/* Drop altered view: V1 (recreate) */");
  // The pass clears the flag once the view is rebuilt, so a later run does not rebuild it again.
  EXPECT_FALSE(M().GetView("V1")->ReCreate());
}

// A view missing from the master goes after its trigger. The trigger is emptied and then dropped,
// and both objects end up marked as not created.
TEST_F(PassesTest, ViewsTheMasterLacksAreDroppedAfterTheirUsersAreEmptied) {
  TViwData* v = Viw(T(), "OLD_V", "SELECT 1 FROM RDB$DATABASE");
  TTrgData* t = Trg(T(), "OLD_V_BI", "OLD_V", 1, "AS\r\nBEGIN END");
  Prepare();
  EmptyTriggers(M(), T(), exec, kAll);
  DropTriggers(M(), T(), exec, kAll);
  DropViews(M(), T(), exec, kAll);
  EXPECT_EQ(Ops(), (V{"odbEmptyDrop OLD_V_BI", "odbDrop OLD_V_BI", "odbDrop OLD_V"}));
  EXPECT_FALSE(v->ObjCreated());
  EXPECT_FALSE(t->ObjCreated());
}

// A master trigger on T1 set against a target TR of type 1, position 0, active, with an empty
// body. ops is what AlterTriggers must add.
struct TrgChange {
  const char* name;
  int typ, position;
  bool active;
  const char* body;
  std::vector<std::string> ops;
};

class TriggerChangeTest : public BodiesFixture, public ::testing::WithParamInterface<TrgChange> {};

TEST_P(TriggerChangeTest, Ops) {
  const TrgChange& c = GetParam();
  Trg(M(), "TR", "T1", c.typ, c.body, c.position, c.active);
  Trg(T(), "TR", "T1", 1, "AS\r\nBEGIN END", 0, true);
  Prepare();
  AlterTriggers(M(), T(), exec, kAll);
  EXPECT_EQ(Ops(), c.ops);
}

// Only a new body gives an ALTER. A changed active flag, position or type (1 to 17) drops and
// creates the trigger.
INSTANTIATE_TEST_SUITE_P(
    Changes, TriggerChangeTest,
    ::testing::Values(
        TrgChange{"Same", 1, 0, true, "AS\r\nBEGIN END", {}},
        TrgChange{"Body", 1, 0, true, "AS\r\nBEGIN NEW.A = 1; END", {"odbAlter TR"}},
        TrgChange{"Disabled", 1, 0, false, "AS\r\nBEGIN END", {"odbDrop TR", "odbCreate TR"}},
        TrgChange{"Moved", 1, 3, true, "AS\r\nBEGIN END", {"odbDrop TR", "odbCreate TR"}},
        TrgChange{"Event", 17, 0, true, "AS\r\nBEGIN END", {"odbDrop TR", "odbCreate TR"}}),
    [](const auto& info) { return std::string(info.param.name); });

// OLD_TR is only in the target and NEW_TR only in the master. The drop comes before the create,
// and the alter pass adds nothing for either.
TEST_F(PassesTest, TriggersAddedAndDropped) {
  Trg(M(), "NEW_TR", "T1", 2, "AS\r\nBEGIN END");
  Trg(T(), "OLD_TR", "T1", 2, "AS\r\nBEGIN END");
  Prepare();
  DropTriggers(M(), T(), exec, kAll);
  CreateTriggers(M(), T(), exec, kAll);
  AlterTriggers(M(), T(), exec, kAll);
  EXPECT_EQ(Ops(), (V{"odbDrop OLD_TR", "odbCreate NEW_TR"}));
  EXPECT_EQ(Texts()[0], "DROP TRIGGER OLD_TR");
}

TEST_F(PassesTest, ChangedFunctionEmptiesAndDropsItsUsersBeforeItIsDeclaredAgain) {
  for (TCustomObjs* c : {&M(), &T()}) {
    auto f = std::make_unique<TUdfData>(c);
    f->SetObjName("STRLEN");
    f->RtnFld()->FieldType = iftInteger;
    // The two STRLEN declarations differ only in their entry point, which the function pass
    // handles by a drop and a declare.
    f->EntryPoint = c == &M() ? "fn_strlen" : "fn_strlen_old";
    f->ModuleName = "udf_lib";
    c->AddObj(std::move(f));
    Prc(*c, "USES_F", "BEGIN N = STRLEN('A'); SUSPEND; END", {}, {"N"});
    Trg(*c, "TR_F", "T1", 1, "AS\r\nBEGIN NEW.A = STRLEN('A'); END");
    Viw(*c, "V_F", "SELECT STRLEN('A') FROM RDB$DATABASE", {"N"});
    for (TDbObj* user :
         {static_cast<TDbObj*>(c->GetProcedure("USES_F")),
          static_cast<TDbObj*>(c->GetTrigger("TR_F")), static_cast<TDbObj*>(c->GetView("V_F"))})
      c->LinkDepend(user, c->GetFunction("STRLEN"));
  }
  auto gone = std::make_unique<TUdfData>(&T());
  gone->SetObjName("GONE");
  T().AddObj(std::move(gone));
  auto added = std::make_unique<TUdfData>(&M());
  added->SetObjName("ADDED");
  M().AddObj(std::move(added));
  Prepare();
  CreateFunctions(M(), T(), exec, kAll);
  AlterFunctions(M(), T(), exec, kAll);
  DropFunctions(M(), T(), exec, kAll);
  CreateViewsOf(M(), T(), exec, kAll);
  AlterProceduresOf(M(), T(), exec, kAll);
  AlterTriggers(M(), T(), exec, kAll);
  // ADDED is declared first. Then STRLEN's users are emptied or dropped, and STRLEN is dropped and
  // declared again. GONE is dropped after that, and last the users come back: the view is created,
  // the procedure altered and the trigger restored.
  EXPECT_EQ(Ops(), (V{"odbCreate ADDED", "odbEmpty USES_F", "odbAlter TR_F", "odbDrop V_F",
                      "odbDrop STRLEN", "odbCreate STRLEN", "odbDrop GONE", "odbCreate V_F",
                      "odbAlter USES_F", "odbAlter TR_F"}));
  // Texts()[4] belongs to the fifth op, the drop of STRLEN.
  EXPECT_EQ(Texts()[4], "DROP EXTERNAL FUNCTION STRLEN");
}

}  // namespace
