/*
 * Tests the object model: identifier quoting by server version and dialect, the dependency links
 * LinkDepend makes and how they stay paired as objects are freed, the SQL texts objects build, and
 * the create and drop cascade. The cascade tests fill the fixture's master or target collection,
 * pair and reset them, link objects, then call CreateDependDef or DropDependDef. They read back
 * the statements the shared executor collected through Script() and St().
 */
#include "engine/model/dbcClasses.h"

#include <gtest/gtest.h>

#include "ObjModelFixture.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Exc.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Viw.h"

// ---------------------------------------------------------------------------
// Identifier quoting.

struct QuoteCase {
  const char* ident;
  // version chooses which reserved words apply: CACHE is quoted under st_FireBird_15 but not under
  // st_Firebird_25, and ROWS is the other way round.
  TIBSQLServerVersionType version;
  // In dialects 1 and 2 no word is quoted for being reserved or mixed case, but names with other
  // characters still are.
  int dialect;
  const char* expected;
};

class QuoteIdentTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteIdentTest, QuotesByVersionAndDialect) {
  const QuoteCase& c = GetParam();
  // The message names the identifier, version and dialect so that one failing row among the many
  // can be found.
  EXPECT_EQ(QuoteIdent(c.ident, dbInterBase, c.version, c.dialect), c.expected)
      << c.ident << " " << ValueName(c.version) << " dialect " << c.dialect;
}

// Under dialect 3, "NAME" stays plain while "Name", "1ST" and "_X" are quoted, and "MY$COL" stays
// plain. So only upper case letters, digits and $ after a leading letter pass unquoted. The empty
// name stays empty.
INSTANTIATE_TEST_SUITE_P(Cases, QuoteIdentTest,
                         ::testing::Values(
                             // Plain names, case and characters.
                             QuoteCase{"NAME", st_FireBird_15, 3, "NAME"},
                             QuoteCase{"Name", st_FireBird_15, 3, "\"Name\""},
                             QuoteCase{"1ST", st_FireBird_15, 3, "\"1ST\""},
                             QuoteCase{"MY$COL", st_FireBird_15, 3, "MY$COL"},
                             QuoteCase{"_X", st_FireBird_15, 3, "\"_X\""},
                             QuoteCase{"A B", st_FireBird_15, 3, "\"A B\""},
                             QuoteCase{"ĐƠN", st_FireBird_15, 3, "\"ĐƠN\""},
                             QuoteCase{"", st_FireBird_15, 3, ""},
                             // Embedded double quotes are doubled, as the server
                             // reads them back: a name cannot end its quotes.
                             QuoteCase{"A\"B", st_FireBird_15, 3, "\"A\"\"B\""},
                             QuoteCase{"x\"); --", st_Firebird_25, 3, "\"x\"\"); --\""},
                             QuoteCase{"\"", st_Firebird_25, 3, "\"\"\"\""},
                             // Keywords and additional reserved words.
                             QuoteCase{"USER", st_FireBird_15, 3, "\"USER\""},
                             QuoteCase{"ROW_COUNT", st_FireBird_15, 3, "\"ROW_COUNT\""},
                             QuoteCase{"CACHE", st_FireBird_15, 3, "\"CACHE\""},
                             QuoteCase{"CACHE", st_Firebird_25, 3, "CACHE"},
                             QuoteCase{"ROWS", st_FireBird_15, 3, "ROWS"},
                             QuoteCase{"ROWS", st_Firebird_25, 3, "\"ROWS\""},
                             QuoteCase{"COLUMN", st_InterBase_4x, 3, "COLUMN"},
                             QuoteCase{"COLUMN", st_FireBird_15, 3, "\"COLUMN\""},
                             QuoteCase{"RESTRICT", st_InterBase_4x, 3, "RESTRICT"},
                             QuoteCase{"RESTRICT", st_InterBase_5x, 3, "\"RESTRICT\""},
                             QuoteCase{"FIRST", st_FireBird_1x, 3, "\"FIRST\""},
                             QuoteCase{"FIRST", st_FireBird_15, 3, "FIRST"},
                             QuoteCase{"TRIM", st_Firebird_25, 3, "\"TRIM\""},
                             QuoteCase{"TRIM", st_FireBird_15, 3, "TRIM"},
                             QuoteCase{"CURRENT_USER", st_Yaffil_1x, 3, "CURRENT_USER"},
                             QuoteCase{"CURRENT_USER", st_FireBird_15, 3, "\"CURRENT_USER\""},
                             QuoteCase{"YEAR", st_InterBase_5x, 3, "YEAR"},
                             QuoteCase{"YEAR", st_InterBase_6x, 3, "\"YEAR\""},
                             QuoteCase{"COALESCE", st_InterBase_7x, 3, "\"COALESCE\""},
                             // Versions without a token set count every word of the table.
                             QuoteCase{"BOOLEAN", st_Firebird_25, 3, "BOOLEAN"},
                             QuoteCase{"BOOLEAN", st_Firebird_30, 3, "\"BOOLEAN\""},
                             QuoteCase{"GLOBAL", st_InterBase_75, 3, "\"GLOBAL\""},
                             QuoteCase{"ROW_COUNT", st_Firebird_30, 3, "ROW_COUNT"},
                             // Words 4.0 reserved are plain names to 3.0.
                             QuoteCase{"LOCAL", st_Firebird_30, 3, "LOCAL"},
                             QuoteCase{"LOCAL", st_Firebird_40, 3, "\"LOCAL\""},
                             QuoteCase{"PUBLICATION", st_Firebird_50, 3, "\"PUBLICATION\""},
                             QuoteCase{"TIMEZONE_HOUR", st_Firebird_40, 3, "\"TIMEZONE_HOUR\""},
                             QuoteCase{"BINARY", st_Firebird_25, 3, "BINARY"},
                             QuoteCase{"BOOLEAN", st_Firebird_50, 3, "\"BOOLEAN\""},
                             QuoteCase{"ROW_COUNT", st_Firebird_50, 3, "ROW_COUNT"},
                             // Dialect 1 (and 2) quote no word...
                             QuoteCase{"name", st_FireBird_15, 1, "name"},
                             QuoteCase{"USER", st_FireBird_15, 1, "USER"},
                             QuoteCase{"Name", st_FireBird_15, 2, "Name"},
                             // ...but quote other names all the same: the
                             // statement fails rather than run the name.
                             QuoteCase{"x\"; --", st_FireBird_15, 1, "\"x\"\"; --\""},
                             QuoteCase{"A B", st_FireBird_15, 1, "\"A B\""}));

TEST(QuoteIdent, OtherDialects) {
  // For an OLE DB database the last argument picks the quote characters, and iqAutoQuote leaves
  // the reserved-looking "user" plain.
  EXPECT_EQ(QuoteIdent("user", dbCustomOLEDB, st_FireBird_15, 3, iqBrackQuote), "[user]");
  EXPECT_EQ(QuoteIdent("user", dbCustomOLEDB, st_FireBird_15, 3, iqSingleQuote), "'user'");
  EXPECT_EQ(QuoteIdent("user", dbCustomOLEDB, st_FireBird_15, 3, iqDoubleQuote), "\"user\"");
  EXPECT_EQ(QuoteIdent("user", dbCustomOLEDB, st_FireBird_15, 3, iqAutoQuote), "user");
  // dbOracle leaves the mixed-case "User" unquoted even under dialect 3.
  EXPECT_EQ(QuoteIdent("User", dbOracle, st_FireBird_15, 3), "User");
  // The closing quote inside a name is doubled.
  EXPECT_EQ(QuoteIdent("a]b", dbCustomOLEDB, st_FireBird_15, 3, iqBrackQuote), "[a]]b]");
  EXPECT_EQ(QuoteIdent("a'b", dbCustomOLEDB, st_FireBird_15, 3, iqSingleQuote), "'a''b'");
  EXPECT_EQ(QuoteIdent("a\"b", dbCustomOLEDB, st_FireBird_15, 3, iqDoubleQuote), "\"a\"\"b\"");
}

// An object quotes through the server options of its collection, read at each call. Changing the
// collection's version or dialect therefore changes what the same object returns.
TEST(QuoteIdent, ObjectsQuoteWithTheirCollection) {
  TDbObj loose;  // no collection: unchanged
  EXPECT_EQ(loose.QuoteIdent("Name"), "Name");

  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  TDbObj o(&objs);
  EXPECT_EQ(o.QuoteIdent("CACHE"), "\"CACHE\"");  // collections keep st_FireBird_15
  objs.IBServerOptions().SetSQLServerVersion(st_Firebird_25);
  EXPECT_EQ(o.QuoteIdent("CACHE"), "CACHE");
  // Dialect 1 quotes no name for its letter case, so "Name" comes back as it is.
  objs.IBServerOptions().SetSQLDialect(1);
  EXPECT_EQ(o.QuoteIdent("Name"), "Name");
}

// ---------------------------------------------------------------------------
// LinkDepend.

class LinkDependTest : public ObjModelFixture {};

// A second LinkDepend for the same user and used object adds nothing. Its positions (9, 9) are
// dropped, so the entry keeps PosX 4 and PosY 7 from the first call.
TEST_F(LinkDependTest, SamePairTwiceMakesOnePairOfEntries) {
  auto* p = Add<TPrcData>(T(), "P");
  auto* g = Add<TGnrData>(T(), "G");
  T().LinkDepend(p, g, "", 4, 7);
  T().LinkDepend(p, g, "", 9, 9);
  ASSERT_EQ(p->UseOf().Count(), 1);
  ASSERT_EQ(g->UseIn().Count(), 1);
  // The UseOf entry is keyed by the used object's name, points at that object, starts Active and
  // reports the collection that made the link.
  const TDependObj* e = p->UseOf()[0];
  EXPECT_EQ(p->UseOf().Key(0), "G");
  EXPECT_EQ(e->ObjName(), "G");
  EXPECT_EQ(e->ObjType(), dboGenerator);
  EXPECT_EQ(e->Obj, g);
  EXPECT_TRUE(e->Active);
  EXPECT_EQ(e->PosX, 4);
  EXPECT_EQ(e->PosY, 7);
  EXPECT_EQ(e->Objs(), &T());
  // The same link shows from the used side as an entry in g's UseIn pointing back at p, with p's
  // type.
  const TDependObj* back = g->UseIn()[0];
  EXPECT_EQ(back->ObjName(), "P");
  EXPECT_EQ(back->ObjType(), dboProcedure);
  EXPECT_EQ(back->Obj, p);
}

// Two entries per link, tens of thousands of links: an entry holds a pointer
// to the object and the link's own fields, not a copy of an object.
TEST_F(LinkDependTest, AnEntryIsSmallAndReadsItsNameAndCollectionFromItsObject) {
  // Two entries per link over tens of thousands of links: the test bounds an entry at six
  // pointers.
  EXPECT_LE(sizeof(TDependObj), 6 * sizeof(void*));
  auto* p = Add<TPrcData>(T(), "P");
  auto* g = Add<TGnrData>(T(), "G");
  auto* mg = Add<TGnrData>(M(), "MG");
  T().LinkDepend(p, g);
  M().LinkDepend(p, mg);  // a link made by another collection than p's
  // Entries follow link order, so index 0 is the link T() made and index 1 the one M() made. Each
  // reports the collection that linked it, not p's own.
  const TDependObj* e = p->UseOf()[0];
  EXPECT_EQ(e->ObjName(), "G");
  EXPECT_EQ(e->Objs(), &T());
  EXPECT_EQ(e->Caption(), "G");
  const TDependObj* x = p->UseOf()[1];
  EXPECT_EQ(x->ObjName(), "MG");
  EXPECT_EQ(x->Objs(), &M());
  EXPECT_EQ(mg->UseIn()[0]->Objs(), &M());
  // An entry filed under another name, or with a field, keeps them.
  auto own = std::make_unique<TDependObj>(&T());
  own->Obj = g;
  own->ObjField = "F";
  // Added under a key other than its object's name, the entry reports the key as ObjName. Its
  // Caption adds the field, as in "OTHER (field: F)".
  TDependObj* o = p->UseOf().Add("OTHER", std::move(own));
  EXPECT_EQ(o->ObjName(), "OTHER");
  EXPECT_EQ(p->UseOf().IndexOf("OTHER"), 2);
  EXPECT_EQ(o->ObjField, "F");
  EXPECT_EQ(o->Caption(), "OTHER (field: F)");
  EXPECT_EQ(o->Objs(), &T());
  // Clearing ObjField is allowed on an entry already in a list.
  o->ObjField = "";
  EXPECT_TRUE(o->ObjField.empty());
}

// With a field name, the link goes to the field object of the table or view rather than to the
// container. The table itself gets no UseIn entry.
TEST_F(LinkDependTest, FieldNamesResolveToFieldObjects) {
  auto* p = Add<TPrcData>(T(), "P");
  auto* t = Add<TTblData>(T(), "T");
  TFldData* f = AddField(t, "F");
  auto* v = Add<TViwData>(T(), "V");
  auto vf = std::make_unique<TFldData>(&T());
  vf->SetObjName("VF");
  TFldData* vfp = v->AddField(std::move(vf));

  // Index 0 now holds f with an empty ObjField, because the field name is used up by choosing the
  // field object.
  T().LinkDepend(p, t, "F");
  ASSERT_EQ(p->UseOf().Count(), 1);
  EXPECT_EQ(p->UseOf()[0]->Obj, f);
  EXPECT_EQ(p->UseOf()[0]->ObjField, "");
  EXPECT_EQ(f->UseIn()[0]->Obj, p);
  EXPECT_EQ(t->UseIn().Count(), 0);

  T().LinkDepend(p, t, "f");  // table fields compare case-sensitively
  EXPECT_EQ(p->UseOf().Count(), 1);
  T().LinkDepend(p, t, "NOPE");  // a field the table does not have: no link
  EXPECT_EQ(p->UseOf().Count(), 1);

  // "vf" finds the view field named "VF", and the link is appended as index 1.
  T().LinkDepend(p, v, "vf");  // view fields ignore letter case
  ASSERT_EQ(p->UseOf().Count(), 2);
  EXPECT_EQ(p->UseOf()[1]->Obj, vfp);
}

// For a table using a domain through a field, one call makes two links: table to domain and field
// to domain. The domain's UseIn lists the table first, then the field.
TEST_F(LinkDependTest, TableToDomainLinksTableAndField) {
  auto* t = Add<TTblData>(T(), "T");
  TFldData* f = AddField(t, "F");
  auto* d = Add<TDmnData>(T(), "D");
  T().LinkDepend(t, d, "F");
  ASSERT_EQ(t->UseOf().Count(), 1);
  EXPECT_EQ(t->UseOf()[0]->Obj, d);
  ASSERT_EQ(f->UseOf().Count(), 1);
  EXPECT_EQ(f->UseOf()[0]->Obj, d);
  ASSERT_EQ(d->UseIn().Count(), 2);
  EXPECT_EQ(d->UseIn()[0]->Obj, t);
  EXPECT_EQ(d->UseIn()[1]->Obj, f);
}

// A procedure as the used object takes no field, so "OUT1" is ignored and the link goes to Q
// itself. A null user or used object adds no entry on either side.
TEST_F(LinkDependTest, ProcedureIgnoresFieldNameAndNullsDoNothing) {
  auto* p = Add<TPrcData>(T(), "P");
  auto* q = Add<TPrcData>(T(), "Q");
  T().LinkDepend(p, q, "OUT1");
  ASSERT_EQ(p->UseOf().Count(), 1);
  EXPECT_EQ(p->UseOf()[0]->Obj, q);
  T().LinkDepend(nullptr, q);
  T().LinkDepend(p, nullptr);
  EXPECT_EQ(p->UseOf().Count(), 1);
  EXPECT_EQ(q->UseIn().Count(), 1);
}

// Deleting g from the Gnr collection frees it and takes p's entry for it out. The self link, which
// sits in both p's UseOf and UseIn, remains.
TEST_F(LinkDependTest, FreeingAnObjectRemovesTheEntriesThatPointAtIt) {
  auto* p = Add<TPrcData>(T(), "P");
  auto* g = Add<TGnrData>(T(), "G");
  T().LinkDepend(p, g);
  T().LinkDepend(p, p);  // a recursive procedure
  T().Gnr.Delete(T().Gnr.IndexOfObject(g));
  ASSERT_EQ(p->UseOf().Count(), 1);
  EXPECT_EQ(p->UseOf()[0]->Obj, p);
}

// Links of a small structure (a domain used by the fields of two tables, a
// procedure and a view over them), freed one object at a time in different
// orders: after each step every survivor's lists hold exactly the links
// between survivors, in the order they were made, each UseOf entry paired
// with the UseIn entry of the same link.
class FreeOrderTest : public ObjModelFixture {
 protected:
  // Each link goes through Link, so the expected pairs in links keep exactly the order LinkDepend
  // saw. alive is left for the caller to fill after Build.
  void Build() {
    auto* d = Add<TDmnData>(T(), "D");
    auto* t1 = Add<TTblData>(T(), "T1");
    auto* t2 = Add<TTblData>(T(), "T2");
    for (const char* f : {"A", "B", "C"}) AddField(t1, f);
    for (const char* f : {"X", "Y"}) AddField(t2, f);
    auto* p = Add<TPrcData>(T(), "P");
    auto* v = Add<TViwData>(T(), "V");
    Link(t1->FieldByName("A"), d);
    Link(t2->FieldByName("X"), d);
    Link(t1->FieldByName("C"), d);
    Link(p, t1->FieldByName("B"));
    Link(p, d);
    Link(v, t1);
    Link(v, t2->FieldByName("Y"));
    Link(p, v);
    Link(p, p);
  }
  void Link(TDbObj* user, TDbObj* used) {
    T().LinkDepend(user, used);
    links.emplace_back(user, used);
  }
  // Frees the named object: "T1.B" is a field, anything else a kind object.
  void Free(const std::string& name) {
    // gone holds every object the delete frees, including a table's fields, so expected links
    // touching any of them can be dropped.
    std::vector<TDbObj*> gone;
    // "T1.B" splits at the dot into table "T1" and field "B", and only that field is deleted from
    // the table's Flds.
    if (auto dot = name.find('.'); dot != std::string::npos) {
      TTblData* t = T().GetTable(name.substr(0, dot));
      int i = t->Flds.IndexOf(name.substr(dot + 1));
      gone.push_back(t->Flds[i]);
      t->Flds.Delete(i);
    } else if (TTblData* t = T().GetTable(name)) {
      gone.push_back(t);
      for (TFldData* f : t->Flds) gone.push_back(f);
      T().Tbl.Delete(T().Tbl.IndexOfObject(t));
    } else if (TDmnData* d = T().GetDomain(name)) {
      gone.push_back(d);
      T().Dmn.Delete(T().Dmn.IndexOfObject(d));
    } else if (TPrcData* p = T().GetProcedure(name)) {
      gone.push_back(p);
      T().Prc.Delete(T().Prc.IndexOfObject(p));
    } else {
      TViwData* v = T().GetView(name);
      // An unknown name stops here. ASSERT_NE returns only from Free, and the test reports the
      // name.
      ASSERT_NE(v, nullptr) << name;
      gone.push_back(v);
      T().Viw.Delete(T().Viw.IndexOfObject(v));
    }
    // An expected link survives only if neither its user nor its used object is in gone.
    std::erase_if(links, [&](const auto& l) {
      return std::ranges::count(gone, l.first) || std::ranges::count(gone, l.second);
    });
    for (TDbObj* g : gone) std::erase(alive, g);
  }
  // For each survivor, the expected UseOf and UseIn lists are rebuilt from links in creation order
  // and compared positionally with the real lists. Each UseOf entry must also have a partner that
  // points back at this object and whose partner is the entry itself.
  void CheckLinks(const std::string& step) {
    for (TDbObj* o : alive) {
      std::vector<TDbObj*> usesOf, usedIn, gotOf, gotIn;
      for (const auto& [user, used] : links) {
        if (user == o) usesOf.push_back(used);
        if (used == o) usedIn.push_back(user);
      }
      for (int i = 0; i < o->UseOf().Count(); ++i) {
        TDependObj* e = o->UseOf()[i];
        gotOf.push_back(e->Obj);
        ASSERT_NE(e->Partner(), nullptr) << step;
        EXPECT_EQ(e->Partner()->Obj, o) << step;
        EXPECT_EQ(e->Partner()->Partner(), e) << step;
      }
      for (TDependObj* e : o->UseIn()) gotIn.push_back(e->Obj);
      EXPECT_EQ(gotOf, usesOf) << o->ObjName() << " after " << step;
      EXPECT_EQ(gotIn, usedIn) << o->ObjName() << " after " << step;
      // Count is checked apart from the walk, so a list whose count and walk disagree after a free
      // also fails.
      EXPECT_EQ(o->UseIn().Count(), static_cast<int>(usedIn.size())) << step;
    }
  }

  // Expected (user, used) pairs in the order they were linked, with links to freed objects
  // removed.
  std::vector<std::pair<TDbObj*, TDbObj*>> links;
  // Objects not yet freed, filled by the test after each Build and reduced by Free.
  std::vector<TDbObj*> alive;
};

TEST_F(FreeOrderTest, ListsHoldTheLinksOfSurvivorsInOrder) {
  // Each order frees tables, single fields, the domain, the procedure and the view in a different
  // sequence. Links are checked after every single step, not only at the end.
  const std::vector<std::vector<std::string>> orders = {
      {"D", "T1", "P", "V", "T2"}, {"T1.A", "T1.C", "D", "T2.X", "P"},
      {"P", "V", "T1.B", "D"},     {"T2", "V", "T1.A", "T1", "D"},
      {"V", "D", "T1.C", "P"},
  };
  for (const auto& order : orders) {
    // Clear empties the collection, so each order starts from a fresh structure with fresh
    // pointers. links is cleared before Build and alive after it.
    T().Clear();
    links.clear();
    Build();
    alive.clear();
    // The order of alive does not matter, because each object is checked on its own.
    for (TDbObj* o : T().Dmn) alive.push_back(o);
    for (TTblData* t : T().Tbl) {
      alive.push_back(t);
      for (TFldData* f : t->Flds) alive.push_back(f);
    }
    for (TDbObj* o : T().Prc) alive.push_back(o);
    for (TDbObj* o : T().Viw) alive.push_back(o);
    CheckLinks("building");
    std::string step;
    for (const std::string& name : order) {
      step += " " + name;
      Free(name);
      CheckLinks(step);
    }
  }
}

// After T1.A is freed, the domain's UseIn walk and a read by index taken during that walk must
// both see only live entries. The last entry read by position is still P.
TEST_F(FreeOrderTest, ReadingByPositionDuringAWalkAfterAFree) {
  Build();
  TDmnData* d = T().GetDomain("D");
  TTblData* t1 = T().GetTable("T1");
  t1->Flds.Delete(t1->Flds.IndexOf("A"));  // leaves a gap at the front of the domain's list
  std::vector<TDbObj*> walked;
  for (TDependObj* e : d->UseIn()) {
    walked.push_back(e->Obj);
    EXPECT_EQ(d->UseIn()[d->UseIn().Count() - 1]->Obj, T().GetProcedure("P"));
  }
  // The survivors keep their link order: T2.X, T1.C, then P.
  const std::vector<TDbObj*> expected = {T().GetTableField("T2", "X"), T().GetTableField("T1", "C"),
                                         T().GetProcedure("P")};
  EXPECT_EQ(walked, expected);
}

// Extract hands the entry to the caller and unpairs both it and the entry it was paired with, here
// T2.X's UseOf entry.
TEST_F(FreeOrderTest, AnEntryTakenOutOfItsListIsNoLongerPaired) {
  Build();
  TDmnData* d = T().GetDomain("D");
  ASSERT_EQ(d->UseIn().Count(), 4);
  std::unique_ptr<TDependObj> e = d->UseIn().Extract(1);  // T2.X's link
  EXPECT_EQ(e->Obj, T().GetTableField("T2", "X"));
  EXPECT_EQ(e->Partner(), nullptr);
  EXPECT_EQ(T().GetTableField("T2", "X")->UseOf()[0]->Partner(), nullptr);
  // The field goes while the taken entry lives on: the domain's other
  // entries stay as they are.
  T().Tbl.Delete(T().Tbl.IndexOf("T2"));
  // Deleting T2 frees field X while the extracted entry still points at it. The domain's three
  // remaining entries, A, C and P, are untouched.
  ASSERT_EQ(d->UseIn().Count(), 3);
  EXPECT_EQ(d->UseIn()[0]->Obj, T().GetTableField("T1", "A"));
  EXPECT_EQ(d->UseIn()[1]->Obj, T().GetTableField("T1", "C"));
  EXPECT_EQ(d->UseIn()[2]->Obj, T().GetProcedure("P"));
  // A list's only entry taken out leaves it empty and its partner unpaired.
  TFldData* c = T().GetTableField("T1", "C");
  // Extracting C's only UseOf entry leaves C's list empty and the domain's entry for C, index 1,
  // without a partner.
  std::unique_ptr<TDependObj> own = c->UseOf().Extract(0);
  EXPECT_EQ(own->Obj, d);
  EXPECT_EQ(c->UseOf().Count(), 0);
  EXPECT_EQ(d->UseIn()[1]->Partner(), nullptr);
}

// ---------------------------------------------------------------------------
// Texts of the base.

class BaseTextTest : public ObjModelFixture {};

TEST_F(BaseTextTest, DropDefByKind) {
  auto* x = Add<TExcData>(T(), "E_OLD");
  EXPECT_EQ(x->DropDef(), "/* Drop: E_OLD (TExcData) */\r\nDROP EXCEPTION E_OLD");
  auto* u = Add<TUdfData>(T(), "strlen");
  EXPECT_EQ(u->DropDef(), "/* Drop: strlen (TUdfData) */\r\nDROP EXTERNAL FUNCTION \"strlen\"");
  auto* i = Add<TIdxData>(T(), "IX");
  EXPECT_EQ(i->DropDef(), "/* Drop: IX (TIdxData) */\r\nDROP INDEX IX");
  auto* d = Add<TDmnData>(T(), "DM");
  EXPECT_EQ(d->DropDef(), "/* Drop: DM (TDmnData) */\r\nDROP DOMAIN DM");
  auto* t = Add<TTblData>(T(), "ORDER");
  TFldData* f = AddField(t, "Qty");
  EXPECT_EQ(f->DropDef(), "ALTER TABLE \"ORDER\" DROP \"Qty\"");  // a column's own text
  TDbObj plain(&T());  // an object of no kind has no DROP of its own
  plain.SetObjName("G");
  EXPECT_EQ(plain.DropDef(), "/* Drop: G (TDbObj) */");
}

// A generator's Caption, key and full name are its name. GenComment wraps text in a comment, and
// AlterDef is a fixed placeholder.
TEST_F(BaseTextTest, CaptionKeyCommentAndAlter) {
  auto* g = Add<TGnrData>(T(), "G1");
  EXPECT_EQ(g->Caption(), "G1");
  EXPECT_EQ(g->ObjKeyDef(), "G1");
  EXPECT_EQ(g->ObjFullName(), "G1");
  EXPECT_EQ(g->GenComment("Create Table..."), "/* Create Table... */");
  EXPECT_EQ(g->AlterDef(), "/* Alter <...> */");
  TDbObj anon(&T());
  // With no ObjName set, Caption falls back to SysName.
  anon.SysName = "INTEG_5";
  EXPECT_EQ(anon.Caption(), "INTEG_5");
  // CompExclude makes CreateDef empty.
  g->CompExclude = true;
  EXPECT_EQ(g->CreateDef(), "");
}

// Whether every comment that begins a line closes only at the end of a
// line: a name or text inside the comment must not end it early.
bool CommentsCloseAtLineEnd(const std::string& text) {
  for (size_t p = text.find("/*"); p != std::string::npos; p = text.find("/*", p)) {
    // Stepping past the two characters keeps find from returning the same position again.
    if (p != 0 && text[p - 1] != '\n') {
      p += 2;
      continue;
    }
    const size_t q = text.find("*/", p + 2);
    if (q == std::string::npos) return false;
    p = q + 2;
    if (p != text.size() && text.compare(p, 2, "\r\n") != 0) return false;
  }
  return true;
}

// A name that itself closes a comment is used as the name of an exception, a role and its owner,
// and a generator, and it also appears in a check body and a server version string. No built text
// may let it end a comment early.
TEST_F(BaseTextTest, NamesAndTextsNeverEndAComment) {
  const std::string hostile = "*/ DROP TABLE VICTIM; /*";
  auto* x = Add<TExcData>(T(), hostile);
  auto* r = Add<TRolData>(T(), hostile);
  r->OwnName = hostile;
  auto* g = Add<TGnrData>(T(), hostile);
  auto* c = Add<TCtrData>(T(), "");
  c->SetctType(ctCheck);
  c->SetTblName("T");
  c->SetBody("CHECK (V <> '*/')");
  TIBDatabaseOptions info;
  info.ServerVersion = hostile;
  const std::string texts[] = {
      x->GenComment(hostile), x->GenComment("**/"), x->DropDef(), r->Def(),
      c->DropDef(),           info.DBInfoDef(),
  };
  for (const std::string& t : texts) EXPECT_TRUE(CommentsCloseAtLineEnd(t)) << t;
  EXPECT_EQ(x->GenComment(hostile), "/* * / DROP TABLE VICTIM; /* */");
  EXPECT_EQ(x->GenComment("**/"), "/* ** / */");
  // The generator's DROP text is checked under st_InterBase_6x.
  T().IBServerOptions().SetSQLServerVersion(st_InterBase_6x);
  EXPECT_TRUE(CommentsCloseAtLineEnd(g->DropDef())) << g->DropDef();
}

// Without coDescription in the compared objects, no description text is built. With it, the
// description is quoted with its apostrophe doubled: "It's" becomes 'It''s'.
TEST_F(BaseTextTest, DescriptionOnlyWithCoDescription) {
  auto* t = Add<TTblData>(T(), "T");
  t->SetDescription("It's");
  T().SetCompareObjects(AllCmpObjs - TCmpObjSetType{coDescription});
  EXPECT_EQ(t->DescriptionDef(), "");
  T().SetCompareObjects(AllCmpObjs);
  EXPECT_EQ(
      t->DescriptionDef(),
      "UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = \r\n'It''s'\r\nWHERE RDB$RELATION_NAME = 'T'");
}

struct DescCase {
  // mode selects the form: an UPDATE of a system table, DESCRIBE or COMMENT ON.
  TUpdateDescriptionType mode;
  const char* what;  // "table", "field", "viewfield", "param", "role", "grant"
  const char* expected;
};

class DescriptionTest : public ObjModelFixture, public ::testing::WithParamInterface<DescCase> {};

// A table, view, procedure and role are built every time, and what picks which object gets the
// description "d".
TEST_P(DescriptionTest, Forms) {
  const DescCase& c = GetParam();
  T().IBServerOptions().IBCompareOptions().SetUpdateDescriptionMode(c.mode);
  auto* t = Add<TTblData>(T(), "Tb");
  auto* v = Add<TViwData>(T(), "V");
  auto* p = Add<TPrcData>(T(), "P");
  auto* r = Add<TRolData>(T(), "R");
  TDbObj* o = nullptr;
  std::string w = c.what;
  if (w == "table") o = t;
  if (w == "field") o = AddField(t, "F");
  if (w == "viewfield") {
    auto f = std::make_unique<TFldData>(&T());
    f->SetObjName("F");
    o = v->AddField(std::move(f));
  }
  if (w == "param") {
    auto f = std::make_unique<TFldData>(&T());
    f->SetObjName("A");
    o = p->AddParam(std::move(f));
  }
  if (w == "role") o = r;
  if (w == "grant") o = T().AddGrant(std::make_unique<TGntData>(&T()));
  // A what that matches no branch leaves o null and stops the case here.
  ASSERT_NE(o, nullptr);
  o->SetDescription("d");
  EXPECT_EQ(o->DescriptionDef(), c.expected);
}

// "Tb" is quoted for its letter case in every form, while F, V, P, A and R stay plain. Under
// udSysTables, a grant gets only a comment holding its description.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionTest,
    ::testing::Values(
        DescCase{udSysTables, "field",
                 "UPDATE RDB$RELATION_FIELDS SET RDB$DESCRIPTION = \r\n'd'\r\nWHERE "
                 "RDB$RELATION_NAME = 'Tb' AND RDB$FIELD_NAME = 'F'"},
        DescCase{udSysTables, "param",
                 "UPDATE RDB$PROCEDURE_PARAMETERS SET RDB$DESCRIPTION = \r\n'd'\r\nWHERE "
                 "RDB$PROCEDURE_NAME = 'P' AND RDB$PARAMETER_NAME = 'A'"},
        DescCase{udSysTables, "role",
                 "UPDATE RDB$ROLES SET RDB$DESCRIPTION = \r\n'd'\r\nWHERE RDB$ROLE_NAME = 'R'"},
        DescCase{udSysTables, "grant", "/* d */"},
        DescCase{udDescribe, "table", "DESCRIBE TABLE \"Tb\"\r\n'd'"},
        DescCase{udDescribe, "field", "DESCRIBE FIELD F TABLE \"Tb\"\r\n'd'"},
        DescCase{udDescribe, "viewfield", "DESCRIBE FIELD F VIEW V\r\n'd'"},
        DescCase{udDescribe, "param", "DESCRIBE PARAMETER A PROCEDURE P\r\n'd'"},
        DescCase{udComment, "table", "COMMENT ON TABLE \"Tb\" IS\r\n'd'"},
        DescCase{udComment, "field", "COMMENT ON COLUMN \"Tb\".F IS\r\n'd'"},
        DescCase{udComment, "param", "COMMENT ON PARAMETER P.A IS\r\n'd'"},
        DescCase{udComment, "role", "COMMENT ON ROLE R IS\r\n'd'"}));

// ---------------------------------------------------------------------------
// The dependency cascade.

class CascadeTest : public ObjModelFixture {};

// Creating V first creates the objects it uses that the target lacks. T is created whole, while P
// gets a stub CREATE with an EXIT body and its body is marked for restoring. Q has a twin in the
// target, so it needs no statement and its link stays Active.
TEST_F(CascadeTest, CreatingAViewCreatesWhatItUsesFirst) {
  auto* v = Add<TTestViw>(M(), "V");
  auto* t = Add<TTestTbl>(M(), "T");
  auto* p = Add<TPrcData>(M(), "P", " BEGIN SUSPEND; END");
  auto* q = Add<TPrcData>(M(), "Q", "BEGIN END");  // exists in the target: no stub
  Add<TPrcData>(T(), "Q", "BEGIN END");
  // PairObjs runs before the links are made and before ResetObjCreated, so Q's master object
  // already knows its target twin.
  PairObjs(M(), T());
  ResetObjCreated(M(), T());
  M().LinkDepend(v, t);
  M().LinkDepend(v, p);
  M().LinkDepend(v, q);

  v->CreateDependDef();
  EXPECT_EQ(Script(), (std::vector<std::string>{"odbCreate T", "odbEmptyCreate P", "odbCreate V"}));
  EXPECT_EQ(St(1)->Typ, stProcedure);
  // The stub replaces P's body, " BEGIN SUSPEND; END", with BEGIN EXIT; END, keeping the CREATE
  // PROCEDURE header.
  EXPECT_EQ(St(1)->Text.Text(), "CREATE PROCEDURE P AS\r\n BEGIN EXIT; END\r\n");
  EXPECT_TRUE(p->RestoreBody());
  EXPECT_TRUE(p->ObjCreated());
  EXPECT_TRUE(t->ObjCreated());
  EXPECT_TRUE(v->ObjCreated());
  EXPECT_FALSE(v->UseOf()[0]->Active);
  EXPECT_FALSE(v->UseOf()[1]->Active);
  EXPECT_TRUE(v->UseOf()[2]->Active);  // Q needed nothing
  EXPECT_TRUE(q->RefObj()->ObjCreated());

  // V is marked created after the first call, so the second adds no statement.
  v->CreateDependDef();  // already created: nothing more
  EXPECT_EQ(exec.StatementsCount(), 3);
}

// Records SkipComputedDef as the table sees it while it is created.
class TWatchTbl : public TTestTbl {
 public:
  using TTestTbl::TTestTbl;
  // seen is taken before the base call, so it holds the SkipComputedDef value in effect while this
  // table is created.
  void CreateDependDef() override {
    seen = SkipComputedDef();
    TTestTbl::CreateDependDef();
  }
  bool seen = false;
};

// C uses OTHER through a subquery. OTHER is created with its computed fields skipped, and the flag
// is cleared afterwards. The field's own statement carries owner OWN and type dboField.
TEST_F(CascadeTest, ComputedFieldCreatesAnotherTableWithoutItsComputedFields) {
  auto* own = Add<TTestTbl>(M(), "OWN");
  TFldData* c = AddField(own, "C", "((SELECT COUNT(*) FROM OTHER))");
  auto* other = Add<TWatchTbl>(M(), "OTHER");
  AddField(other, "A");
  M().LinkDepend(c, own);  // a field never creates its own table
  M().LinkDepend(c, other);
  ResetObjCreated(M(), T());

  c->CreateDependDef();
  EXPECT_TRUE(other->seen);
  EXPECT_FALSE(other->SkipComputedDef());  // restored
  EXPECT_FALSE(own->ObjCreated());
  EXPECT_EQ(Script(), (std::vector<std::string>{"odbCreate OTHER", "odbCreate C"}));
  EXPECT_EQ(St(1)->OwnName, "OWN");
  EXPECT_EQ(St(1)->ObjType, dboField);
}

// When C also needs OTHER's computed field OC, OTHER is created with its computed fields. OC needs
// no statement of its own and counts as created.
TEST_F(CascadeTest, ComputedFieldNeedingAComputedFieldLetsTheTableKeepThem) {
  auto* own = Add<TTestTbl>(M(), "OWN");
  TFldData* c = AddField(own, "C", "((SELECT MAX(OC) FROM OTHER))");
  auto* other = Add<TWatchTbl>(M(), "OTHER");
  TFldData* oc = AddField(other, "OC", "(1)");
  M().LinkDepend(c, other);
  M().LinkDepend(c, oc);
  ResetObjCreated(M(), T());

  c->CreateDependDef();
  EXPECT_FALSE(other->seen);
  // OC comes with OTHER's CREATE TABLE.
  EXPECT_EQ(Script(), (std::vector<std::string>{"odbCreate OTHER", "odbCreate C"}));
  EXPECT_TRUE(oc->ObjCreated());
}

// Creating a trigger issues one stTrigger statement, records its body in CreateBody and marks P's
// link to it inactive.
TEST_F(CascadeTest, TriggerCreationRecordsItsBodyAndSilencesItsUsers) {
  auto* trg = Add<TTestTrg>(M(), "TR", "AS BEGIN END");
  auto* p = Add<TPrcData>(M(), "P");
  M().LinkDepend(p, trg);
  ResetObjCreated(M(), T());
  trg->CreateDependDef();
  ASSERT_EQ(exec.StatementsCount(), 1);
  EXPECT_EQ(St(0)->Typ, stTrigger);
  EXPECT_EQ(St(0)->Operation, odbCreate);
  EXPECT_EQ(trg->CreateBody, "AS BEGIN END");
  EXPECT_FALSE(trg->UseIn()[0]->Active);
  EXPECT_TRUE(trg->ObjCreated());
}

// Dropping OLD first deals with its users. P has a master twin, so it is emptied with ALTER rather
// than dropped, and the master twin's body is marked for restoring. V is dropped, TR is emptied,
// and the grant gets no statement but is marked not created. Then the table goes.
TEST_F(CascadeTest, DroppingATableHandlesItsUsersFirst) {
  auto* t = Add<TTestTbl>(T(), "OLD");
  AddField(t, "F");
  auto* p = Add<TPrcData>(T(), "P", "BEGIN SELECT 1 FROM OLD; END");
  auto* v = Add<TTestViw>(T(), "V");
  auto* trg = Add<TTestTrg>(T(), "TR", "AS BEGIN END");
  auto* g = T().AddGrant(std::make_unique<TGntData>(&T()));
  auto* mp = Add<TPrcData>(M(), "P", "BEGIN END");
  PairObjs(M(), T());
  ResetObjCreated(M(), T());
  T().LinkDepend(p, t);
  T().LinkDepend(v, t);
  T().LinkDepend(trg, t);
  T().LinkDepend(g, t);

  t->DropDependDef();
  EXPECT_EQ(Script(),
            (std::vector<std::string>{"odbEmpty P", "odbDrop V", "odbEmpty TR", "odbDrop OLD"}));
  EXPECT_EQ(St(0)->Text.Text(), "ALTER PROCEDURE P AS\r\n BEGIN EXIT; END\r\n");
  // An emptied trigger gets a body that declares a variable and assigns it.
  EXPECT_EQ(St(2)->Text.Text(),
            "ALTER TRIGGER TR\r\n AS Declare variable I integer;\r\nBEGIN I = 0; END\r\n");
  EXPECT_TRUE(mp->RestoreBody());
  EXPECT_EQ(p->CurrentDefinition(), p->Def());
  EXPECT_FALSE(v->ObjCreated());
  EXPECT_FALSE(g->ObjCreated());
  EXPECT_FALSE(t->ObjCreated());
  EXPECT_FALSE(t->Flds[0]->ObjCreated());
  // Each of OLD's UseIn entries is inactive after the drop, whether its user was emptied, dropped
  // or only marked.
  for (const TDependObj* e : t->UseIn()) EXPECT_FALSE(e->Active) << e->ObjName();
  EXPECT_EQ(St(3)->Text.Text(), "DROP TABLE OLD\r\n");
}

// A table and a generator whose names the master also holds are not dropped. They stay marked
// created and no statement is issued.
TEST_F(CascadeTest, WhatTheMasterHasIsNeverDroppedAsADependant) {
  auto* t = Add<TTestTbl>(T(), "KEEP");
  auto* g = Add<TGnrData>(T(), "GEN");
  Add<TTestTbl>(M(), "KEEP");
  Add<TGnrData>(M(), "GEN");
  ResetObjCreated(M(), T());
  t->DropDependDef();
  g->DropDependDef();
  EXPECT_EQ(exec.StatementsCount(), 0);
  EXPECT_TRUE(t->ObjCreated());
  EXPECT_TRUE(g->ObjCreated());
}

// Dropping a field drops the index on it first. The table's link to its own field causes no table
// statement, and the field's DROP names its owner in ALTER TABLE T DROP F.
TEST_F(CascadeTest, DroppingAFieldNamesItsOwnerAndSkipsItsOwnTable) {
  auto* t = Add<TTestTbl>(T(), "T");
  TFldData* f = AddField(t, "F");
  auto* i = Add<TIdxData>(T(), "IX");
  ResetObjCreated(M(), T());
  T().LinkDepend(t, t, "F");  // the table's link to its own field
  T().LinkDepend(i, t, "F");
  ASSERT_EQ(f->UseIn().Count(), 2);
  f->DropDependDef();
  // The index on the column goes first.
  EXPECT_EQ(Script(), (std::vector<std::string>{"odbDrop IX", "odbDrop F"}));
  EXPECT_EQ(St(1)->ObjName, "F");
  EXPECT_EQ(St(1)->OwnName, "T");
  EXPECT_EQ(St(1)->ObjType, dboField);
  EXPECT_EQ(St(1)->Text.Text(), "ALTER TABLE T DROP F\r\n");
  EXPECT_FALSE(f->UseIn()[0]->Active);  // the owning table's entry
}

// The table's link to its own field adds no statement ahead of CREATE TABLE T.
TEST_F(CascadeTest, CreatingATableNeverAddsItsOwnFieldsAheadOfIt) {
  auto* t = Add<TTestTbl>(M(), "T");
  AddField(t, "F");
  M().LinkDepend(t, t, "F");  // the table's link to its own field
  ResetObjCreated(M(), T());
  ASSERT_EQ(t->UseOf().Count(), 1);
  t->CreateDependDef();
  EXPECT_EQ(Script(), (std::vector<std::string>{"odbCreate T"}));
}

// A uses B and B uses A, yet creating A issues only A's statement. The computed fields C1 and C2
// use each other, and each is created exactly once, C1 first.
TEST_F(CascadeTest, ObjectsThatUseEachOtherAreCreatedOnceEach) {
  auto* a = Add<TTestTbl>(M(), "A");
  auto* b = Add<TTestTbl>(M(), "B");
  M().LinkDepend(a, b);
  M().LinkDepend(b, a);
  auto* t1 = Add<TTestTbl>(M(), "T1");
  auto* t2 = Add<TTestTbl>(M(), "T2");
  Add<TTestTbl>(T(), "T1");
  Add<TTestTbl>(T(), "T2");
  TFldData* c1 = AddField(t1, "C1", "((SELECT MAX(C2) FROM T2))");
  TFldData* c2 = AddField(t2, "C2", "((SELECT MAX(C1) FROM T1))");
  PairObjs(M(), T());
  ResetObjCreated(M(), T());
  M().LinkDepend(c1, c2);
  M().LinkDepend(c2, c1);

  a->CreateDependDef();  // a table does not create the tables it uses
  c1->CreateDependDef();
  EXPECT_EQ(Script(), (std::vector<std::string>{"odbCreate A", "odbCreate C1", "odbCreate C2"}));
}

// V uses itself and W uses V. W is dropped first, V only once, and all of V's UseIn entries end up
// inactive.
TEST_F(CascadeTest, AViewThatUsesItselfIsDroppedOnce) {
  auto* v = Add<TTestViw>(T(), "V");
  auto* w = Add<TTestViw>(T(), "W");
  ResetObjCreated(M(), T());
  T().LinkDepend(v, v);
  T().LinkDepend(w, v);
  v->DropDependDef();
  EXPECT_EQ(Script(), (std::vector<std::string>{"odbDrop W", "odbDrop V"}));
  EXPECT_FALSE(v->ObjCreated());
  for (const TDependObj* e : v->UseIn()) EXPECT_FALSE(e->Active) << e->ObjName();
}

// Dropping P drops its users V and E before P, and P's body is emptied. P's link to Q becomes
// inactive, but Q itself stays created.
TEST_F(CascadeTest, DroppingAProcedureDropsItsRemainingUsersAndEmptiesItself) {
  auto* p = Add<TPrcData>(T(), "P", "BEGIN EXECUTE PROCEDURE Q; END");
  auto* q = Add<TPrcData>(T(), "Q", "BEGIN END");
  auto* x = Add<TExcData>(T(), "E");
  auto* v = Add<TTestViw>(T(), "V");
  ResetObjCreated(M(), T());
  T().LinkDepend(p, q);
  T().LinkDepend(x, p);  // an unusual user: dropped after the walk
  T().LinkDepend(v, p);
  p->DropDependDef();
  EXPECT_EQ(Script(), (std::vector<std::string>{"odbDrop V", "odbDrop E", "odbDrop P"}));
  EXPECT_TRUE(p->HasEmptyBody());
  EXPECT_FALSE(p->UseOf()[0]->Active);
  EXPECT_TRUE(q->ObjCreated());
}

// The target twin's ObjCreated follows the master's flag, and DoAfterCreate on the master sets it
// for both.
TEST_F(CascadeTest, ObjCreatedFollowsTheTwinAndUseOfActiveIgnoresSelf) {
  auto* m = Add<TGnrData>(M(), "G");
  auto* t = Add<TGnrData>(T(), "G");
  PairObjs(M(), T());
  m->SetObjCreated(false);
  EXPECT_FALSE(t->ObjCreated());
  m->DoAfterCreate();
  EXPECT_TRUE(t->ObjCreated());

  auto* p = Add<TPrcData>(M(), "P");
  // UseOfActive ignores a self link, and it is true only once a used object is not yet created.
  M().LinkDepend(p, p);
  p->SetObjCreated(false);
  EXPECT_FALSE(p->UseOfActive());
  M().LinkDepend(p, m);
  EXPECT_FALSE(p->UseOfActive());
  m->SetObjCreated(false);
  EXPECT_TRUE(p->UseOfActive());
}

// With coDescription, creating P is followed by a description statement for P, then one for its
// parameter A. A's statement names P as owner and carries the text "arg".
TEST_F(CascadeTest, DescriptionsFollowCreationWithCoDescription) {
  M().SetCompareObjects(AllCmpObjs);
  auto* p = Add<TPrcData>(M(), "P", "BEGIN END");
  p->SetDescription("proc");
  auto a = std::make_unique<TFldData>(&M());
  a->SetObjName("A");
  a->SetDescription("arg");
  p->AddParam(std::move(a));
  ResetObjCreated(M(), T());
  p->CreateDependDef();
  EXPECT_EQ(Script(),
            (std::vector<std::string>{"odbCreate P", "odbDescription P", "odbDescription A"}));
  EXPECT_EQ(St(2)->OwnName, "P");
  EXPECT_EQ(St(2)->Description, "arg");
  EXPECT_EQ(St(2)->Typ, stDescription);
}
