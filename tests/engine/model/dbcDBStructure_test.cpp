/*
 * Checks that structures filled with linked objects of every kind can be paired, cleared, refilled
 * and destroyed in either order without leaving a reference to a freed object. It also checks that
 * pairing a target with another master unpairs the first master, and covers the structure's
 * defaults, its name prefix and its two-way link with an extractor. Fill builds the objects and
 * their dependencies. Pair sets the roles, links the two collections both ways, pairs the objects
 * and resets the created marks. Each test then reads RefObj and LinkedObjs after a lifecycle step.
 */
#include "engine/model/dbcDBStructure.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/extract/dbcCustomExtract.h"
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

namespace {

// Fills a structure with objects of every Firebird kind, linked to each other
// and filed in the per-type constraint lists too.
void Fill(TDBStructure& s) {
  // Every object is built with this collection as its owner, and AddObj takes ownership of it.
  TCustomObjs& c = *s.Objs();
  // The lambda names the object before filing it and keeps the raw pointer before the move,
  // because the unique_ptr is empty afterwards; it then checks that AddObj hands back that same
  // object.
  auto add = [&c](auto obj, const char* name) {
    obj->SetObjName(name);
    auto* raw = obj.get();
    EXPECT_EQ(c.AddObj(std::move(obj)), raw) << name;
    return raw;
  };
  auto* d = add(std::make_unique<TDmnData>(&c), "DM");
  auto* t = add(std::make_unique<TTblData>(&c), "T");
  // Two columns give the domain link (through AMOUNT) and the view, index and key links (through
  // ID) distinct columns to name.
  for (const char* n : {"ID", "AMOUNT"}) {
    auto f = std::make_unique<TFldData>(&c);
    f->SetObjName(n);
    t->AddField(std::move(f));
  }
  auto* v = add(std::make_unique<TViwData>(&c), "V");
  auto vf = std::make_unique<TFldData>(&c);
  vf->SetObjName("ID");
  v->AddField(std::move(vf));
  auto* p = add(std::make_unique<TPrcData>(&c), "P");
  auto prm = std::make_unique<TFldData>(&c);
  prm->SetObjName("X");
  p->AddParam(std::move(prm));
  auto* tr = add(std::make_unique<TTrgData>(&c), "TR");
  auto* ix = add(std::make_unique<TIdxData>(&c), "IX");
  auto* g = add(std::make_unique<TGnrData>(&c), "G");
  add(std::make_unique<TExcData>(&c), "E");
  auto* u = add(std::make_unique<TUdfData>(&c), "U");
  add(std::make_unique<TRolData>(&c), "R");
  // The primary key gets no ObjName, only a table and a system name, so it bypasses add and its
  // name check; pkp keeps it for the links below.
  auto pk = std::make_unique<TCtrData>(&c);
  pk->SetctType(ctPKey);
  pk->SetTblName("T");
  pk->SysName = "INTEG_1";
  auto* pkp = pk.get();
  c.AddObj(std::move(pk));
  auto* fk = add(std::make_unique<TCtrData>(&c), "FK");
  auto gnt = std::make_unique<TGntData>(&c);
  gnt->GntObjName = "T";
  gnt->GntObjType = dboTable;
  gnt->User = "R";
  gnt->Privilege = {gntSelect};
  // Grants are filed through AddGrant rather than AddObj; the returned pointer becomes a dependent
  // below.
  auto* gp = c.AddGrant(std::move(gnt));

  // The optional third argument names the column the dependency goes through.
  c.LinkDepend(t, d, "AMOUNT");
  c.LinkDepend(v, t, "ID");
  c.LinkDepend(p, v);
  c.LinkDepend(p, g);
  // A procedure depending on itself is included so that a self link is torn down along with the
  // rest.
  c.LinkDepend(p, p);
  c.LinkDepend(tr, t);
  c.LinkDepend(tr, p);
  c.LinkDepend(ix, t, "ID");
  c.LinkDepend(pkp, t, "ID");
  c.LinkDepend(fk, pkp);
  c.LinkDepend(gp, t);
  c.LinkDepend(v, u);
  // The key constraints must also land in the per-type lists, one in each.
  EXPECT_EQ(c.Prk.Count(), 1);
  EXPECT_EQ(c.Frk.Count(), 1);
}

// Both collections point at each other, so either side can drop its counterpart links when it is
// cleared or destroyed.
void Pair(TDBStructure& m, TDBStructure& t) {
  m.Objs()->SetCompareRole(crMasterRole);
  t.Objs()->SetCompareRole(crTargetRole);
  m.Objs()->SetLinkedObjs(t.Objs());
  t.Objs()->SetLinkedObjs(m.Objs());
  PairObjs(*m.Objs(), *t.Objs());
  ResetObjCreated(*m.Objs(), *t.Objs());
}

}  // namespace

// Run under AddressSanitizer: every object is freed exactly once and no
// object is reached after it went, whichever structure goes first.
TEST(DBStructureLifecycle, CreatePairClearDestroy) {
  // The whole lifecycle runs twice, once destroying the master first and once the target first.
  for (bool masterFirst : {true, false}) {
    auto master = std::make_unique<TDBStructure>();
    auto target = std::make_unique<TDBStructure>();
    // Both are filled identically, so every object finds a same-named counterpart when paired.
    for (auto* s : {master.get(), target.get()}) {
      s->SetDatabaseType(dbInterBase);
      Fill(*s);
    }
    Pair(*master, *target);
    TTblData* tt = target->Objs()->GetTable("T");
    ASSERT_NE(tt->RefObj(), nullptr);

    master->Clear();  // the target's counterparts forget the master objects
    EXPECT_EQ(tt->RefObj(), nullptr);
    // Clearing reaches nested objects too: the table's first column also loses its counterpart.
    EXPECT_EQ(tt->Flds[0]->RefObj(), nullptr);
    // Refilling and pairing again against the same target shows that Clear left both usable.
    Fill(*master);
    Pair(*master, *target);
    if (masterFirst) {
      // Destroying the master must null the target's counterpart and linked-collection pointers,
      // or target.reset would follow freed memory.
      master.reset();
      EXPECT_EQ(tt->RefObj(), nullptr);
      EXPECT_EQ(target->Objs()->LinkedObjs(), nullptr);
      target.reset();
    } else {
      // In the reverse order, the master must no longer reach the freed target objects.
      target.reset();
      master.reset();
    }
  }
}

// Pairing the target with another master lets go of the first master's
// objects as well: none of them keeps pointing at a target object, so freeing
// the target and then the first master reaches no freed object.
TEST(DBStructureLifecycle, PairingWithAnotherMasterUnpairsTheFirst) {
  // Only first is on the heap, so it can be freed by hand after the target is cleared.
  auto first = std::make_unique<TDBStructure>();
  TDBStructure second, target;
  for (auto* s : {first.get(), &second, &target}) {
    s->SetDatabaseType(dbInterBase);
    Fill(*s);
  }
  Pair(*first, target);
  TTblData* ft = first->Objs()->GetTable("T");
  ASSERT_EQ(ft->RefObj(), target.Objs()->GetTable("T"));
  ASSERT_NE(ft->Flds[0]->RefObj(), nullptr);

  Pair(second, target);
  EXPECT_EQ(target.Objs()->GetTable("T")->RefObj(), second.Objs()->GetTable("T"));
  // The table and its column in the first master lose their counterparts, and so does a standalone
  // domain.
  EXPECT_EQ(ft->RefObj(), nullptr);
  EXPECT_EQ(ft->Flds[0]->RefObj(), nullptr);
  EXPECT_EQ(first->Objs()->GetDomain("DM")->RefObj(), nullptr);
  target.Clear();
  first.reset();
}

// A fresh structure owns a collection that points back to it, has metadata, an unknown role and
// the abstract database type; setting the type passes it down to the collection, and Clear empties
// the prefix.
TEST(DBStructure, CollectionBelongsToTheStructure) {
  TDBStructure s;
  ASSERT_NE(s.Metadata(), nullptr);
  EXPECT_EQ(s.Objs()->DBStructure(), &s);
  EXPECT_EQ(s.CompareRole(), crUnknownRole);
  EXPECT_EQ(s.DatabaseType(), dbAbstract);
  s.SetDatabaseType(dbInterBase);
  EXPECT_EQ(s.Objs()->DatabaseType(), dbInterBase);
  s.Setdb_prefix("X_");
  s.Clear();
  EXPECT_EQ(s.db_prefix(), "");
}

// With prefix A_, "A_ORDERS" shortens to "ORDERS" for its short name and key, and its counterpart
// name takes the linked structure's prefix: "B_ORDERS". GetTable finds it by either the long or
// the short name.
TEST(DBStructure, PrefixShortensNamesAndKeys) {
  TDBStructure m, t;
  m.Setdb_prefix("A_");
  t.Setdb_prefix("B_");
  m.Objs()->SetLinkedObjs(t.Objs());
  auto tbl = std::make_unique<TTblData>(m.Objs());
  tbl->SetObjName("A_ORDERS");
  TDbObj* filed = m.Objs()->AddObj(std::move(tbl));
  ASSERT_NE(filed, nullptr);
  EXPECT_EQ(filed->ShortObjName(), "ORDERS");
  EXPECT_EQ(filed->ObjKeyDef(), "ORDERS");
  EXPECT_EQ(filed->RefObjName(), "B_ORDERS");
  EXPECT_EQ(filed->db_prefix(), "A_");
  EXPECT_EQ(m.Objs()->GetTable("A_ORDERS"), filed);
  EXPECT_EQ(m.Objs()->GetTable("ORDERS"), filed);
}

// SetDBStructure links both ways and installs the accept callback. Destroying the extractor or
// moving it to another structure unlinks and clears that callback, and destroying the structure
// nulls the extractor's pointer.
TEST(DBStructure, ExtractorAndStructureForgetEachOther) {
  auto s = std::make_unique<TDBStructure>();
  {
    TCustomExtract ext;
    ext.SetDBStructure(s.get());
    EXPECT_EQ(s->Extractor(), &ext);
    EXPECT_TRUE(static_cast<bool>(s->Objs()->OnAccept_Obj()));
  }
  EXPECT_EQ(s->Extractor(), nullptr);
  EXPECT_FALSE(static_cast<bool>(s->Objs()->OnAccept_Obj()));

  TCustomExtract ext;
  ext.SetDBStructure(s.get());
  TDBStructure other;
  ext.SetDBStructure(&other);  // moving on detaches the first structure
  EXPECT_EQ(s->Extractor(), nullptr);
  EXPECT_FALSE(static_cast<bool>(s->Objs()->OnAccept_Obj()));
  ext.SetDBStructure(s.get());
  s.reset();
  EXPECT_EQ(ext.DBStructure(), nullptr);
  // other lost its extractor when ext moved back to s.
  EXPECT_EQ(other.Extractor(), nullptr);
}
