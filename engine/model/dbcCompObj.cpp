#include "engine/model/dbcCompObj.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/model/dbcDBStructure.h"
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
  fIBServerOptions->SetSQLServerVersion(st_FireBird_15);
  fIBServerOptions->SetSQLDialect(3);
}

TCustomObjs::~TCustomObjs() {
  fConnectionOptions->SetUserName("");
  fConnectionOptions->SetPassword("");
  TCustomObjs::Clear();
  // The other collection of a comparison forgets this one.
  if (fLinkedObjs && fLinkedObjs->fLinkedObjs == this) fLinkedObjs->fLinkedObjs = nullptr;
}

void TCustomObjs::Clear() {
  // The per-type constraint lists only refer to objects of Ctr: they are
  // emptied first, then every owning list frees its objects once.
  struct TClearing {
    bool& flag;
    bool old;
    ~TClearing() { flag = old; }
  } clearing{fClearing, fClearing};
  fClearing = true;
  ForEachConstraintTypeList([](auto& l) { l.Clear(); });
  ForEachPrimaryList([](auto& l) { l.Clear(); });
  MetaData.Clear();
  fIBServerOptions->IBDatabaseOptions().Clear();
  fTermString = ";";
  ExtractFrom = efUnknown;
  CurrentSchema.clear();
  CurrentSchemaPath.clear();
  DBDescription.clear();
}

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
  ForEachConstraintTypeList([cs](auto& l) { l.SetCaseSensitive(cs); });
}

std::string TCustomObjs::db_prefix() const {
  return fDBStructure ? fDBStructure->db_prefix() : std::string();
}

TCustomExtract* TCustomObjs::Extractor() const {
  return fDBStructure ? fDBStructure->Extractor() : nullptr;
}

TCustomObjs* TCustomObjs::ObjsMaster() const {
  return fCompareRole == crMasterRole ? const_cast<TCustomObjs*>(this) : fLinkedObjs;
}

TCustomObjs* TCustomObjs::ObjsTarget() const {
  return fCompareRole == crTargetRole ? const_cast<TCustomObjs*>(this) : fLinkedObjs;
}

std::int32_t TCustomObjs::ODSMajorVersionOfTarget() const {
  if (fCompareRole == crTargetRole) return fIBServerOptions->IBDatabaseOptions().ODSMajorVersion;
  if (fLinkedObjs && fLinkedObjs->fCompareRole == crTargetRole)
    return fLinkedObjs->fIBServerOptions->IBDatabaseOptions().ODSMajorVersion;
  return 0;
}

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
  if (TStructureFiller* ext = fDBStructure ? fDBStructure->Filler() : nullptr)
    accept = ext->AcceptObjName(aObj->ObjName(), aObj->ObjType());
  if (fOnAccept_Obj) fOnAccept_Obj(this, aObj.get(), accept);
  if (!accept) return refuse();
  if (fDatabaseType == dbInterBase && fIBServerOptions->IBCompareOptions().IgnoreIBEObjects() &&
      aObj->ObjName().starts_with("IBE$"))
    return refuse();

  std::string key = aObj->ObjKeyDef();
  TDbObj* raw = aObj.get();
  // Files the object into list l when it is of the list's class.
  auto file = [&](auto& l) -> int {
    using T = std::remove_pointer_t<decltype(l.Object(0))>;
    auto* typed = dynamic_cast<T*>(raw);
    if (!typed) return -2;
    std::unique_ptr<T> holder(typed);
    aObj.release();
    int i = l.TryAdd(key, holder);
    if (i < 0) aObj.reset(holder.release());  // refused: back to the caller
    return i;
  };
  // The classes in the order they are tested.
  int r = file(Udf);
  if (r == -2) r = file(Dmn);
  if (r == -2) r = file(Tbl);
  if (r == -2) r = file(Viw);
  if (r == -2) r = file(Fnc);
  if (r == -2) r = file(Prc);
  if (r == -2) r = file(Trg);
  if (r == -2) r = file(Idx);
  if (r == -2) r = file(Gnr);
  if (r == -2) r = file(Ctr);
  if (r == -2) r = file(Exc);
  if (r == -2) r = file(Gnt);
  if (r == -2) r = file(Pkg);
  if (r == -2) r = file(Rol);
  if (r == -2) {
    std::string msg = "Unknown DbObject to add (" + raw->ClassName() + ")";
    if (TStructureFiller* ext = fDBStructure ? fDBStructure->Filler() : nullptr)
      ext->DoErrorMessage(msg);
    else
      ShowEngineMessage(msg);
    return refuse();
  }
  if (r < 0) return refuse();
  if (auto ctr = dynamic_cast<TCtrData*>(raw)) {
    switch (ctr->ctType()) {
      case ctPKey:
        Prk.Add(key, ctr);
        break;
      case ctFKey:
        Frk.Add(key, ctr);
        break;
      case ctUnique:
        Unq.Add(key, ctr);
        break;
      case ctCheck:
        Chk.Add(key, ctr);
        break;
      case ctReferences:
        Ref.Add(key, ctr);
        break;
      case ctDefault:
        Cdf.Add(key, ctr);
        break;
      default:
        break;
    }
  }
  return raw;
}

TGntData* TCustomObjs::AddGrant(std::unique_ptr<TGntData> gntData) {
  if (!gntData) return nullptr;
  // A grant of the same merge key takes its privileges or columns.
  const std::string merge = gntData->MergeKey();
  for (TGntData* f : Gnt)
    if (f->MergeKey() == merge) {
      f->Absorb(*gntData);
      return nullptr;
    }
  std::string key = gntData->ObjKeyDef();
  return Gnt.Add(std::move(key), std::move(gntData));
}

std::vector<TGntData*> TCustomObjs::AddGrants(std::vector<std::unique_ptr<TGntData>> aGrants) {
  // Each merge key to the first grant of that key, and whether it is filed.
  std::unordered_map<std::string, std::pair<TGntData*, bool>> byKey;
  for (TGntData* f : Gnt) byKey.try_emplace(f->MergeKey(), f, true);
  bool mergedIntoFiled = false;
  std::vector<std::pair<std::string, std::unique_ptr<TGntData>>> fresh;
  for (std::unique_ptr<TGntData>& g : aGrants) {
    if (!g) continue;
    auto [it, added] = byKey.try_emplace(g->MergeKey(), g.get(), false);
    if (!added) {
      it->second.first->Absorb(*g);
      mergedIntoFiled = mergedIntoFiled || it->second.second;
      continue;
    }
    fresh.emplace_back(std::string(), std::move(g));
  }
  // Keys once every merge is done; in order, the list files each at its end.
  for (auto& [key, g] : fresh) key = g->ObjKeyDef();
  const bool cs = Gnt.CaseSensitive();
  std::stable_sort(fresh.begin(), fresh.end(), [cs](const auto& a, const auto& b) {
    return CompareKeys(a.first, b.first, cs) < 0;
  });
  std::vector<TGntData*> filed;
  filed.reserve(fresh.size());
  for (auto& [key, g] : fresh)
    if (TGntData* f = Gnt.Add(std::move(key), std::move(g))) filed.push_back(f);
  if (mergedIntoFiled) SortGrants();
  return filed;
}

void TCustomObjs::SortGrants() {
  for (int i = 0; i < Gnt.Count(); ++i) Gnt.SetKey(i, Gnt[i]->ObjKeyDef());
  Gnt.Sort();
}

void TCustomObjs::LinkDepend(TDbObj* d1Obj, TDbObj* d2Obj, const std::string& FldName,
                             std::int32_t aPosX, std::int32_t aPosY) {
  if (!d1Obj || !d2Obj) return;
  std::string fld = FldName;
  if (!fld.empty()) {
    if (auto tbl = dynamic_cast<TTblData*>(d2Obj)) {
      if (TFldData* f = tbl->FieldByName(fld)) d2Obj = f, fld.clear();
    } else if (auto viw = dynamic_cast<TViwData*>(d2Obj)) {
      if (TFldData* f = viw->FieldByName(fld)) d2Obj = f, fld.clear();
    } else if (auto tbl1 = dynamic_cast<TTblData*>(d1Obj);
               tbl1 && (dynamic_cast<TCtrData*>(d2Obj) || dynamic_cast<TDmnData*>(d2Obj))) {
      LinkDepend(d1Obj, d2Obj, "", aPosX, aPosY);
      if (TFldData* f = tbl1->FieldByName(fld)) d1Obj = f, fld.clear();
    } else if (dynamic_cast<TPrcData*>(d2Obj)) {
      fld.clear();
    }
  }
  for (const TDependObj* e : d1Obj->UseOf())
    if (e->Obj == d2Obj && e->ObjField == fld) return;
  if (!fld.empty()) return;  // the named field does not exist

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
  used->fLocal = user->fLocal = d1Obj->Objs() == this && d2Obj->Objs() == this;
}

std::string TCustomObjs::NameKey(const std::string& aName) const {
  std::string prefix = db_prefix();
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

TRolData* TCustomObjs::FindRole(const std::string& aName, TUserType aType) const {
  for (TRolData* r : Rol)
    if (r->UserType == aType && r->ObjName() == aName) return r;
  return nullptr;
}
TRolData* TCustomObjs::GetRole(const std::string& aName) const {
  return FindRole(aName, usrRol);
}
TRolData* TCustomObjs::GetLogin(const std::string& aName) const {
  return FindRole(aName, usrLgn);
}
TRolData* TCustomObjs::GetUser(const std::string& aName) const {
  return FindRole(aName, usrUsr);
}

TFldData* TCustomObjs::GetTableField(const std::string& aTable, const std::string& aField) const {
  TTblData* t = GetTable(aTable);
  return t ? t->FieldByName(aField) : nullptr;
}

TFldData* TCustomObjs::GetViewField(const std::string& aView, const std::string& aField) const {
  TViwData* v = GetView(aView);
  return v ? v->FieldByName(aField) : nullptr;
}

TFldData* TCustomObjs::GetProcParam(const std::string& aProc, const std::string& aParam) const {
  TPrcData* p = GetProcedure(aProc);
  if (!p) return nullptr;
  if (TFldData* f = p->Params.ObjectOf(aParam)) return f;
  return p->Returns.ObjectOf(aParam);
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
  for (TViwData* v : Viw) snap(v);
  for (TPrcData* p : Prc) snap(p);
  for (TFncData* f : Fnc) snap(f);
  for (TTrgData* t : Trg) snap(t);
}

// ---------------------------------------------------------------------------
// Pairing.

namespace {

// Pairs each unpaired object of a with the first unpaired object of b, in b's
// order, that has its key; repeated keys pair in order. Each key of b is made
// once; a short list is scanned, a longer one looked up by a hashed index.
template <typename L>
void PairInOrder(L& a, L& b) {
  using T = std::remove_pointer_t<decltype(*a.begin())>;
  constexpr size_t kScanned = 64;  // a table's columns, mostly
  std::vector<std::pair<std::string, T*>> bKeys;
  bKeys.reserve(static_cast<size_t>(b.Count()));
  for (T* o : b) bKeys.emplace_back(o->ObjKeyDef(), o);
  // The objects of b by key, in b's order, with the first that may be unpaired:
  // an object once paired stays paired while this runs.
  struct TCandidates {
    std::vector<T*> Objs;
    size_t Next = 0;
  };
  std::unordered_map<std::string_view, TCandidates> byKey;
  if (bKeys.size() > kScanned) {
    byKey.reserve(bKeys.size());
    for (auto& [key, o] : bKeys) byKey[key].Objs.push_back(o);
  }
  for (T* x : a) {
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
  for (auto* x : a) {
    if (x->RefObj()) continue;
    std::string key = x->ObjKeyDef();
    decltype(x) y = b.ObjectOf(key);
    if (y && y->RefObj()) y = nullptr;
    if (!y) continue;
    x->SetRefObj(y);
    y->SetRefObj(x);
  }
}

// Unpairs an object and its counterpart, which may belong to a collection
// other than the two being paired now (an earlier partner of the comparison).
void Unpair(TDbObj* o) {
  if (TDbObj* r = o->RefObj(); r && r->RefObj() == o) r->SetRefObj(nullptr);
  o->SetRefObj(nullptr);
}

template <typename L>
void ClearRefs(L& l) {
  for (auto* o : l) Unpair(o);
}

template <typename F>
void ForEachListPair(TCustomObjs& m, TCustomObjs& t, F&& f) {
  f(m.Sch, t.Sch), f(m.Dmn, t.Dmn), f(m.Udf, t.Udf), f(m.Trg, t.Trg), f(m.Prc, t.Prc),
      f(m.Tbl, t.Tbl), f(m.Exc, t.Exc), f(m.Gnr, t.Gnr), f(m.Idx, t.Idx), f(m.Viw, t.Viw),
      f(m.Rol, t.Rol), f(m.Gnt, t.Gnt), f(m.Ctr, t.Ctr), f(m.Rul, t.Rul), f(m.Def, t.Def),
      f(m.Pkg, t.Pkg), f(m.Pbl, t.Pbl), f(m.Opr, t.Opr), f(m.Opc, t.Opc), f(m.Cnv, t.Cnv),
      f(m.Evt, t.Evt), f(m.Fnc, t.Fnc);
}

template <typename F>
void ForEachColumn(TCustomObjs& c, F&& f) {
  for (TTblData* t : c.Tbl)
    for (TFldData* fl : t->Flds) f(fl);
  for (TViwData* v : c.Viw)
    for (TFldData* fl : v->Flds) f(fl);
}

}  // namespace

void PairObjs(TCustomObjs& aMaster, TCustomObjs& aTarget) {
  for (TCustomObjs* c : {&aMaster, &aTarget}) {
    c->ForEachPrimaryList([](auto& l) { ClearRefs(l); });
    ForEachColumn(*c, [](TFldData* f) { Unpair(f); });
  }
  ForEachListPair(aMaster, aTarget, [](auto& m, auto& t) {
    const bool scan = std::is_same_v<std::remove_reference_t<decltype(m)>, TOwnedObjList<TCtrData>>;
    PairList(m, t, scan);
    PairList(t, m, scan);
  });
  for (TTblData* mt : aMaster.Tbl)
    if (auto tt = dynamic_cast<TTblData*>(mt->RefObj())) {
      PairInOrder(mt->Flds, tt->Flds);
      PairInOrder(tt->Flds, mt->Flds);
    }
  for (TViwData* mv : aMaster.Viw)
    if (auto tv = dynamic_cast<TViwData*>(mv->RefObj())) {
      PairInOrder(mv->Flds, tv->Flds);
      PairInOrder(tv->Flds, mv->Flds);
    }
}

void ResetObjCreated(TCustomObjs& aMaster, TCustomObjs& aTarget) {
  aMaster.ForEachPrimaryList([](auto& l) {
    for (auto* o : l) o->SetObjCreated(o->RefObj() != nullptr);
  });
  ForEachColumn(aMaster, [](TFldData* f) { f->SetObjCreated(f->RefObj() != nullptr); });
  aTarget.ForEachPrimaryList([](auto& l) {
    for (auto* o : l) o->SetObjCreated(true);
  });
  ForEachColumn(aTarget, [](TFldData* f) { f->SetObjCreated(true); });
}
