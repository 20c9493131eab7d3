#include "engine/compare/dbcThreeWay.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "engine/compare/dbcThreeWayUses.h"
#include "engine/extract/dbcIBDatabaseExtract.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcKinds.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Exc.h"
#include "engine/objects/dbcComp_Fld.h"
#include "engine/objects/dbcComp_FldAlter.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "platform/StrUtils.h"

namespace fbsync {

namespace {

using TwText = std::optional<std::string>;
enum { kTwBase = 0, kTwMaster = 1, kTwTarget = 2 };

// What a placed item is within its object.
enum class TwItem {
  Object,       // an object as a whole (a table on fewer than three sides too)
  TableHead,    // a table on all three sides: its own clauses, without columns
  Column,       // a column of a table on all three sides
  Description,  // the description of such a table or column
  Grant,        // one privilege of a grant (or a grant that is not split)
};

// One thing as one side has it.
struct TwSideItem {
  TDbObj* Obj = nullptr;
  std::string Text;  // its definition: what is compared
  size_t Shape = 0;  // its entry's shape among the side's Shapes
};

// One placed thing, with what each side has of it.
struct TwEntry {
  TwItem Is = TwItem::Object;
  std::string Kind, Object;
  std::string UsesName;  // the name others use it by ("T", "T.C"); empty: none
  bool Unnamed = false;  // a constraint without a name, known by table and columns
  TGrantPrivilegeSet Privileges;
  TwSideItem* Side[3] = {nullptr, nullptr, nullptr};
  TwText Text(int s) const { return Side[s] ? TwText(Side[s]->Text) : std::nullopt; }
  // The decision.
  std::optional<Placed> Where;  // none: the same on all three sides
  bool FromTarget = false;      // the target's version (or its lack) is taken
  std::string HeldBy;           // Held: the kept object that uses it
  bool HeldChange = false;      // Held: a change (not a drop) held back
  bool HeldByTrigger = false;   // Held: for a kept trigger of the column's table
  std::string NoteText;         // what is done, where the placement alone does not tell
};

void ThreeWayDecide(TwEntry& e, Prefer prefer) {
  const TwText b = e.Text(kTwBase), m = e.Text(kTwMaster), t = e.Text(kTwTarget);
  e.FromTarget = false;
  if (m == t) {
    e.Where = b == m ? std::nullopt : std::optional(Placed::BothAlike);
  } else if (b == t) {
    e.Where = !b ? Placed::VendorAdded : m ? Placed::VendorChanged : Placed::VendorDropped;
  } else if (b == m) {
    e.FromTarget = true;
    e.Where = !b ? Placed::CustomerAdded : t ? Placed::CustomerChanged : Placed::CustomerDropped;
  } else if (!b) {
    e.Where = Placed::BothAdded;
  } else {
    e.Where = Placed::Conflict;
    e.FromTarget = prefer != Prefer::Master;
  }
}

std::string ThreeWayNote(const TwEntry& e, Prefer prefer) {
  switch (*e.Where) {
    case Placed::VendorAdded:
      return "made: added in the master";
    case Placed::VendorChanged:
      return "made: changed in the master";
    case Placed::VendorDropped:
      return "dropped: dropped in the master";
    case Placed::CustomerAdded:
      return "kept: added in the target";
    case Placed::CustomerChanged:
      return "kept: changed in the target (drift)";
    case Placed::CustomerDropped:
      return "kept: dropped in the target (drift)";
    case Placed::BothAdded:
      return "added in the master and in the target: the master's made";
    case Placed::BothAlike:
      return "the same change in the master and in the target";
    case Placed::Held:
      return "held";
    case Placed::Conflict:
      break;
  }
  const std::string what = !e.Side[kTwMaster]   ? "dropped in the master, changed in the target"
                           : !e.Side[kTwTarget] ? "changed in the master, dropped in the target"
                                                : "changed in the master and in the target";
  switch (prefer) {
    case Prefer::None:
      return "conflict: " + what + "; not made, the target's kept";
    case Prefer::Master:
      return "conflict: " + what + "; the master's made (--prefer master)";
    case Prefer::Target:
      return "conflict: " + what + "; the target's kept (--prefer target)";
  }
  return what;
}

// A kind's word in placements, from the table of kinds.
const char* ThreeWayWord(TDbObject aKind) {
  const TKind* k = KindByObject(aKind);
  return k ? k->Word : kOtherKindWord;
}

// The word a constraint is placed under, from the kind its type gave it;
// empty for the kinds that are no object of their own (NOT NULL, defaults).
const char* ThreeWayConstraintWord(const TCtrData& c) {
  const TDbObject k = c.ObjType();
  return k == dboPKey || k == dboUnique || k == dboFKey || k == dboCheck ? ThreeWayWord(k) : "";
}

// A table's own clauses, what its Def writes besides its columns.
std::string ThreeWayTableHead(const TTblData& t) {
  return std::string(t.GlobalTemporary ? "GTT " : "") + std::to_string(int(t.TblOnCommit)) + " " +
         t.ExternalFile + "\n" + t.SqlSecurity + (t.Published ? "\nPUBLISHED" : "");
}

// The privileges a grant is placed by, one by one: those its statement lists
// each by its own word. A grant of ALL, of a role, of a DDL privilege or kept
// verbatim is one item.
std::vector<TGrantPrivilegeSet> ThreeWayPrivileges(const TGntData& g) {
  static const TGrantPrivilege kOwn[] = {gntDelete,     gntInsert,  gntSelect,  gntUpdate,
                                         gntReferences, gntConnect, gntExecute, gntUsage};
  const TGrantPrivilegeSet five{gntInsert, gntUpdate, gntDelete, gntSelect, gntReferences};
  if (g.GntObjType == dboRole || g.GntObjType == dboDatabase ||
      (g.GntObjType == dboUnknown && !g.Body().empty()) || g.Privilege.Contains(gntAll) ||
      g.Privilege == five)
    return {g.Privilege};
  TGrantPrivilegeSet rest = g.Privilege;
  std::vector<TGrantPrivilegeSet> r;
  for (TGrantPrivilege p : kOwn)
    if (g.Privilege.Contains(p)) {
      r.push_back(TGrantPrivilegeSet{p});
      rest.Exclude(p);
    }
  if (!rest.Empty() || r.empty()) return {g.Privilege};
  return r;
}

// The GRANT statement of some of a grant's privileges.
std::string ThreeWayGrantText(TGntData& g, TGrantPrivilegeSet privileges) {
  const TGrantPrivilegeSet all = g.Privilege;
  g.Privilege = privileges;
  std::string r = g.Def();
  g.Privilege = all;
  return r;
}

// The items of one side, in its creation order, keyed by kind and identity.
struct TwSide {
  std::vector<const std::string*> Order;  // keys of Items
  std::unordered_map<std::string, TwSideItem> Items;
  std::vector<TwEntry> Shapes;  // what each entry is (kind, object, ...)

  void Add(std::string key, TwEntry&& shape, TDbObj* obj, std::string text) {
    auto [it, added] = Items.try_emplace(std::move(key), TwSideItem{obj, std::move(text), 0});
    if (!added) return;
    it->second.Shape = Shapes.size();
    Shapes.push_back(std::move(shape));
    Order.push_back(&it->first);
  }
};

std::string ThreeWayKey(const std::string& kind, const std::string& identity) {
  return kind + '\x1f' + identity;
}

// The description lines of an object's columns, as part of its definition.
std::string ThreeWayColumnComments(TFldList& flds) {
  std::string r;
  for (TFldData* f : flds)
    if (!f->Description().empty()) r += "\nCOMMENT " + f->ObjName() + " " + f->Description();
  return r;
}

std::string ThreeWayDefinition(const TDbObj& o) {
  return o.Description().empty() ? o.Def() : o.Def() + "\nCOMMENT " + o.Description();
}

void ThreeWayReadSide(TCustomObjs& objs, const std::map<std::string, bool>& tablesOnAll,
                      TwSide& side) {
  auto named = [&side](TDbObject what, TDbObj* o, std::string text) {
    const char* kind = ThreeWayWord(what);
    TwEntry e;
    e.Kind = kind;
    e.Object = o->ObjName();
    e.UsesName = UsedName(*o);
    std::string key = ThreeWayKey(kind, e.Object);
    side.Add(std::move(key), std::move(e), o, std::move(text));
  };
  for (TDmnData* d : objs.Dmn) named(dboDomain, d, ThreeWayDefinition(*d));
  for (TExcData* x : objs.Exc) named(dboException, x, ThreeWayDefinition(*x));
  for (TGnrData* g : objs.Gnr) named(dboGenerator, g, ThreeWayDefinition(*g));
  for (TRolData* r : objs.Rol) named(dboRole, r, ThreeWayDefinition(*r));
  for (TUdfData* f : objs.Udf) named(dboFunction, f, ThreeWayDefinition(*f));
  for (TFncData* f : objs.Fnc) named(dboFunction, f, ThreeWayDefinition(*f));
  for (TTblData* t : objs.Tbl) {
    const auto onAll = tablesOnAll.find(t->ObjName());
    if (onAll != tablesOnAll.end() && !onAll->second) continue;
    if (onAll == tablesOnAll.end()) {
      named(dboTable, t, ThreeWayDefinition(*t) + ThreeWayColumnComments(t->Flds));
      continue;
    }
    TwEntry head;
    head.Is = TwItem::TableHead;
    head.Kind = ThreeWayWord(dboTable);
    head.Object = t->ObjName();
    head.UsesName = t->ObjName();
    side.Add(ThreeWayKey(ThreeWayWord(dboTable), t->ObjName()), std::move(head), t,
             ThreeWayTableHead(*t));
    if (!t->Description().empty()) {
      TwEntry d;
      d.Is = TwItem::Description;
      d.Kind = "description";
      d.Object = t->ObjName();
      std::string key = ThreeWayKey("description", d.Object);
      side.Add(std::move(key), std::move(d), t, t->Description());
    }
    for (TFldData* f : t->Flds) {
      TwEntry c;
      c.Is = TwItem::Column;
      c.Kind = ThreeWayWord(dboField);
      c.Object = t->ObjName() + "." + f->ObjName();
      c.UsesName = c.Object;
      side.Add(ThreeWayKey(ThreeWayWord(dboField), c.Object), TwEntry(c), f, f->StoredDef());
      if (f->Description().empty()) continue;
      TwEntry d;
      d.Is = TwItem::Description;
      d.Kind = "description";
      d.Object = c.Object;
      std::string key = ThreeWayKey("description", d.Object);
      side.Add(std::move(key), std::move(d), f, f->Description());
    }
  }
  for (TViwData* v : objs.Viw)
    named(dboView, v, ThreeWayDefinition(*v) + ThreeWayColumnComments(v->Flds));
  for (TPrcData* p : objs.Prc) named(dboProcedure, p, ThreeWayDefinition(*p));
  for (TPkgData* p : objs.Pkg) named(dboPackage, p, ThreeWayDefinition(*p));
  for (TIdxData* x : objs.Idx) named(dboIndex, x, ThreeWayDefinition(*x));
  for (TCtrData* c : objs.Ctr) {
    const char* word = ThreeWayConstraintWord(*c);
    if (!*word) continue;
    TwEntry e;
    e.Kind = word;
    e.UsesName = UsedName(*c);
    e.Unnamed = c->ObjName().empty();
    e.Object = e.Unnamed ? e.UsesName : c->ObjName();
    const std::string identity = e.Object + (c->Twin ? "#" + std::to_string(c->Twin) : "");
    side.Add(ThreeWayKey(word, identity), std::move(e), c, ThreeWayDefinition(*c));
  }
  for (TTrgData* t : objs.Trg) named(dboTrigger, t, ThreeWayDefinition(*t));
  for (TGntData* g : objs.Gnt) {
    if (g->CompExclude) continue;
    for (TGrantPrivilegeSet p : ThreeWayPrivileges(*g)) {
      TwEntry e;
      e.Is = TwItem::Grant;
      e.Kind = ThreeWayWord(dboGrant);
      e.Object = ThreeWayGrantText(*g, p);
      e.UsesName = UsedName(*g);
      e.Privileges = p;
      std::string key = ThreeWayKey(ThreeWayWord(dboGrant), e.Object), text = e.Object;
      side.Add(std::move(key), std::move(e), g, std::move(text));
    }
  }
}

// A copy of a target's grant, of some of its privileges, for the master.
std::unique_ptr<TGntData> ThreeWayGrantCopy(const TGntData& g, TGrantPrivilegeSet privileges,
                                            TCustomObjs* into) {
  auto r = std::make_unique<TGntData>(into);
  r->Privilege = privileges;
  r->User = g.User;
  r->GntUserType = g.GntUserType;
  r->GntObjName = g.GntObjName;
  r->GntObjType = g.GntObjType;
  r->Option = g.Option;
  r->DefaultRole = g.DefaultRole;
  r->GrantedBy = g.GrantedBy;
  r->CmpGrantType = g.CmpGrantType;
  r->SetBody(g.Body());
  for (const std::string& f : g.Flds) r->Flds.Add(f);
  return r;
}

// Makes the master as placed: what an entry keeps of the target is left out
// of the two-way comparison, or taken into the master.
void ThreeWayKeepTargets(std::vector<TwEntry>& entries, TCustomObjs& master,
                         TCustomDBComparer& comparer) {
  bool grants = false;
  for (TwEntry& e : entries) {
    if (!e.Where || !e.FromTarget) continue;
    TDbObj* m = e.Side[kTwMaster] ? e.Side[kTwMaster]->Obj : nullptr;
    TDbObj* t = e.Side[kTwTarget] ? e.Side[kTwTarget]->Obj : nullptr;
    switch (e.Is) {
      case TwItem::Object:
      case TwItem::Column:
        comparer.Hold(m);
        comparer.Keep(t);
        break;
      case TwItem::TableHead:
        if (auto* mt = dynamic_cast<TTblData*>(m))
          if (auto* tt = dynamic_cast<TTblData*>(t)) {
            mt->ExternalFile = tt->ExternalFile;
            mt->GlobalTemporary = tt->GlobalTemporary;
            mt->TblOnCommit = tt->TblOnCommit;
            mt->SqlSecurity = tt->SqlSecurity;
            mt->Published = tt->Published;
          }
        break;
      case TwItem::Description: {
        // The description's object in the master, found from the target's
        // (the master may not describe it).
        TDbObj* owner = m;
        if (!owner && t) {
          if (auto* f = dynamic_cast<TFldData*>(t))
            owner = master.GetTableField(f->OwnName, f->ObjName());
          else
            owner = master.GetTable(t->ObjName());
        }
        if (owner) owner->SetDescription(t ? t->Description() : std::string());
        break;
      }
      case TwItem::Grant:
        grants = true;
        if (auto* mg = dynamic_cast<TGntData*>(m); mg && !t) {
          mg->Privilege = mg->Privilege - e.Privileges;
          if (mg->Privilege.Empty()) comparer.Hold(mg);
        } else if (auto* tg = dynamic_cast<TGntData*>(t); tg && !m) {
          master.AddGrant(ThreeWayGrantCopy(*tg, e.Privileges, &master));
        }
        break;
    }
  }
  if (grants) master.SortGrants();
}

// Where the catalogue check renders what an entry places (dbcCatalogue.cpp
// names its keys).
std::vector<CataloguePattern> ThreeWayCatalogueKeys(const TwEntry& e) {
  const TDbObj* o = nullptr;
  for (int s : {kTwTarget, kTwMaster, kTwBase})
    if (!o && e.Side[s]) o = e.Side[s]->Obj;
  std::vector<CataloguePattern> r;
  if (!o) return r;
  auto exact = [&r](std::string key, std::string attribute = {}) {
    r.push_back(CataloguePattern{std::move(key), {}, true, std::move(attribute)});
  };
  auto within = [&r](std::string prefix, std::string suffix = {}) {
    r.push_back(CataloguePattern{std::move(prefix), std::move(suffix), false, {}});
  };
  // An object and its parts ("TABLE T" and "TABLE T, column C").
  auto whole = [&](const std::string& word, const std::string& name) {
    exact(word + " " + name);
    within(word + " " + name + ", ");
  };
  switch (e.Is) {
    case TwItem::TableHead:
      exact("TABLE " + e.Object);
      return r;
    case TwItem::Column: {
      const auto* f = dynamic_cast<const TFldData*>(o);
      if (f) {
        exact("TABLE " + f->OwnName + ", column " + f->ObjName());
        exact("NOT NULL INTEG_n ON " + f->OwnName + ": " + f->ObjName());
      }
      return r;
    }
    case TwItem::Description: {
      if (const auto* f = dynamic_cast<const TFldData*>(o))
        exact("TABLE " + f->OwnName + ", column " + f->ObjName(), "description");
      else
        exact("TABLE " + o->ObjName(), "description");
      return r;
    }
    case TwItem::Grant: {
      const auto* g = dynamic_cast<const TGntData*>(o);
      if (!g) return r;
      if (g->GntObjType == dboRole) {
        exact("GRANT ROLE " + g->GntObjName + " TO " + g->User);
        exact("GRANT ROLE " + g->GntObjName + " TO " + g->User + " DEFAULT");
        return r;
      }
      static const std::pair<TGrantPrivilege, const char*> kLetters[] = {
          {gntSelect, "S"},     {gntInsert, "I"},  {gntUpdate, "U"}, {gntDelete, "D"},
          {gntReferences, "R"}, {gntExecute, "X"}, {gntUsage, "G"}};
      const bool all = e.Privileges.Contains(gntAll);
      for (const auto& [p, letter] : kLetters) {
        if (!all && !e.Privileges.Contains(p)) continue;
        const std::string on = std::string("GRANT ") + letter + " ON " + g->GntObjName;
        const std::string to = " TO " + g->User + " (type ";
        if (g->Flds.Count() == 0)
          within(on + to);
        else
          for (const std::string& f : g->Flds) within(on + "(" + f + ")" + to);
      }
      return r;
    }
    case TwItem::Object:
      break;
  }
  const std::string& name = o->ObjName();
  if (dynamic_cast<const TTblData*>(o)) {
    whole("TABLE", name);
    within("NOT NULL INTEG_n ON " + name + ": ");
  } else if (dynamic_cast<const TViwData*>(o)) {
    whole("VIEW", name);
  } else if (dynamic_cast<const TPkgData*>(o)) {
    exact("PACKAGE " + name);
    within("PROCEDURE " + name + ".");
    within("FUNCTION " + name + ".");
  } else if (dynamic_cast<const TPrcData*>(o) && o->ObjType() == dboProcedure) {
    whole("PROCEDURE", name);
  } else if (dynamic_cast<const TFncData*>(o) || dynamic_cast<const TUdfData*>(o) ||
             o->ObjType() == dboFunction) {
    whole("FUNCTION", name);
  } else if (dynamic_cast<const TTrgData*>(o)) {
    exact("TRIGGER " + name);
  } else if (dynamic_cast<const TIdxData*>(o)) {
    exact("INDEX " + name);
  } else if (dynamic_cast<const TDmnData*>(o)) {
    exact("DOMAIN " + name);
  } else if (dynamic_cast<const TExcData*>(o)) {
    exact("EXCEPTION " + name);
  } else if (dynamic_cast<const TGnrData*>(o)) {
    exact("SEQUENCE " + name);
  } else if (dynamic_cast<const TRolData*>(o)) {
    exact("ROLE " + name);
  } else if (const auto* c = dynamic_cast<const TCtrData*>(o)) {
    // A key's index is the constraint's name (or its USING index), or a
    // system name for one without a name; a check's triggers are
    // system-named, known by their table and source.
    std::string columns;
    for (const TFldData* f : c->Flds) columns += (columns.empty() ? "" : ",") + f->ObjName();
    const std::string on = c->TblName() + "(" + columns + ")";
    const char* type = c->ctType() == ctPKey     ? "PRIMARY KEY"
                       : c->ctType() == ctUnique ? "UNIQUE"
                       : c->ctType() == ctFKey   ? "FOREIGN KEY"
                                                 : "CHECK";
    if (!name.empty()) {
      exact("CONSTRAINT " + name);
    } else if (c->ctType() == ctCheck) {
      exact(std::string(type) + " INTEG_n ON " + c->TblName() + ": " + c->Source);
    } else {
      exact(std::string(type) + " INTEG_n ON " + c->TblName() + ": " + on);
    }
    if (c->ctType() == ctCheck) {
      exact("TRIGGER CHECK_n ON " + c->TblName() + ": " + c->Source);
    } else if (!c->UsingIndex.empty()) {
      exact("INDEX " + c->UsingIndex);
    } else if (!name.empty()) {
      exact("INDEX " + name);
    } else {
      within("INDEX RDB$", " ON " + on);
    }
  }
  return r;
}

}  // namespace

const char* PlacedName(Placed p) {
  switch (p) {
    case Placed::VendorAdded:
      return "master-added";
    case Placed::VendorChanged:
      return "master-changed";
    case Placed::VendorDropped:
      return "master-dropped";
    case Placed::CustomerAdded:
      return "target-added";
    case Placed::CustomerChanged:
      return "target-changed";
    case Placed::CustomerDropped:
      return "target-dropped";
    case Placed::BothAdded:
      return "both-added";
    case Placed::BothAlike:
      return "both-alike";
    case Placed::Conflict:
      return "conflict";
    case Placed::Held:
      return "held";
  }
  return "";
}

std::string PlacementObject(const Placement& p) {
  if (p.Kind == ThreeWayWord(dboGrant)) return p.Object;
  return upz::UpperCase(p.Kind) + " " + p.Object;
}

bool LeavesDifference(const Placement& p, Prefer prefer) {
  return p.Where == Placed::Held || (p.Where == Placed::Conflict && prefer == Prefer::None);
}

std::vector<Placement> PlaceThreeWay(TCustomObjs& aBase, TCustomObjs& aMaster, TCustomObjs& aTarget,
                                     Prefer aPrefer, TCustomDBComparer& aComparer) {
  // A table on all three sides is placed column by column.
  // One the same on all three sides has nothing to place: it is left out
  // (tablesOnAll maps it to false).
  std::map<std::string, bool> tablesOnAll;
  for (TTblData* t : aMaster.Tbl) {
    TTblData* b = aBase.GetTable(t->ObjName());
    TTblData* x = b ? aTarget.GetTable(t->ObjName()) : nullptr;
    if (!x) continue;
    const std::string text =
        ThreeWayDefinition(*t) + ThreeWayColumnComments(t->Flds) + "\n" + ThreeWayTableHead(*t);
    tablesOnAll[t->ObjName()] = text != ThreeWayDefinition(*b) + ThreeWayColumnComments(b->Flds) +
                                            "\n" + ThreeWayTableHead(*b) ||
                                text != ThreeWayDefinition(*x) + ThreeWayColumnComments(x->Flds) +
                                            "\n" + ThreeWayTableHead(*x);
  }
  TwSide sides[3];
  ThreeWayReadSide(aBase, tablesOnAll, sides[kTwBase]);
  ThreeWayReadSide(aMaster, tablesOnAll, sides[kTwMaster]);
  ThreeWayReadSide(aTarget, tablesOnAll, sides[kTwTarget]);

  // The entries in MASTER's order, then the target's own, then BASE's.
  std::vector<TwEntry> entries;
  entries.reserve(sides[kTwMaster].Order.size() + sides[kTwTarget].Order.size() / 8);
  for (int s : {kTwMaster, kTwTarget, kTwBase})
    for (const std::string* key : sides[s].Order) {
      // Placed already from a side before.
      bool earlier = false;
      for (int k : {kTwMaster, kTwTarget}) {
        if (k == s) break;
        earlier = earlier || sides[k].Items.count(*key);
      }
      if (earlier) continue;
      TwSideItem& own = sides[s].Items.find(*key)->second;
      TwEntry e = std::move(sides[s].Shapes[own.Shape]);
      e.Side[s] = &own;
      for (int k = 0; k < 3; ++k) {
        if (k == s) continue;
        auto it = sides[k].Items.find(*key);
        if (it != sides[k].Items.end()) e.Side[k] = &it->second;
      }
      ThreeWayDecide(e, aPrefer);
      entries.push_back(std::move(e));
    }

  // An object the master adds under a name that a kept object of the target
  // of another kind holds (a new vendor table named like the customer's
  // view): a conflict. Without --prefer master the target's stays and the
  // master's is not made; with it the target's goes.
  auto named = [](const TwEntry& e) {
    return !e.UsesName.empty() && !e.Unnamed && e.Is != TwItem::Column && e.Is != TwItem::Grant &&
           e.Is != TwItem::Description;
  };
  std::map<std::string, TwEntry*> keptByName;
  for (TwEntry& e : entries)
    if (named(e) && e.FromTarget && e.Side[kTwTarget]) keptByName.emplace(e.UsesName, &e);
  for (TwEntry& e : entries) {
    if (!named(e) || e.FromTarget || !e.Side[kTwMaster] || e.Side[kTwTarget]) continue;
    auto it = keptByName.find(e.UsesName);
    if (it == keptByName.end() || it->second->Kind == e.Kind) continue;
    TwEntry& kept = *it->second;
    const std::string other = upz::UpperCase(kept.Kind) + " " + kept.Object;
    const std::string mine = upz::UpperCase(e.Kind) + " " + e.Object;
    e.Where = Placed::Conflict;
    if (aPrefer == Prefer::Master) {
      e.FromTarget = false;
      e.NoteText = "conflict: added in the master, the target's " + other +
                   " has its name; the master's made (--prefer master)";
      kept.Where = Placed::Conflict;
      kept.FromTarget = false;
      kept.NoteText =
          "conflict: the master's " + mine + " takes its name; dropped (--prefer master)";
    } else {
      e.FromTarget = true;
      e.NoteText = "conflict: added in the master, the target's " + other +
                   " has its name; not made, the target's kept" +
                   (aPrefer == Prefer::Target ? " (--prefer target)" : "");
    }
  }

  // A vendor drop (or a conflict resolved for the master) that takes away
  // what a kept object of the target uses is held back, as the target has
  // it; what that held object uses in turn too.
  // So is a vendor change of a column that rebuilds it: the rebuild takes
  // down what uses the column (dbcComp_FldRebuild.h), and a kept user is
  // not made again from the master; and it switches the table's triggers
  // off while it copies the values, a kept trigger of the table too.
  std::unordered_map<const TwEntry*, std::set<std::string>> usesOf;  // a kept entry's uses
  std::set<const TwEntry*> rebuilt;
  bool drops = false;
  std::optional<TPassContext> context;  // made for the first changed column
  for (const TwEntry& e : entries) {
    if (e.FromTarget || !e.Side[kTwTarget]) continue;
    if (!e.Side[kTwMaster]) {
      drops = true;
    } else if (e.Is == TwItem::Column && e.Where) {
      auto* mf = dynamic_cast<TFldData*>(e.Side[kTwMaster]->Obj);
      auto* tf = dynamic_cast<TFldData*>(e.Side[kTwTarget]->Obj);
      if (!mf || !tf || mf->Computed() || tf->Computed()) continue;
      if (!context) context.emplace(aComparer.PassContext());
      if (NeedsFieldRebuild(*context, mf, tf)) rebuilt.insert(&e);
    }
  }
  for (bool changed = drops || !rebuilt.empty(); changed;) {
    changed = false;
    std::map<std::string, const TwEntry*> keptUsers;     // used name -> a kept user
    std::map<std::string, const TwEntry*> keptTriggers;  // table -> a kept trigger on it
    for (const TwEntry& e : entries) {
      if (!e.FromTarget || !e.Side[kTwTarget] || e.UsesName.empty()) continue;
      if (!rebuilt.empty())
        if (auto* g = dynamic_cast<const TTrgData*>(e.Side[kTwTarget]->Obj))
          keptTriggers.emplace(g->OwnName(), &e);
      auto [it, added] = usesOf.try_emplace(&e);
      if (added) it->second = UsesOf(*e.Side[kTwTarget]->Obj);
      for (const std::string& used : it->second) keptUsers.emplace(used, &e);
    }
    for (TwEntry& e : entries) {
      if (e.FromTarget || !e.Side[kTwTarget] || e.UsesName.empty()) continue;
      if (e.Side[kTwMaster] && !rebuilt.contains(&e)) continue;
      const TwEntry* user = nullptr;
      if (auto it = keptUsers.find(e.UsesName); it != keptUsers.end() && it->second != &e)
        user = it->second;
      const auto* column = dynamic_cast<const TFldData*>(e.Side[kTwTarget]->Obj);
      if (!user && rebuilt.contains(&e) && column)
        if (auto it = keptTriggers.find(column->OwnName); it != keptTriggers.end()) {
          user = it->second;
          e.HeldByTrigger = true;
        }
      if (!user) continue;
      e.Where = Placed::Held;
      e.HeldChange = e.Side[kTwMaster] != nullptr;
      e.FromTarget = true;
      e.HeldBy = (user->Kind == ThreeWayWord(dboGrant) ? std::string()
                                                       : upz::UpperCase(user->Kind) + " ") +
                 user->Object + " (" + ThreeWayNote(*user, aPrefer) + ")";
      changed = true;
    }
  }

  std::vector<Placement> r;
  for (const TwEntry& e : entries) {
    if (!e.Where) continue;
    Placement p;
    p.Kind = e.Kind;
    p.Object = e.Object;
    p.Where = *e.Where;
    p.Note = !e.NoteText.empty() ? e.NoteText
             : p.Where == Placed::Held
                 ? (e.HeldChange ? "not changed: changed in the master, which rebuilds it, but "
                                 : "not dropped: dropped in the master, but ") +
                       e.HeldBy + (e.HeldByTrigger ? " fires on its table" : " uses it")
                 : ThreeWayNote(e, aPrefer);
    if (e.FromTarget) p.Catalogue = ThreeWayCatalogueKeys(e);
    if (p.Where == Placed::Conflict) {
      p.Base = e.Text(kTwBase).value_or("");
      p.Master = e.Text(kTwMaster).value_or("");
      p.Target = e.Text(kTwTarget).value_or("");
    }
    r.push_back(std::move(p));
  }
  ThreeWayKeepTargets(entries, aMaster, aComparer);
  return r;
}

std::function<std::string(const std::string&, const std::string&)> ThreeWayCatalogueRule(
    const std::vector<Placement>& aPlacements) {
  struct TKeptKeys {
    std::unordered_map<std::string, std::string> Exact;  // key + '\x1f' + attribute -> why
    std::vector<std::pair<CataloguePattern, std::string>> Within;
  };
  auto kept = std::make_shared<TKeptKeys>();
  for (const Placement& p : aPlacements) {
    if (p.Catalogue.empty()) continue;
    const std::string why =
        "placed as the target has it: " + PlacementObject(p) + " " + PlacedName(p.Where);
    for (const CataloguePattern& c : p.Catalogue)
      if (c.Exact)
        kept->Exact.emplace(c.Prefix + '\x1f' + c.Attribute, why);
      else
        kept->Within.emplace_back(c, why);
  }
  if (kept->Exact.empty() && kept->Within.empty()) return {};
  return [kept](const std::string& aKey, const std::string& aAttribute) -> std::string {
    // The object as a whole, or one of its attributes.
    auto it = kept->Exact.find(aKey + '\x1f' + aAttribute);
    if (it != kept->Exact.end()) return it->second;
    if (!aAttribute.empty()) return {};
    for (const auto& [c, why] : kept->Within)
      if (aKey.starts_with(c.Prefix) && aKey.ends_with(c.Suffix) &&
          aKey.size() >= c.Prefix.size() + c.Suffix.size())
        return why;
    return {};
  };
}

void TThreeWayBase::Start(TSyncPair& aPair, TAcceptObjEvent aAccept) {
  TDBComparer& c = aPair.Comparer;
  fDb.Extractor.SetDBStructure(&fDb.Structure);
  fDb.Extractor.SetShowFullLog(false);
  // BASE is placed by its objects' texts; what its bodies use is never asked.
  fDb.Extractor.SetParsesBodies(false);
  if (TCustomObjs* o = fDb.Structure.Objs()) {
    o->IBServerOptions().IBCompareOptions().Assign(&c.IBServerOptions().IBCompareOptions());
    o->SetCompareObjects(c.CompareObjects());
  }
  fDb.Extractor.SetExtractObjects(
      c.IBServerOptions().IBCompareOptions().ExtractOnlyComparedObjects() ? c.CompareObjects()
                                                                          : AllCmpObjs);
  if (aAccept) fDb.Extractor.SetOnAcceptObj(std::move(aAccept));
  fStarted = true;
  if (TBackgroundExtract::CanRun(&fDb.Extractor, &aPair.Master.Extractor)) {
    fWorker.emplace(&fDb.Extractor);
    if (!fWorker->Started()) fWorker.reset();
  }
}

bool TThreeWayBase::Finish(std::string* aError) {
  if (!fStarted) {
    *aError = "not read";
    return false;
  }
  fStarted = false;
  bool ok = true;
  try {
    ok = fWorker ? fWorker->Finish(false) : fDb.Extractor.ExtractDatabase();
  } catch (const std::exception& e) {
    *aError = e.what();
    return false;
  }
  fWorker.reset();
  for (const auto& m : fDb.Extractor.MsgManager()->Messages())
    if (m->MsgType == mt_Err) {
      *aError = m->Msg;
      return false;
    }
  if (!ok) *aError = "its structure could not be read";
  return ok;
}

}  // namespace fbsync
