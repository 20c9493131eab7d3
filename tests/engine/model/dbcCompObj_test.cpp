/*
 * Tests the keyed object lists and the collections that file database metadata objects. Sorted
 * lists refuse a second object of a key, and the refused object goes either to the caller or to
 * the list's own freeing, depending on how it was passed. Each metadata class lands in its own
 * list and is found by name. Constraint and grant keys are built from definition text, and grants
 * merge. Further tests cover clearing, where log lines go, and pairing two collections by key,
 * after which creation flags are set. Collections and helpers such as Add, AddField and PairObjs
 * come from ObjModelFixture.
 */
#include "engine/model/dbcCompObj.h"

#include <gtest/gtest.h>

#include "ObjModelFixture.h"
#include "engine/extract/dbcCustomExtract.h"
#include "engine/model/dbcMsgMngr.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Exc.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"

// gtest builds a new fixture for every TEST_F, so no test here sees objects filed by another.
class CompObjTest : public ObjModelFixture {};

// ---------------------------------------------------------------------------
// Keyed lists.

TEST(DbObjList, SortedListsKeepTheFirstObjectOfAKey) {
  // The second flag is case sensitivity, as the table test below passes caseSensitive there. With
  // the first flag set the list sorts, unlike the default-constructed list in
  // UnsortedListsKeepOrderAndRepeats.
  TOwnedObjList<TDbObj> l(true, true);
  TDbObj* b = l.Add("B", std::make_unique<TDbObj>());
  TDbObj* a = l.Add("A", std::make_unique<TDbObj>());
  // Add takes the unique_ptr by value, so a refused object dies with the argument and only a null
  // comes back.
  EXPECT_EQ(l.Add("B", std::make_unique<TDbObj>()), nullptr);  // freed
  auto keep = std::make_unique<TDbObj>();
  // TryAdd takes the pointer by reference and returns an index, -1 on refusal, moving the object
  // out only when it files it.
  EXPECT_EQ(l.TryAdd("A", keep), -1);
  EXPECT_NE(keep, nullptr);  // a refused object stays with the caller
  ASSERT_EQ(l.Count(), 2);
  // Sorted: A is at position 0 though B was added first.
  EXPECT_EQ(l.Key(0), "A");
  EXPECT_EQ(l[0], a);
  EXPECT_EQ(l.ObjectOf("B"), b);
  // Lookups compare case as set, and turning the flag off afterwards applies to entries already
  // filed.
  EXPECT_EQ(l.ObjectOf("b"), nullptr);
  l.SetCaseSensitive(false);
  EXPECT_EQ(l.ObjectOf("b"), b);
}

// Keys that arrive out of order (as constraints and grants come from the
// catalogue) end up in order, with the first object of each key kept, whatever
// is read in between.
TEST(DbObjList, KeysOutOfOrderEndUpInOrderWithTheFirstOfAKeyKept) {
  struct TCase {
    bool caseSensitive;
    std::vector<std::string> adds;      // "!" after a key: it is refused
    std::vector<std::string> expected;  // the keys in order afterwards
  };
  // First case: B, A and C file; A! and B! are refused; AA sorts between A and B. In the
  // case-insensitive third case, a and c clash with A and C, while b keeps its lowercase spelling
  // as filed, giving A, b, C.
  const std::vector<TCase> cases = {
      {true, {"B", "A", "C", "A!", "B!", "AA"}, {"A", "AA", "B", "C"}},
      {true,
       {"PK_T_0001", "RDB$INDEX_0", "PK_T_0000", "PK_T_0002", "RDB$INDEX_0!"},
       {"PK_T_0000", "PK_T_0001", "PK_T_0002", "RDB$INDEX_0"}},
      {false, {"b", "A", "a!", "C", "B!", "c!"}, {"A", "b", "C"}},
      {true, {"D", "C", "B", "A", "C!", "E"}, {"A", "B", "C", "D", "E"}},
  };
  for (const TCase& c : cases) {
    TOwnedObjList<TDbObj> l(true, c.caseSensitive);
    std::vector<TDbObj*> firsts;
    for (const std::string& a : c.adds) {
      // A trailing "!" marks an expected refusal and is stripped to get the key.
      const bool refused = a.ends_with("!");
      const std::string key = refused ? a.substr(0, a.size() - 1) : a;
      auto o = std::make_unique<TDbObj>();
      // The raw pointer is taken before TryAdd may move o out.
      TDbObj* p = o.get();
      EXPECT_EQ(l.TryAdd(key, o) < 0, refused) << key;
      EXPECT_EQ(o == nullptr, !refused) << key;  // a refused object stays with the caller
      if (!refused) firsts.push_back(p);
      // A lookup in between finds what was filed so far.
      EXPECT_NE(l.ObjectOf(key), nullptr) << key;
      if (!refused) {
        // For a refused key, the lookup returns the earlier object, so only filed keys are checked
        // against p.
        EXPECT_EQ(l.ObjectOf(key), p) << key;
      }
    }
    std::vector<std::string> keys;
    for (int i = 0; i < l.Count(); ++i) keys.push_back(l.Key(i));
    EXPECT_EQ(keys, c.expected);
    // Every first object of a key is still in the list after all the refusals.
    for (TDbObj* p : firsts) EXPECT_GE(l.IndexOfObject(p), 0);
  }
  // Lookups alone, with no read by position, see keys filed out of order.
  TOwnedObjList<TDbObj> l(true, true);
  l.Add("M", std::make_unique<TDbObj>());
  l.Add("C", std::make_unique<TDbObj>());
  l.Add("X", std::make_unique<TDbObj>());
  EXPECT_EQ(l.Add("C", std::make_unique<TDbObj>()), nullptr);
  std::vector<std::string> walked;
  // Iterating visits objects in key order: M, C, X were added, the walk gives C, M, X, and the
  // refused second C is absent.
  for (TDbObj* o : l) walked.push_back(l.Key(l.IndexOfObject(o)));
  EXPECT_EQ(walked, (std::vector<std::string>{"C", "M", "X"}));
}

namespace {

// An object of a class derived from TDbObj that counts its destructions.
class TFreeCountedObj : public TDbObj {
 public:
  // Keeps a reference to the caller's counter, so that counter must outlive every instance.
  explicit TFreeCountedObj(int& aFreed) : fFreed(aFreed) {}
  ~TFreeCountedObj() override { ++fFreed; }

 private:
  int& fFreed;
};

}  // namespace

// An owning list frees its objects through TDbObj: each exactly once, with the
// derived destructor, and not one it handed out by Extract.
TEST(DbObjList, OwningListFreesEachObjectOnceThroughItsBase) {
  // Counts destructions of list-held and extracted objects together.
  int freed = 0;
  std::unique_ptr<TFreeCountedObj> taken;
  {
    // Typed on the derived class, so Object gives TFreeCountedObj* while BaseObject gives the
    // TDbObj* view. The two must be the same address.
    TOwnedObjList<TFreeCountedObj> l(true, true);
    for (const char* key : {"C", "A", "B", "D"})
      l.Add(key, std::make_unique<TFreeCountedObj>(freed));
    EXPECT_EQ(l.Add("A", std::make_unique<TFreeCountedObj>(freed)), nullptr);
    EXPECT_EQ(freed, 1);  // the refused one
    for (int i = 0; i < l.Count(); ++i) EXPECT_EQ(l.BaseObject(i), l.Object(i)) << l.Key(i);
    EXPECT_EQ(l.BaseObjectOf("C"), l.ObjectOf("C"));
    EXPECT_EQ(l.BaseObjectOf("E"), nullptr);
    TFreeCountedObj* b = l.ObjectOf("B");
    // Extract hands ownership out through a unique_ptr, so B is not freed here.
    taken = l.Extract(l.IndexOf("B"));
    EXPECT_EQ(taken.get(), b);
    // Deleting A frees it, taking the count from 1 to 2.
    l.Delete(l.IndexOf("A"));
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(l.Count(), 2);
  }
  // 1 refused + A deleted + C and D at scope end = 4; B adds the fifth only when taken is reset.
  EXPECT_EQ(freed, 4);  // C and D with the list; B is the caller's
  taken.reset();
  EXPECT_EQ(freed, 5);
}

TEST(DbObjList, UnsortedListsKeepOrderAndRepeats) {
  // Default-constructed: unsorted, and a repeated key is accepted.
  TOwnedObjList<TDbObj> l;
  l.Add("Z", std::make_unique<TDbObj>());
  l.Add("A", std::make_unique<TDbObj>());
  l.Add("Z", std::make_unique<TDbObj>());
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Key(0), "Z");
  // IndexOf returns the first match in insertion order.
  EXPECT_EQ(l.IndexOf("Z"), 0);
  EXPECT_EQ(l.IndexOf("A"), 1);
}

// ---------------------------------------------------------------------------
// Filing objects.

TEST_F(CompObjTest, SecondTableOfANameIsRefused) {
  auto* first = Add<TTblData>(T(), "T1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Add<TTblData>(T(), "T1"), nullptr);  // freed by AddObj
  std::unique_ptr<TDbObj> second = std::make_unique<TTblData>(&T());
  second->SetObjName("T1");
  // Passed as an lvalue, AddObj leaves a refused object in second rather than freeing it.
  EXPECT_EQ(T().AddObj(second, false), nullptr);
  EXPECT_NE(second, nullptr);  // left to the caller
  EXPECT_EQ(T().Tbl.Count(), 1);
  EXPECT_EQ(T().GetTable("T1"), first);
}

// ignore sets the IBE option, db the database type, and filed is whether an IBE$ name should be
// accepted.
struct IBECase {
  bool ignore;
  TDatabaseType db;
  bool filed;
};

class IBETest : public CompObjTest, public ::testing::WithParamInterface<IBECase> {};

// IBE_LOG is filed in every case. IBE$LOG is refused only when the option is on and the type is
// dbInterBase.
TEST_P(IBETest, IBEObjectsFollowTheOption) {
  const IBECase& c = GetParam();
  T().SetDatabaseType(c.db);
  T().IBServerOptions().IBCompareOptions().SetIgnoreIBEObjects(c.ignore);
  EXPECT_EQ(Add<TTblData>(T(), "IBE$LOG") != nullptr, c.filed);
  EXPECT_NE(Add<TTblData>(T(), "IBE_LOG"), nullptr);
}

// With the option on, InterBase refuses IBE$LOG. With it off, or with dbOracle, the name is filed.
INSTANTIATE_TEST_SUITE_P(Cases, IBETest,
                         ::testing::Values(IBECase{true, dbInterBase, false},
                                           IBECase{false, dbInterBase, true},
                                           IBECase{true, dbOracle, true}));

// Every subclass here is filed by AddObj through the fixture's Add into the list matching its
// class.
TEST_F(CompObjTest, EachClassGoesToItsList) {
  Add<TDmnData>(T(), "D");
  Add<TUdfData>(T(), "U");
  Add<TTblData>(T(), "T");
  Add<TViwData>(T(), "V");
  Add<TPrcData>(T(), "P");
  Add<TTrgData>(T(), "TR");
  Add<TIdxData>(T(), "I");
  Add<TGnrData>(T(), "G");
  Add<TExcData>(T(), "E");
  Add<TPkgData>(T(), "PK");
  Add<TRolData>(T(), "R");
  auto* c = Add<TCtrData>(T(), "C");
  EXPECT_EQ(T().GetDomain("D")->ObjName(), "D");
  EXPECT_EQ(T().GetFunction("U")->ObjName(), "U");
  EXPECT_EQ(T().GetView("V")->ObjName(), "V");
  EXPECT_EQ(T().GetProcedure("P")->ObjName(), "P");
  EXPECT_EQ(T().GetTrigger("TR")->ObjName(), "TR");
  EXPECT_EQ(T().GetIndex("I")->ObjName(), "I");
  EXPECT_EQ(T().GetGenerator("G")->ObjName(), "G");
  EXPECT_EQ(T().GetException("E")->ObjName(), "E");
  EXPECT_EQ(T().Pkg.Count(), 1);
  // The role list key carries a "Role: " prefix, while GetRole takes the bare name, and GetUser
  // does not find a role of that name.
  EXPECT_EQ(T().Rol.Key(0), "Role: R");
  EXPECT_EQ(T().GetRole("R")->ObjName(), "R");
  EXPECT_EQ(T().GetUser("R"), nullptr);
  EXPECT_EQ(T().Ctr.ObjectOf("C"), c);
  EXPECT_EQ(T().Frk.ObjectOf("C"), c);  // a new constraint is a foreign key
}

// The extractor learns of the error because SetDBStructure binds it to the collection. It gets
// both the OnErrorMessage callback and an error in its message manager.
TEST_F(CompObjTest, UnknownClassIsReportedToTheExtractor) {
  TCustomExtract ext;
  std::vector<std::string> errors;
  ext.SetOnErrorMessage([&](TObject*, const std::string& s) { errors.push_back(s); });
  ext.SetDBStructure(&target);
  // A column belongs to its table, never to the collection itself.
  std::unique_ptr<TDbObj> o = std::make_unique<TFldData>(&T());
  o->SetObjName("X");
  EXPECT_EQ(T().AddObj(o, false), nullptr);
  EXPECT_NE(o, nullptr);
  EXPECT_EQ(errors, std::vector<std::string>{"Unknown DbObject to add (TFldData)"});
  EXPECT_TRUE(ext.MsgManager()->IsErr());
  // The rvalue overload frees the refused object instead of returning it.
  EXPECT_EQ(T().AddObj(std::move(o)), nullptr);  // freed this time
}

// Under the default database type, names differing only in case are two tables.
TEST_F(CompObjTest, LookupsAreExact) {
  Add<TTblData>(T(), "CUSTOMER");
  auto* mixed = Add<TTblData>(T(), "Customer");
  EXPECT_NE(T().GetTable("CUSTOMER"), mixed);
  EXPECT_EQ(T().GetTable("Customer"), mixed);
  EXPECT_EQ(T().GetTable("customer"), nullptr);
  EXPECT_EQ(T().GetView("CUSTOMER"), nullptr);
}

// Switching to dbMSSQL re-sorts tables case-insensitively, so A precedes b and B finds b. Schema
// and event lists stay case-sensitive, and switching back to dbInterBase makes B miss again.
TEST_F(CompObjTest, CaseInsensitiveDialectsReSortTheirLists) {
  Add<TTblData>(T(), "b");
  Add<TTblData>(T(), "A");
  T().SetDatabaseType(dbMSSQL);
  EXPECT_EQ(T().Tbl.Key(0), "A");
  EXPECT_NE(T().GetTable("B"), nullptr);
  EXPECT_TRUE(T().Sch.CaseSensitive());
  EXPECT_TRUE(T().Evt.CaseSensitive());
  T().SetDatabaseType(dbInterBase);
  EXPECT_EQ(T().GetTable("B"), nullptr);
}

// Table field lookups compare case. The view field lookup finds VF from vf. GetProcParam finds
// both input parameters and return values.
TEST_F(CompObjTest, FieldAndParameterLookups) {
  auto* t = Add<TTblData>(T(), "T");
  TFldData* f = AddField(t, "F");
  auto* v = Add<TViwData>(T(), "V");
  auto vf = std::make_unique<TFldData>(&T());
  vf->SetObjName("VF");
  TFldData* vfp = v->AddField(std::move(vf));
  auto* p = Add<TPrcData>(T(), "P");
  auto in = std::make_unique<TFldData>(&T());
  in->SetObjName("X");
  TFldData* inp = p->AddParam(std::move(in));
  auto out = std::make_unique<TFldData>(&T());
  out->SetObjName("Y");
  TFldData* outp = p->AddReturn(std::move(out));

  EXPECT_EQ(T().GetTableField("T", "F"), f);
  EXPECT_EQ(T().GetTableField("T", "f"), nullptr);
  EXPECT_EQ(T().GetTableField("NOPE", "F"), nullptr);
  EXPECT_EQ(T().GetViewField("V", "vf"), vfp);
  EXPECT_EQ(T().GetProcParam("P", "X"), inp);
  EXPECT_EQ(T().GetProcParam("P", "Y"), outp);
  // AddParam files the field as a parameter owned by the procedure. A table field instead records
  // its table by name in OwnName.
  EXPECT_EQ(inp->ObjType(), dboParam);
  EXPECT_EQ(inp->OwnObj, p);
  EXPECT_EQ(f->OwnName, "T");
}

// ---------------------------------------------------------------------------
// Keys made from definitions.

TEST_F(CompObjTest, UnnamedConstraintsAreKeyedByTheirDialect1Text) {
  // With no name, the constraint is keyed by its ALTER TABLE text in dialect 1. There identifiers
  // are unquoted, and the dialect is restored afterwards.
  auto c = std::make_unique<TCtrData>(&T());
  c->SetctType(ctPKey);
  c->SetTblName("Orders");
  auto f = std::make_unique<TFldData>(&T());
  f->SetObjName("Id");
  c->Flds.Add("Id", std::move(f));
  c->SysName = "INTEG_12";
  TCtrData* filed = dynamic_cast<TCtrData*>(T().AddObj(std::move(c)));
  ASSERT_NE(filed, nullptr);
  // The key text has bare names, while Def, written in dialect 3, quotes the mixed-case
  // identifiers.
  EXPECT_EQ(T().Ctr.Key(0), "ALTER TABLE Orders ADD PRIMARY KEY (Id)");
  EXPECT_EQ(T().IBServerOptions().SQLDialect(), 3);  // put back
  EXPECT_EQ(filed->Def(), "ALTER TABLE \"Orders\" ADD PRIMARY KEY (\"Id\")");
  // A primary key also goes into Prk, and its caption falls back to SysName.
  EXPECT_EQ(T().Prk.Count(), 1);
  EXPECT_EQ(filed->ObjType(), dboPKey);
  EXPECT_EQ(filed->Caption(), "INTEG_12");
}

// Def is rebuilt on each call, so lowering the target's ODS after filing changes the text.
TEST_F(CompObjTest, ForeignKeyTextFollowsTheTargetODS) {
  auto c = std::make_unique<TCtrData>(&T());
  c->SetObjName("FK_O");
  c->SetTblName("ORDERS");
  c->SetRefTblName("CUSTOMER");
  c->OnDelete = udaCascade;
  c->UsingIndex = "IX_O";
  auto f = std::make_unique<TFldData>(&T());
  f->SetObjName("CUST_ID");
  c->Flds.Add("CUST_ID", std::move(f));
  TCtrData* fk = dynamic_cast<TCtrData*>(T().AddObj(std::move(c)));
  ASSERT_NE(fk, nullptr);
  EXPECT_EQ(fk->Def(),
            "ALTER TABLE ORDERS ADD CONSTRAINT FK_O FOREIGN KEY (CUST_ID) REFERENCES CUSTOMER ON "
            "DELETE CASCADE\r\nUSING INDEX IX_O");
  // At ODS 8 the ON DELETE clause is left out while USING INDEX stays.
  T().IBServerOptions().IBDatabaseOptions().ODSMajorVersion = 8;
  EXPECT_EQ(T().ODSMajorVersionOfTarget(), 8);
  EXPECT_EQ(fk->Def(),
            "ALTER TABLE ORDERS ADD CONSTRAINT FK_O FOREIGN KEY (CUST_ID) REFERENCES "
            "CUSTOMER\r\nUSING INDEX IX_O");
}

// A collection outside a pair reports 0. Within the pair both sides report the target's 12, not
// the master's own 11.
TEST_F(CompObjTest, ODSMajorVersionOfTargetByRole) {
  TObjs loose;
  EXPECT_EQ(loose.ODSMajorVersionOfTarget(), 0);
  T().IBServerOptions().IBDatabaseOptions().ODSMajorVersion = 12;
  M().IBServerOptions().IBDatabaseOptions().ODSMajorVersion = 11;
  EXPECT_EQ(T().ODSMajorVersionOfTarget(), 12);
  EXPECT_EQ(M().ODSMajorVersionOfTarget(), 12);
  EXPECT_EQ(M().ObjsTarget(), &T());
  EXPECT_EQ(M().ObjsMaster(), &M());
  EXPECT_EQ(T().ObjsMaster(), &M());
  EXPECT_EQ(loose.ObjsMaster(), nullptr);
}

// ---------------------------------------------------------------------------
// Grants.

TGntData* Grant(TCustomObjs& c, const char* obj, const char* user, TGrantPrivilegeSet privs,
                std::vector<std::string> flds = {}, int option = 0, TDbObject userType = dboUser) {
  auto g = std::make_unique<TGntData>(&c);
  g->GntObjName = obj;
  g->GntObjType = dboTable;
  g->User = user;
  g->GntUserType = userType;
  g->Privilege = privs;
  g->Option = option;
  for (auto& f : flds) g->Flds.Add(f);
  return c.AddGrant(std::move(g));
}

// Grants of the same object, user, option and grantee type merge their privileges into the first
// filed grant.
TEST_F(CompObjTest, GrantsOfOneObjectUserAndOptionMerge) {
  TGntData* sel = Grant(T(), "T1", "CLERK", {gntSelect});
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(Grant(T(), "T1", "CLERK", {gntInsert}), nullptr);  // merged
  EXPECT_EQ(T().Gnt.Count(), 1);
  EXPECT_EQ(sel->Privilege, (TGrantPrivilegeSet{gntSelect, gntInsert}));
  // The key stays as computed at filing until SortGrants rebuilds it from the merged privileges,
  // listed INSERT before SELECT.
  EXPECT_EQ(T().Gnt.Key(0), "GRANT SELECT ON T1 TO CLERK");  // the key is that of filing
  T().SortGrants();
  EXPECT_EQ(T().Gnt.Key(0), "GRANT INSERT, SELECT ON T1 TO CLERK");

  // Another option, another grantee kind: separate grants.
  EXPECT_NE(Grant(T(), "T1", "CLERK", {gntDelete}, {}, 1), nullptr);
  // Option 1 and a procedure grantee each start their own grant, making 3.
  EXPECT_NE(Grant(T(), "T1", "CLERK", {gntDelete}, {}, 0, dboProcedure), nullptr);
  EXPECT_EQ(T().Gnt.Count(), 3);
}

// Columns merge only between grants with equal privileges that both list columns. NAME is not
// added twice, so Flds holds NAME, PHONE.
TEST_F(CompObjTest, ColumnGrantsWithEqualPrivilegesMergeTheirColumns) {
  TGntData* g = Grant(T(), "T1", "CLERK", {gntUpdate}, {"NAME"});
  EXPECT_EQ(Grant(T(), "T1", "CLERK", {gntUpdate}, {"PHONE", "NAME"}), nullptr);
  ASSERT_EQ(g->Flds.Count(), 2);
  EXPECT_EQ(g->Flds[1], "PHONE");
  EXPECT_NE(Grant(T(), "T1", "CLERK", {gntReferences}, {"NAME"}), nullptr);  // other privileges
  EXPECT_NE(Grant(T(), "T1", "CLERK", {gntUpdate}), nullptr);  // one with, one without columns
  T().SortGrants();
  EXPECT_EQ(T().Gnt.Count(), 3);
  // After sorting, the key lists the merged columns in brackets.
  EXPECT_NE(T().Gnt.ObjectOf("GRANT UPDATE (NAME, PHONE) ON T1 TO CLERK"), nullptr);
}

// A batch filed at once ends as the same grants, under the same keys, as
// the grants filed one by one and sorted; a merge into a grant filed before
// the batch re-keys the list.
TEST_F(CompObjTest, GrantsFiledAsABatchMergeAsOneByOne) {
  struct TSpec {
    const char *obj, *user;
    TGrantPrivilegeSet privs;
    std::vector<std::string> flds;
    int option;
    TDbObject userType;
  };
  const TSpec filedBefore[] = {{"T1", "CLERK", {gntSelect}, {}, 0, dboUser}};
  // Of nine specs, three merge: T1 INSERT into the grant filed before, PHONE into the T2 NAME
  // grant, and T0 DELETE into T0 SELECT. That leaves six new grants and seven in all.
  const TSpec batch[] = {
      {"T2", "CLERK", {gntUpdate}, {"NAME"}, 0, dboUser},
      {"T1", "CLERK", {gntInsert}, {}, 0, dboUser},                 // into the filed one
      {"T2", "CLERK", {gntUpdate}, {"PHONE", "NAME"}, 0, dboUser},  // columns merge
      {"T2", "CLERK", {gntUpdate}, {}, 0, dboUser},                 // without columns: its own
      {"T2", "CLERK", {gntReferences}, {"NAME"}, 0, dboUser},       // another privilege
      {"T1", "CLERK", {gntDelete}, {}, 1, dboUser},                 // another option
      {"T1", "CLERK", {gntDelete}, {}, 0, dboProcedure},            // another grantee kind
      {"T0", "AUDIT", {gntSelect}, {}, 0, dboRole},
      {"T0", "AUDIT", {gntDelete}, {}, 0, dboRole},
  };
  auto make = [](TCustomObjs& c, const TSpec& s) {
    auto g = std::make_unique<TGntData>(&c);
    g->GntObjName = s.obj;
    g->GntObjType = dboTable;
    g->User = s.user;
    g->GntUserType = s.userType;
    g->Privilege = s.privs;
    g->Option = s.option;
    for (const std::string& f : s.flds) g->Flds.Add(f);
    return g;
  };
  for (const TSpec& s : filedBefore) {
    ASSERT_NE(T().AddGrant(make(T(), s)), nullptr);
    ASSERT_NE(M().AddGrant(make(M(), s)), nullptr);
  }
  for (const TSpec& s : batch) T().AddGrant(make(T(), s));
  T().SortGrants();
  std::vector<std::unique_ptr<TGntData>> grants;
  for (const TSpec& s : batch) grants.push_back(make(M(), s));
  // AddGrants returns only the grants the batch newly filed, not those it merged into.
  const std::vector<TGntData*> filed = M().AddGrants(std::move(grants));

  auto keys = [](const TCustomObjs& c) {
    std::vector<std::string> r;
    for (int i = 0; i < c.Gnt.Count(); ++i) {
      // Each key must equal the grant's current key text, so merged grants were re-keyed on both
      // paths.
      EXPECT_EQ(c.Gnt.Key(i), c.Gnt[i]->ObjKeyDef());
      r.push_back(c.Gnt.Key(i));
    }
    return r;
  };
  EXPECT_EQ(keys(M()), keys(T()));
  EXPECT_EQ(M().Gnt.Count(), 7);
  EXPECT_NE(M().Gnt.ObjectOf("GRANT INSERT, SELECT ON T1 TO CLERK"), nullptr);
  EXPECT_NE(M().Gnt.ObjectOf("GRANT UPDATE (NAME, PHONE) ON T2 TO CLERK"), nullptr);
  EXPECT_NE(M().Gnt.ObjectOf("GRANT DELETE, SELECT ON T0 TO AUDIT"), nullptr);
  // The batch's own grants, in key order.
  ASSERT_EQ(filed.size(), 6u);
  for (size_t i = 1; i < filed.size(); ++i)
    EXPECT_LT(filed[i - 1]->ObjKeyDef(), filed[i]->ObjKeyDef());
}

// ---------------------------------------------------------------------------
// Clearing, logging, pairing.

TEST_F(CompObjTest, ClearFreesEveryObjectOnceAndKeepsTheServerOptions) {
  auto* t = Add<TTblData>(T(), "T");
  AddField(t, "ID");
  for (auto type : {ctPKey, ctFKey, ctUnique, ctCheck}) {
    auto c = std::make_unique<TCtrData>(&T());
    c->SetObjName(std::string("C_") + std::string(ValueName(type)));
    c->SetctType(type);
    c->SetTblName("T");
    TDbObj* filed = T().AddObj(std::move(c));
    // Links each constraint to the table's ID column as a dependency before the clear.
    T().LinkDepend(filed, t, "ID");
  }
  EXPECT_EQ(T().Ctr.Count(), 4);
  // Each constraint type goes to its own list in addition to Ctr.
  EXPECT_EQ(T().Prk.Count() + T().Frk.Count() + T().Unq.Count() + T().Chk.Count(), 4);
  T().SetTermString("^");
  T().ExtractFrom = efDatabase;
  T().IBServerOptions().SetSQLServerVersion(st_Firebird_25);
  T().IBServerOptions().IBDatabaseOptions().ODSMajorVersion = 11;

  // Clear empties the object and constraint lists and resets the terminator, extraction source and
  // ODS version. It keeps the server version and the connection options.
  target.Clear();
  T().ForEachPrimaryList([](auto& l) { EXPECT_EQ(l.Count(), 0); });
  T().ForEachConstraintTypeList([](auto& l) { EXPECT_EQ(l.Count(), 0); });
  EXPECT_EQ(T().TermString(), ";");
  EXPECT_EQ(T().ExtractFrom, efUnknown);
  EXPECT_EQ(T().IBServerOptions().SQLServerVersion(), st_Firebird_25);
  EXPECT_EQ(T().IBServerOptions().IBDatabaseOptions().ODSMajorVersion, 0);
  EXPECT_EQ(T().ConnectionOptions().UserName(), "SYSDBA");
  EXPECT_EQ(T().ConnectionOptions().Password(), "tablerock");
}

// DoLogNextLine uses the collection's own handler if set, else that of the extractor bound to it,
// else the executor's. The collection is the sender each time.
TEST_F(CompObjTest, LogLinesFallBackToExtractorThenExecutor) {
  std::vector<std::pair<TObject*, std::string>> got;
  auto h = [&](TObject* s, const std::string& t) { got.emplace_back(s, t); };
  exec.SetOnLogNextLine(h);
  T().DoLogNextLine("via executor");
  TCustomExtract ext;
  ext.SetDBStructure(&target);
  ext.SetOnLogNextLine(h);
  T().DoLogNextLine("via extractor");
  T().SetOnLogNextLine(h);
  T().DoLogNextLine("own");
  ASSERT_EQ(got.size(), 3u);
  for (auto& [sender, text] : got) EXPECT_EQ(sender, &T()) << text;
  EXPECT_EQ(got[0].second, "via executor");
  EXPECT_EQ(got[2].second, "own");
  TObjs loose;
  // With no handler anywhere, the line is dropped without error.
  loose.DoLogNextLine("dropped");  // nobody listens: nothing happens
}

// PairObjs links objects of equal key both ways across the collections, and fields inside paired
// tables pair by name. Objects without a match keep a null partner.
TEST_F(CompObjTest, PairingMatchesKeysOnceAndMarksCreation) {
  auto* mt = Add<TTblData>(M(), "T");
  TFldData* ma = AddField(mt, "A");
  TFldData* mb = AddField(mt, "B");
  auto* tt = Add<TTblData>(T(), "T");
  TFldData* ta = AddField(tt, "A");
  TFldData* tc = AddField(tt, "C");
  auto* mOnly = Add<TGnrData>(M(), "G_NEW");
  auto* tOnly = Add<TGnrData>(T(), "G_OLD");
  auto* mr = Add<TRolData>(M(), "R");
  auto* tr = Add<TRolData>(T(), "R");
  // Two unnamed checks with the same text on each side pair one to one.
  auto check = [](TCustomObjs& c) {
    auto x = std::make_unique<TCtrData>(&c);
    x->SetctType(ctCheck);
    x->SetTblName("T");
    x->SetBody("(A > 0)");
    return x;
  };
  // Keys are given directly, so the two unnamed checks pair through k1 and k2.
  TCtrData* mc1 = M().Ctr.Add("k1", check(M()));
  TCtrData* mc2 = M().Ctr.Add("k2", check(M()));
  TCtrData* tc1 = T().Ctr.Add("k1", check(T()));
  TCtrData* tc2 = T().Ctr.Add("k2", check(T()));

  PairObjs(M(), T());
  EXPECT_EQ(mt->RefObj(), tt);
  EXPECT_EQ(tt->RefObj(), mt);
  EXPECT_EQ(ma->RefObj(), ta);
  EXPECT_EQ(ta->RefObj(), ma);
  EXPECT_EQ(mb->RefObj(), nullptr);
  EXPECT_EQ(tc->RefObj(), nullptr);
  EXPECT_EQ(mOnly->RefObj(), nullptr);
  EXPECT_EQ(tOnly->RefObj(), nullptr);
  EXPECT_EQ(mr->RefObj(), tr);
  EXPECT_EQ(mc1->RefObj(), tc1);
  EXPECT_EQ(mc2->RefObj(), tc2);
  EXPECT_EQ(tc2->RefObj(), mc2);

  // Paired master objects and unpaired target objects come out marked as created, unpaired master
  // objects do not.
  ResetObjCreated(M(), T());
  EXPECT_TRUE(mt->ObjCreated());
  EXPECT_TRUE(ma->ObjCreated());
  EXPECT_FALSE(mb->ObjCreated());
  EXPECT_FALSE(mOnly->ObjCreated());
  EXPECT_TRUE(tOnly->ObjCreated());
  EXPECT_TRUE(tc->ObjCreated());
}

// Unnamed checks whose texts repeat pair in list order, the n-th of a text on
// one side with the n-th on the other; columns pair by name whatever their
// order. Short lists and long ones (past the point where pairing looks keys up
// instead of scanning) give the same pairs.
TEST_F(CompObjTest, RepeatedKeysPairInListOrderInShortAndLongLists) {
  for (int n : {3, 32, 40}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    // Each round clears both collections, so pairs from the previous n cannot remain.
    M().Clear();
    T().Clear();
    auto check = [](TCustomObjs& c, int text) {
      auto x = std::make_unique<TCtrData>(&c);
      x->SetctType(ctCheck);
      x->SetTblName("T");
      x->SetBody("(A > " + std::to_string(text) + ")");
      return x;
    };
    // Pads to three digits so key order matches i, for example key(7) is k007.
    auto key = [](int i) {
      std::string k = std::to_string(i);
      return "k" + std::string(3 - k.size(), '0') + k;
    };
    // Master: texts 0,0,1,1,2,2,... Target, filed in the other order: texts
    // ...,2,2,1,1,0 (one 0 fewer) and a text of its own.
    std::vector<TCtrData*> mc, tc;
    // Master check i has text i/2: with n = 3, texts 0,0,1,1,2,2.
    for (int i = 0; i < 2 * n; ++i) mc.push_back(M().Ctr.Add(key(i), check(M(), i / 2)));
    // The target's check i has text n-1-i/2: with n = 3, i = 0..4 gives 2,2,1,1,0.
    for (int i = 0; i < 2 * n - 1; ++i)
      tc.push_back(T().Ctr.Add(key(i), check(T(), n - 1 - i / 2)));
    // Text -1 exists only in the target and is keyed 2n, so it sorts last.
    TCtrData* tOwn = T().Ctr.Add(key(2 * n), check(T(), -1));
    auto* mt = Add<TTblData>(M(), "T");
    auto* tt = Add<TTblData>(T(), "T");
    std::vector<TFldData*> mf, tf;
    for (int i = 0; i < 2 * n; ++i) mf.push_back(AddField(mt, "F" + std::to_string(i)));
    // Target fields run from F(2n-1) down to F1, so F0 has no partner.
    for (int i = 2 * n - 1; i >= 1; --i) tf.push_back(AddField(tt, "F" + std::to_string(i)));

    PairObjs(M(), T());
    for (int i = 0; i < 2 * n; ++i) {
      SCOPED_TRACE("i = " + std::to_string(i));
      // Master check i has text i/2; the target's of that text are at
      // 2(n-1-i/2) and the one after it (text 0 has only the first).
      const int text = i / 2;
      // With n = 3, i = 2: text 1, at = 2*(3-1-1)+0 = 2, and tc[2] has text 1. For i = 1, at = 5,
      // which is past the five target checks, so it gets no partner.
      const int at = 2 * (n - 1 - text) + i % 2;
      TCtrData* want = at < 2 * n - 1 ? tc[static_cast<size_t>(at)] : nullptr;
      EXPECT_EQ(mc[static_cast<size_t>(i)]->RefObj(), want);
      if (want) {
        EXPECT_EQ(want->RefObj(), mc[static_cast<size_t>(i)]);
      }
      // tf[k] is F(2n-1-k), so master field F(i) pairs with tf[2n-1-i].
      TFldData* wantFld = i == 0 ? nullptr : tf[static_cast<size_t>(2 * n - 1 - i)];
      EXPECT_EQ(mf[static_cast<size_t>(i)]->RefObj(), wantFld);
      if (wantFld) {
        EXPECT_EQ(wantFld->RefObj(), mf[static_cast<size_t>(i)]);
      }
    }
    EXPECT_EQ(tOwn->RefObj(), nullptr);
    // A second pairing gives the same pairs.
    PairObjs(M(), T());
    // From the formula with i = 0: at = 2(n-1) = 2n-2.
    EXPECT_EQ(mc[0]->RefObj(), tc[static_cast<size_t>(2 * n - 2)]);
    EXPECT_EQ(mc[static_cast<size_t>(2 * n - 1)]->RefObj(), tc[1]);
    EXPECT_EQ(mf[1]->RefObj(), tf[static_cast<size_t>(2 * n - 2)]);
  }
}

TEST_F(CompObjTest, SetSourceDefinitionSnapshotsBodies) {
  auto* p = Add<TPrcData>(T(), "P", "BEGIN END");
  // Snapshots every current definition as the source definition, so later body changes leave
  // SourceDef as it was.
  target.Metadata()->SetSourceDefinition();
  EXPECT_EQ(p->SourceDefinition(), "CREATE PROCEDURE P AS\r\nBEGIN END");
  EXPECT_EQ(p->CurrentDefinition(), p->SourceDefinition());
  p->SetBody("BEGIN EXIT; END");
  EXPECT_EQ(p->SourceDef(), "CREATE PROCEDURE P AS\r\nBEGIN END");
}
