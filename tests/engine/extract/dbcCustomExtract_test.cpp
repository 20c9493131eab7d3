/*
 * Tests the name filtering, object admission and event reporting of TCustomExtract, none of which
 * needs a database. MatchMask is checked one mask against one name. AcceptObjName is checked
 * against include and exclude lists and the structure's db_prefix, with OnAcceptObj able to
 * overturn its verdict. AddObj is checked in a structure, where indices and constraints follow
 * their table's name and the OnAccept_Obj veto runs only after the name filter. Errors reach the
 * message manager whether a handler, the engine hook or a throwing handler receives them, and
 * progress events go to whichever handler is set.
 */
#include "engine/extract/dbcCustomExtract.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/model/dbcDBStructure.h"
#include "engine/model/dbcMsgMngr.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Tbl.h"

// ---------------------------------------------------------------------------
// One mask against one name.

struct MaskCase {
  const char* mask;
  const char* name;
  // The expected result of MatchMask(name, mask); note that the call takes the name first and the
  // mask second.
  bool match;
};

class MatchMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MatchMaskTest, Matches) {
  const MaskCase& c = GetParam();
  EXPECT_EQ(TCustomExtract::MatchMask(c.name, c.mask), c.match)
      << "mask '" << c.mask << "' name '" << c.name << "'";
}

// The cases show that masks are case-sensitive and that * and % both act as wildcards. A mask
// matches only with one wildcard at its start or end beside literal text: "ORDERS", "*", "%", "",
// "OR*RS", "*ORD*" and "T**" all match nothing, while "TMP_*" matches "TMP_" with an empty tail.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchMaskTest,
    ::testing::Values(MaskCase{"TMP_*", "TMP_ORDERS", true}, MaskCase{"TMP_*", "ORDERS_TMP", false},
                      MaskCase{"TMP_%", "TMP_ORDERS", true}, MaskCase{"*_LOG", "AUDIT_LOG", true},
                      MaskCase{"*_LOG", "LOG_AUDIT", false}, MaskCase{"tmp_*", "TMP_ORDERS", false},
                      MaskCase{"ORDERS", "ORDERS", false},  // no wildcard: matches nothing
                      MaskCase{"*", "ORDERS", false}, MaskCase{"%", "ORDERS", false},
                      MaskCase{"", "ORDERS", false}, MaskCase{"OR*RS", "ORDERS", false},
                      MaskCase{"*ORD*", "ORDERS", false}, MaskCase{"T**", "TX", false},
                      MaskCase{"TMP_*", "TMP_", true}));

// ---------------------------------------------------------------------------
// The name filter.

TStringList Lines(std::initializer_list<std::string> l) {
  // Builds the list straight from the given strings, blanks and spaces included, so that the
  // setter's trimming can be tested.
  return TStringList(l);
}

struct FilterCase {
  std::vector<std::string> incl, excl;
  const char* prefix;
  const char* name;
  TDbObject kind;
  // incl and excl become the extractor's lists, prefix is the structure's db_prefix, and accept is
  // the expected AcceptObjName result for name of that kind.
  bool accept;
};

class NameFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(NameFilterTest, Decides) {
  const FilterCase& c = GetParam();
  TDBStructure s;
  // The prefix lives on the structure, not on the extractor, so AcceptObjName can only see it
  // through SetDBStructure.
  s.Setdb_prefix(c.prefix);
  TCustomExtract ext;
  ext.SetDBStructure(&s);
  TStringList incl, excl;
  for (auto& m : c.incl) incl.Add(m);
  for (auto& m : c.excl) excl.Add(m);
  ext.SetIncludeObjsNames(incl);
  ext.SetExcludeObjsNames(excl);
  EXPECT_EQ(ext.AcceptObjName(c.name, c.kind), c.accept) << c.name;
}

// With no lists every name passes, and an exclude mask refuses what it matches. An include list
// refuses what none of its masks matches, even the exact name "ORDERS", since a mask without a
// wildcard matches nothing. Exclusion wins: AUDIT_LOG fits *_LOG but is refused by A*. With prefix
// Z_, tables and generators must start with it, while trigger and index names pass without it.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameFilterTest,
    ::testing::Values(FilterCase{{}, {}, "", "ANY", dboTable, true},
                      FilterCase{{}, {"TMP_*"}, "", "TMP_ORDERS", dboTable, false},
                      FilterCase{{}, {"TMP_*"}, "", "ORDERS_TMP", dboTable, true},
                      FilterCase{{"*_LOG"}, {}, "", "AUDIT_LOG", dboTable, true},
                      FilterCase{{"*_LOG"}, {}, "", "ORDERS", dboTable, false},
                      FilterCase{{"ORDERS"}, {}, "", "ORDERS", dboTable, false},
                      FilterCase{{}, {"tmp_*"}, "", "TMP_ORDERS", dboTable, true},
                      FilterCase{{"*_LOG"}, {"A*"}, "", "AUDIT_LOG", dboTable, false},
                      // The prefix applies to some kinds only.
                      FilterCase{{}, {}, "Z_", "ORDERS", dboTable, false},
                      FilterCase{{}, {}, "Z_", "Z_ORDERS", dboTable, true},
                      FilterCase{{}, {}, "Z_", "ORDERS", dboGenerator, false},
                      FilterCase{{}, {}, "Z_", "TR_ORDERS", dboTrigger, true},
                      FilterCase{{}, {}, "Z_", "IX_ORDERS", dboIndex, true}));

// The empty line and the blank line are dropped and the rest trimmed, so the four lines leave two
// masks with "A*" first; CX then fits neither and is refused.
TEST(NameFilter, ListsAreTrimmedAndOnAcceptObjHasTheLastWord) {
  TCustomExtract ext;
  ext.SetIncludeObjsNames(Lines({"", "  A*", "B*", " "}));
  EXPECT_EQ(ext.IncludeObjsNames().Count(), 2);
  EXPECT_EQ(ext.IncludeObjsNames()[0], "A*");
  EXPECT_FALSE(ext.AcceptObjName("CX", dboTable));
  std::vector<std::string> asked;
  // The handler gets the extractor, the name, the kind and the filter's verdict in a. Whatever it
  // leaves in a is the answer, so inverting it accepts CX and refuses AX.
  ext.SetOnAcceptObj([&](TObject* s, const std::string& n, TDbObject k, bool& a) {
    EXPECT_EQ(s, &ext);
    EXPECT_EQ(k, dboView);
    asked.push_back(n + (a ? "+" : "-"));
    a = !a;
  });
  EXPECT_TRUE(ext.AcceptObjName("CX", dboView));
  EXPECT_FALSE(ext.AcceptObjName("AX", dboView));
  EXPECT_EQ(asked, (std::vector<std::string>{"CX-", "AX+"}));
}

// ---------------------------------------------------------------------------
// Offering objects.

class ExtractAddTest : public ::testing::Test {
 protected:
  ExtractAddTest() {
    s.SetDatabaseType(dbInterBase);
    ext.SetDBStructure(&s);
  }
  // Builds an object of kind K in the structure's list set, names it and offers it. It returns
  // what AddObj returns: the stored object, or nullptr when it is refused.
  template <typename K>
  TDbObj* Offer(const std::string& name) {
    auto o = std::make_unique<K>(s.Objs());
    o->SetObjName(name);
    return ext.AddObj(std::move(o));
  }
  // The table name is set before the offer because AddObj judges an index or constraint by its
  // table as well as by its own name.
  TDbObj* OfferOn(std::unique_ptr<TDbObj> o, const std::string& table) {
    if (auto i = dynamic_cast<TIdxData*>(o.get())) i->TblName = table;
    if (auto c = dynamic_cast<TCtrData*>(o.get())) c->SetTblName(table);
    return ext.AddObj(std::move(o));
  }
  TDBStructure s;
  TCustomExtract ext;
};

// An index or constraint on the excluded TMP_A is refused along with the table. An index on the
// kept ORDERS is still refused when its own name fits a mask. In the end one table and one index
// are stored.
TEST_F(ExtractAddTest, IndicesAndConstraintsFollowTheirTable) {
  TStringList excl{"TMP_*"};
  ext.SetExcludeObjsNames(excl);
  EXPECT_EQ(Offer<TTblData>("TMP_A"), nullptr);
  EXPECT_NE(Offer<TTblData>("ORDERS"), nullptr);
  auto ix = std::make_unique<TIdxData>(s.Objs());
  ix->SetObjName("IX_TMP");
  EXPECT_EQ(OfferOn(std::move(ix), "TMP_A"), nullptr);
  auto ctr = std::make_unique<TCtrData>(s.Objs());
  ctr->SetObjName("FK_TMP");
  EXPECT_EQ(OfferOn(std::move(ctr), "TMP_A"), nullptr);
  auto ix2 = std::make_unique<TIdxData>(s.Objs());
  ix2->SetObjName("TMP_IX");  // an index named like a mask, on a kept table
  EXPECT_EQ(OfferOn(std::move(ix2), "ORDERS"), nullptr);  // refused by its own name first
  auto ix3 = std::make_unique<TIdxData>(s.Objs());
  ix3->SetObjName("IX_ORDERS");
  EXPECT_NE(OfferOn(std::move(ix3), "ORDERS"), nullptr);
  auto g = std::make_unique<TGntData>(s.Objs());
  g->GntObjName = "TMP_A";
  EXPECT_NE(ext.AddObj(std::move(g)), nullptr);  // grants are not filtered by class
  EXPECT_EQ(s.Objs()->Tbl.Count(), 1);
  EXPECT_EQ(s.Objs()->Idx.Count(), 1);
}

TEST_F(ExtractAddTest, ObjectVetoDecidesInsideTheCollection) {
  std::vector<std::string> seen;
  // The veto is asked with a already true and only for objects that passed the name filter, so XG
  // never reaches it and seen holds YES and NO alone.
  ext.SetOnAccept_Obj([&](TObject* sender, TDbObj* o, bool& a) {
    EXPECT_EQ(sender, &ext);
    EXPECT_TRUE(a);
    seen.push_back(o->ObjName());
    a = o->ObjName() != "NO";
  });
  TStringList excl{"X*"};
  ext.SetExcludeObjsNames(excl);
  EXPECT_NE(Offer<TGnrData>("YES"), nullptr);
  EXPECT_EQ(Offer<TGnrData>("NO"), nullptr);
  EXPECT_EQ(Offer<TGnrData>("XG"), nullptr);  // the name filter of AddObj comes first
  EXPECT_EQ(seen, (std::vector<std::string>{"YES", "NO"}));
}

TEST_F(ExtractAddTest, WithoutAStructureObjectsAreFreed) {
  TCustomExtract loose;
  auto t = std::make_unique<TTblData>();
  t->SetObjName("T");
  // With no structure attached there is no list to store the table in, so AddObj refuses it.
  EXPECT_EQ(loose.AddObj(std::move(t)), nullptr);
}

// ---------------------------------------------------------------------------
// Errors, progress, life cycle.

TEST(ExtractEvents, ErrorsAreRecordedWithOrWithoutAHandler) {
  std::vector<std::string> shown;
  // The hook catches what is shown when no error handler is set: "first" reaches it, and "second"
  // goes to the handler instead.
  SetShowEngineMessageHook([&](const std::string& s) { shown.push_back(s); });
  TCustomExtract ext;
  ext.DoErrorMessage("first");
  std::vector<std::string> handled;
  ext.SetOnErrorMessage([&](TObject* s, const std::string& t) {
    EXPECT_EQ(s, &ext);
    handled.push_back(t);
  });
  ext.DoErrorMessage("second");
  SetShowEngineMessageHook(nullptr);
  EXPECT_EQ(shown, std::vector<std::string>{"first"});
  EXPECT_EQ(handled, std::vector<std::string>{"second"});
  // Both errors are counted by the manager, whichever route showed them.
  ASSERT_EQ(ext.MsgManager()->ErrCount(), 2);
  EXPECT_EQ(ext.MsgManager()->Messages()[0]->Msg, "first");
  // With no connection, extraction fails and leaves the manager without messages, which is why the
  // later count starts again from "third".
  EXPECT_FALSE(ext.ExtractDatabase());
  EXPECT_EQ(ext.MsgManager()->MsgCount(), 0);

  // A handler that throws does not keep the error out of the manager.
  ext.SetOnErrorMessage([](TObject*, const std::string& t) { throw std::runtime_error(t); });
  // The error is stored before the handler runs, so it stays in the manager even though the
  // handler's exception escapes DoErrorMessage.
  EXPECT_THROW(ext.DoErrorMessage("third"), std::runtime_error);
  ASSERT_EQ(ext.MsgManager()->ErrCount(), 1);
  EXPECT_EQ(ext.MsgManager()->Messages()[0]->Msg, "third");
}

TEST(ExtractEvents, DefaultsAndProgress) {
  TCustomExtract ext;
  EXPECT_EQ(ext.DatabaseType(), dbAbstract);
  EXPECT_TRUE(ext.ShowFullLog());
  EXPECT_EQ(ext.ExtractObjects(), AllCmpObjs);
  ext.DoProgressUpdate(1, 2);  // no handler: nothing
  int got = 0;
  ext.SetOnProgressUpdate([&](TObject* s, std::int32_t v, std::int32_t m) {
    EXPECT_EQ(s, &ext);
    got = v * 10 + m;
  });
  ext.DoProgressUpdate(3, 4);
  // 34 is 3 * 10 + 4, showing that the value and the maximum arrive in that order.
  EXPECT_EQ(got, 34);
  std::string ex;
  ext.SetOnProgressUpdateEx([&](TObject*, bool d, const std::string& t, std::int32_t,
                                std::int32_t) { ex = (d ? "+" : "-") + t; });
  ext.DoProgressUpdateEx(true, "Domains", 0, 1);
  EXPECT_EQ(ex, "+Domains");
}
