/*
 * Holds one database's objects in per-kind sorted lists and pairs two such collections for a
 * comparison. AddObj sends each new object through the structure's name filter, the OnAccept_Obj
 * event and the IBE$ rule, then hands it to the kind rules, which file it by class and, for
 * constraints, again in a per-type list. Look-ups strip the structure's name prefix before
 * searching a list. A comparison links a master and a target collection mutually; PairObjs then
 * sets each object's RefObj to its counterpart, and ResetObjCreated, which reads those RefObj
 * values, must run after it.
 */
#include "engine/model/dbcCompObj.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/model/dbcDBStructure.h"
#include "engine/model/dbcKindRules.h"
#include "engine/model/dbcMsgMngr.h"

// ---------------------------------------------------------------------------
// TCustomObjs.

TCustomObjs::TCustomObjs()
    : Sch(true, true),
      Dmn(true, true),
      Udf(true, true),
      Trg(true, true),
      Prc(true, true),
      Tbl(true, true),
      Exc(true, true),
      Gnr(true, true),
      Idx(true, true),
      Viw(true, true),
      Rol(true, true),
      Gnt(true, true),
      Ctr(true, true),
      Prk(true, true),
      Frk(true, true),
      Unq(true, true),
      Chk(true, true),
      Ref(true, true),
      Cdf(true, true),
      Rul(true, true),
      Def(true, true),
      Pkg(true, true),
      Pbl(true, true),
      Opr(true, true),
      Opc(true, true),
      Cnv(true, true),
      Evt(true, true),
      Fnc(true, true) {
  fConnectionOptions->SetUserName("SYSDBA");
  fConnectionOptions->SetPassword("tablerock");
  // Clear resets only the database facts of the server options, so the server version and dialect
  // set here stay across Clear.
  fIBServerOptions->SetSQLServerVersion(st_FireBird_15);
  fIBServerOptions->SetSQLDialect(3);
}

TCustomObjs::~TCustomObjs() {
  fConnectionOptions->SetUserName("");
  fConnectionOptions->SetPassword("");
  // Clear is named explicitly because virtual dispatch no longer reaches a derived override in a
  // base destructor.
  TCustomObjs::Clear();
  // The other collection of a comparison forgets this one.
  if (fLinkedObjs && fLinkedObjs->fLinkedObjs == this) fLinkedObjs->fLinkedObjs = nullptr;
}

void TCustomObjs::Clear() {
  // The per-type constraint lists only refer to objects of Ctr: they are
  // emptied first, then every owning list frees its objects once.
  struct TClearing {
    // The guard puts back the value fClearing had on entry when the scope ends, also on an
    // exception, so a Clear run inside another leaves the outer one's Clearing state intact.
    bool& flag;
    bool old;
    ~TClearing() { flag = old; }
  } clearing{fClearing, fClearing};
  fClearing = true;
  ForEachConstraintTypeList([](auto& l) { l.Clear(); });
  ForEachPrimaryList([](auto& l) { l.Clear(); });
  MetaData.Clear();
  fIBServerOptions->IBDatabaseOptions().Clear();
  // Back to the same terminator the field starts with.
  fTermString = ";";
  ExtractFrom = efUnknown;
  CurrentSchema.clear();
  CurrentSchemaPath.clear();
  DBDescription.clear();
}

// Self-linking counts as unlinking. Example: A is linked to B and C to D; after
// A.SetLinkedObjs(C), B no longer points at A, D no longer points at C, and A and C point at each
// other. A former partner's link is cleared only when it pointed back, so a collection linked
// elsewhere since then keeps its link.
void TCustomObjs::SetLinkedObjs(TCustomObjs* Value) {
  if (Value == this) Value = nullptr;
  if (fLinkedObjs == Value) return;
  if (fLinkedObjs && fLinkedObjs->fLinkedObjs == this) fLinkedObjs->fLinkedObjs = nullptr;
  fLinkedObjs = Value;
  if (!Value) return;
  if (Value->fLinkedObjs && Value->fLinkedObjs->fLinkedObjs == Value)
    Value->fLinkedObjs->fLinkedObjs = nullptr;
  Value->fLinkedObjs = this;
}

void TCustomObjs::SetDatabaseType(TDatabaseType Value) {
  fDatabaseType = Value;
  ApplyCaseRule();
}

void TCustomObjs::ApplyCaseRule() {
  // cs is false for a dialect with case-insensitive names, so every list below then matches names
  // regardless of case.
  const bool cs = !CaseInsensitiveNames(fDatabaseType);
  // The schema list and the operator, operator-class, conversion and event
  // lists of other dialects stay case-sensitive.
  for (auto* l : {&Rul, &Def, &Pbl}) l->SetCaseSensitive(cs);
  Dmn.SetCaseSensitive(cs);
  Udf.SetCaseSensitive(cs);
  Fnc.SetCaseSensitive(cs);
  Trg.SetCaseSensitive(cs);
  Prc.SetCaseSensitive(cs);
  Tbl.SetCaseSensitive(cs);
  Exc.SetCaseSensitive(cs);
  Gnr.SetCaseSensitive(cs);
  Idx.SetCaseSensitive(cs);
  Viw.SetCaseSensitive(cs);
  Rol.SetCaseSensitive(cs);
  Gnt.SetCaseSensitive(cs);
  Ctr.SetCaseSensitive(cs);
  Pkg.SetCaseSensitive(cs);
  // The per-type constraint lists follow Ctr, so a constraint name matches the same way in both.
  ForEachConstraintTypeList([cs](auto& l) { l.SetCaseSensitive(cs); });
}

std::string TCustomObjs::db_prefix() const {
  return fDBStructure ? fDBStructure->db_prefix() : std::string();
}

TCustomExtract* TCustomObjs::Extractor() const {
  return fDBStructure ? fDBStructure->Extractor() : nullptr;
}

TCustomObjs* TCustomObjs::ObjsMaster() const {
  // Returns the linked collection whatever its role, or nullptr when none is linked.
  return fCompareRole == crMasterRole ? const_cast<TCustomObjs*>(this) : fLinkedObjs;
}

TCustomObjs* TCustomObjs::ObjsTarget() const {
  return fCompareRole == crTargetRole ? const_cast<TCustomObjs*>(this) : fLinkedObjs;
}

std::int32_t TCustomObjs::ODSMajorVersionOfTarget() const {
  // Unlike ObjsTarget, both sides check the role, so two collections of which neither is the
  // target give 0.
  if (fCompareRole == crTargetRole) return fIBServerOptions->IBDatabaseOptions().ODSMajorVersion;
  if (fLinkedObjs && fLinkedObjs->fCompareRole == crTargetRole)
    return fLinkedObjs->fIBServerOptions->IBDatabaseOptions().ODSMajorVersion;
  return 0;
}

// The first handler found wins; with none of the three set the line is dropped.
void TCustomObjs::DoLogNextLine(const std::string& aText) {
  if (fOnLogNextLine) {
    fOnLogNextLine(this, aText);
    return;
  }
  if (TStructureFiller* ext = fDBStructure ? fDBStructure->Filler() : nullptr;
      ext && ext->OnLogNextLine()) {
    ext->OnLogNextLine()(this, aText);
    return;
  }
  if (fSQLExec && fSQLExec->OnLogNextLine()) fSQLExec->OnLogNextLine()(this, aText);
}

TDbObj* TCustomObjs::AddObj(std::unique_ptr<TDbObj>&& aObj) {
  // Taking the object into a local lets the rvalue overload free a refused object through
  // FreeNotAdded without leaving the caller holding anything.
  std::unique_ptr<TDbObj> obj(std::move(aObj));
  return AddObj(obj, true);
}

TDbObj* TCustomObjs::AddObj(std::unique_ptr<TDbObj>& aObj, bool FreeNotAdded) {
  if (!aObj) return nullptr;
  auto refuse = [&]() -> TDbObj* {
    if (FreeNotAdded) aObj.reset();
    return nullptr;
  };

  bool accept = true;
  // Without a structure or a filler the object starts out accepted; OnAccept_Obj receives the
  // verdict by reference and may change it either way.
  if (TStructureFiller* ext = fDBStructure ? fDBStructure->Filler() : nullptr)
    accept = ext->AcceptObjName(aObj->ObjName(), aObj->ObjType());
  if (fOnAccept_Obj) fOnAccept_Obj(this, aObj.get(), accept);
  if (!accept) return refuse();
  if (fDatabaseType == dbInterBase && fIBServerOptions->IBCompareOptions().IgnoreIBEObjects() &&
      aObj->ObjName().starts_with("IBE$"))
    return refuse();

  // The key and the raw pointer are taken before FileByClass, which receives aObj itself and may
  // take the object out of it.
  std::string key = aObj->ObjKeyDef();
  TDbObj* raw = aObj.get();
  const TKindRules& rules = KindRules();
  int r = rules.FileByClass(*this, key, aObj);
  // -2 is the only result reported, to the filler's error handler when there is one; any other
  // negative result is refused without a message.
  if (r == -2) {
    std::string msg = "Unknown DbObject to add (" + raw->ClassName() + ")";
    if (TStructureFiller* ext = fDBStructure ? fDBStructure->Filler() : nullptr)
      ext->DoErrorMessage(msg);
    else
      ShowEngineMessage(msg);
    return refuse();
  }
  if (r < 0) return refuse();
  // The raw pointer is passed because the object now belongs to the kind list.
  rules.FileConstraint(*this, key, raw);
  return raw;
}

TGntData* TCustomObjs::AddGrant(std::unique_ptr<TGntData>&& gntData) {
  return KindRules().AddGrant(*this, gntData);
}

std::vector<TGntData*> TCustomObjs::AddGrants(std::vector<std::unique_ptr<TGntData>>&& aGrants) {
  return KindRules().AddGrants(*this, aGrants);
}

void TCustomObjs::SortGrants() {
  KindRules().SortGrants(*this);
}

void TCustomObjs::LinkDepend(TDbObj* d1Obj, TDbObj* d2Obj, const std::string& FldName,
                             std::int32_t aPosX, std::int32_t aPosY) {
  // A null object at either end records nothing.
  if (!d1Obj || !d2Obj) return;
  std::string fld = FldName;
  if (!fld.empty()) KindRules().ResolveDependField(*this, d1Obj, d2Obj, fld, aPosX, aPosY);
  // A pair with the same object and field already in UseOf gets no second entry.
  for (const TDependObj* e : d1Obj->UseOf())
    if (e->Obj == d2Obj && e->ObjField == fld) return;
  if (!fld.empty()) return;  // the named field does not exist

  // Both entries carry the same position; each points at the object at its other end.
  auto entry = [&](TDbObj* aTo) {
    auto e = std::make_unique<TDependObj>();
    e->Obj = aTo;
    e->SetObjType(aTo->ObjType());
    e->SetObjs(this);
    e->PosX = aPosX;
    e->PosY = aPosY;
    return e;
  };
  TDependObj* used = d1Obj->UseOf().Add(d2Obj->ObjName(), entry(d2Obj));
  TDependObj* user = d2Obj->UseIn().Add(d1Obj->ObjName(), entry(d1Obj));
  // The two entries know each other, so that either goes in constant time
  // with the object at its other end.
  used->fPartner = user;
  user->fPartner = used;
  // fLocal is true only when both objects belong to this collection; those are the links that
  // Clearing lets go of without undoing them one by one.
  used->fLocal = user->fLocal = d1Obj->Objs() == this && d2Obj->Objs() == this;
}

std::string TCustomObjs::NameKey(const std::string& aName) const {
  std::string prefix = db_prefix();
  // Example: with prefix "db1.", "db1.T" is looked up as "T"; "T" and any name without that prefix
  // are looked up unchanged, as is every name when the prefix is empty.
  if (!prefix.empty() && aName.starts_with(prefix)) return aName.substr(prefix.size());
  return aName;
}

TDmnData* TCustomObjs::GetDomain(const std::string& aDomain) const {
  return Dmn.ObjectOf(NameKey(aDomain));
}
TTblData* TCustomObjs::GetTable(const std::string& aName) const {
  return Tbl.ObjectOf(NameKey(aName));
}
TViwData* TCustomObjs::GetView(const std::string& aName) const {
  return Viw.ObjectOf(NameKey(aName));
}
TPrcData* TCustomObjs::GetProcedure(const std::string& aName) const {
  return Prc.ObjectOf(NameKey(aName));
}
TTrgData* TCustomObjs::GetTrigger(const std::string& aName) const {
  return Trg.ObjectOf(NameKey(aName));
}
TGnrData* TCustomObjs::GetGenerator(const std::string& aName) const {
  return Gnr.ObjectOf(NameKey(aName));
}
TExcData* TCustomObjs::GetException(const std::string& aName) const {
  return Exc.ObjectOf(NameKey(aName));
}
TIdxData* TCustomObjs::GetIndex(const std::string& aName) const {
  return Idx.ObjectOf(NameKey(aName));
}
TUdfData* TCustomObjs::GetFunction(const std::string& aName) const {
  return Udf.ObjectOf(NameKey(aName));
}

TFncData* TCustomObjs::GetPsqlFunction(const std::string& aName) const {
  return Fnc.ObjectOf(NameKey(aName));
}

TRolData* TCustomObjs::GetRole(const std::string& aName) const {
  // Roles, logins and users share the Rol list; the kind rules choose by the sort given.
  return KindRules().FindRole(*this, aName, TRoleSort::Role);
}
TRolData* TCustomObjs::GetLogin(const std::string& aName) const {
  return KindRules().FindRole(*this, aName, TRoleSort::Login);
}
TRolData* TCustomObjs::GetUser(const std::string& aName) const {
  return KindRules().FindRole(*this, aName, TRoleSort::User);
}

TFldData* TCustomObjs::GetTableField(const std::string& aTable, const std::string& aField) const {
  // GetTable yields nullptr for an unknown table, and TableField receives that pointer as it is.
  return KindRules().TableField(GetTable(aTable), aField);
}

TFldData* TCustomObjs::GetViewField(const std::string& aView, const std::string& aField) const {
  return KindRules().ViewField(GetView(aView), aField);
}

TFldData* TCustomObjs::GetProcParam(const std::string& aProc, const std::string& aParam) const {
  return KindRules().ProcParam(GetProcedure(aProc), aParam);
}

// ---------------------------------------------------------------------------
// TObjs.

TObjs::TObjs() : fScriptOptions(std::make_unique<TScriptOptions>()) {}

TObjs::~TObjs() {
  // Objects go while the derived collection still exists.
  TObjs::Clear();
}

void TObjs::Clear() {
  TCustomObjs::Clear();
}

void TObjs::SetSourceDefinition() {
  auto snap = [](TDbObj* o) {
    std::string d = o->Def();
    o->SetSourceDefinition(d);
    o->SetCurrentDefinition(d);
  };
  auto snapAll = [&](auto& l) {
    // Only views, procedures, PSQL functions and triggers are snapshotted; Def is computed once
    // per object and stored as both definitions.
    for (int i = 0; i < l.Count(); ++i) snap(l.BaseObject(i));
  };
  snapAll(Viw);
  snapAll(Prc);
  snapAll(Fnc);
  snapAll(Trg);
}

// ---------------------------------------------------------------------------
// Pairing.

namespace {

// Pairs each unpaired object of a with the first unpaired object of b, in b's
// order, that has its key; repeated keys pair in order. Each key of b is made
// once; a short list is scanned, a longer one looked up by a hashed index.
template <typename L>
void PairInOrder(L& a, L& b) {
  using T = TDbObj;
  // With at most 64 keys in b a linear scan per object of a is used; above that, a hash index is
  // built once.
  constexpr size_t kScanned = 64;  // a table's columns, mostly
  std::vector<std::pair<std::string, T*>> bKeys;
  bKeys.reserve(static_cast<size_t>(b.Count()));
  for (int i = 0; i < b.Count(); ++i) {
    T* o = b.BaseObject(i);
    bKeys.emplace_back(o->ObjKeyDef(), o);
  }
  // The objects of b by key, in b's order, with the first that may be unpaired:
  // an object once paired stays paired while this runs.
  struct TCandidates {
    std::vector<T*> Objs;
    size_t Next = 0;
  };
  // The string_view keys point into bKeys, which grows no more once filled, so they stay valid
  // while byKey is used.
  std::unordered_map<std::string_view, TCandidates> byKey;
  if (bKeys.size() > kScanned) {
    byKey.reserve(bKeys.size());
    for (auto& [key, o] : bKeys) byKey[key].Objs.push_back(o);
  }
  for (int i = 0; i < a.Count(); ++i) {
    T* x = a.BaseObject(i);
    // An object of a that is already paired is left alone.
    if (x->RefObj()) continue;
    const std::string key = x->ObjKeyDef();
    T* y = nullptr;
    if (bKeys.size() <= kScanned) {
      for (auto& [k, o] : bKeys)
        if (k == key && !o->RefObj()) {
          y = o;
          break;
        }
    } else if (auto it = byKey.find(key); it != byKey.end()) {
      TCandidates& c = it->second;
      while (c.Next < c.Objs.size() && c.Objs[c.Next]->RefObj()) ++c.Next;
      if (c.Next < c.Objs.size()) y = c.Objs[c.Next++];
    }
    if (!y) continue;
    // Pairing is always set on both sides.
    x->SetRefObj(y);
    y->SetRefObj(x);
  }
}

// Pairs the objects of two lists of the same kind, from a's side: by the key
// each is filed under, or by each object's key now (aScan: a constraint's key
// is its definition, which may have changed since it was filed).
template <typename L>
void PairList(L& a, L& b, bool aScan) {
  if (aScan) {
    PairInOrder(a, b);
    return;
  }
  for (int i = 0; i < a.Count(); ++i) {
    TDbObj* x = a.BaseObject(i);
    if (x->RefObj()) continue;
    std::string key = x->ObjKeyDef();
    // The sorted look-up finds the one object filed under the key; an already paired one is not
    // taken over.
    TDbObj* y = b.BaseObjectOf(key);
    if (y && y->RefObj()) y = nullptr;
    if (!y) continue;
    x->SetRefObj(y);
    y->SetRefObj(x);
  }
}

// Unpairs an object and its counterpart, which may belong to a collection
// other than the two being paired now (an earlier partner of the comparison).
void Unpair(TDbObj* o) {
  // The counterpart is cleared only when it still points back, so one that has been paired
  // elsewhere since keeps its pair.
  if (TDbObj* r = o->RefObj(); r && r->RefObj() == o) r->SetRefObj(nullptr);
  o->SetRefObj(nullptr);
}

template <typename L>
void ClearRefs(L& l) {
  for (int i = 0; i < l.Count(); ++i) Unpair(l.BaseObject(i));
}

template <typename F>
void ForEachListPair(TCustomObjs& m, TCustomObjs& t, F&& f) {
  f(m.Sch, t.Sch), f(m.Dmn, t.Dmn), f(m.Udf, t.Udf), f(m.Trg, t.Trg), f(m.Prc, t.Prc),
      f(m.Tbl, t.Tbl), f(m.Exc, t.Exc), f(m.Gnr, t.Gnr), f(m.Idx, t.Idx), f(m.Viw, t.Viw),
      f(m.Rol, t.Rol), f(m.Gnt, t.Gnt), f(m.Ctr, t.Ctr), f(m.Rul, t.Rul), f(m.Def, t.Def),
      f(m.Pkg, t.Pkg), f(m.Pbl, t.Pbl), f(m.Opr, t.Opr), f(m.Opc, t.Opc), f(m.Cnv, t.Cnv),
      f(m.Evt, t.Evt), f(m.Fnc, t.Fnc);
}

}  // namespace

void PairObjs(TCustomObjs& aMaster, TCustomObjs& aTarget) {
  const TKindRules& rules = KindRules();
  // Both collections are unpaired first, columns included, so objects paired in an earlier run get
  // a fresh pairing.
  for (TCustomObjs* c : {&aMaster, &aTarget}) {
    c->ForEachPrimaryList([](auto& l) { ClearRefs(l); });
    rules.ForEachColumn(*c, [](TDbObj* f) { Unpair(f); });
  }
  ForEachListPair(aMaster, aTarget, [](auto& m, auto& t) {
    // scan is true only for the Ctr lists; the per-type constraint lists are not in
    // ForEachListPair, and their objects are paired through Ctr.
    const bool scan = std::is_same_v<std::remove_reference_t<decltype(m)>, TOwnedObjList<TCtrData>>;
    PairList(m, t, scan);
    PairList(t, m, scan);
  });
  // Columns are paired through the master side; both directions use PairInOrder so repeated column
  // keys pair in order.
  rules.ForEachPairedColumnLists(aMaster,
                                 [](TOwnedObjList<TFldData>& m, TOwnedObjList<TFldData>& t) {
                                   PairInOrder(m, t);
                                   PairInOrder(t, m);
                                 });
}

void ResetObjCreated(TCustomObjs& aMaster, TCustomObjs& aTarget) {
  const TKindRules& rules = KindRules();
  aMaster.ForEachPrimaryList([](auto& l) {
    for (int i = 0; i < l.Count(); ++i) {
      TDbObj* o = l.BaseObject(i);
      // Example: a master table with a target counterpart counts as created, one without counts as
      // not created; this reads RefObj, so PairObjs must have run.
      o->SetObjCreated(o->RefObj() != nullptr);
    }
  });
  rules.ForEachColumn(aMaster, [](TDbObj* f) { f->SetObjCreated(f->RefObj() != nullptr); });
  aTarget.ForEachPrimaryList([](auto& l) {
    for (int i = 0; i < l.Count(); ++i) l.BaseObject(i)->SetObjCreated(true);
  });
  rules.ForEachColumn(aTarget, [](TDbObj* f) { f->SetObjCreated(true); });
}
