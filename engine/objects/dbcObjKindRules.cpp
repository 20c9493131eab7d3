/*
 * Supplies the kind-specific steps that the model's generic kind-rules interface asks for. Each
 * cascade override casts the TDbObj it is handed to one concrete kind (field, view, table,
 * trigger, procedure, domain, generator, package) and forwards to that kind's own method, or
 * queues that kind's statements. The collection overrides use dynamic_cast to decide which typed
 * list of a TCustomObjs receives an object, and they merge grants by MergeKey before filing them
 * under ObjKeyDef. UseObjectKindRules installs one static instance of these rules, and only on its
 * first call.
 */
#include "engine/objects/dbcObjKindRules.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Exc.h"
#include "engine/objects/dbcComp_Fld.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/objects/dbcUseKindRules.h"

void UseObjectKindRules() {
  // The function-local static makes InstallKindRules run on the first call only. The rules object
  // is itself static, so it outlives every later call that uses it.
  static const bool installed = [] {
    static const TObjKindRules rules;
    InstallKindRules(rules);
    return true;
  }();
  (void)installed;
}

// ---------------------------------------------------------------------------
// The kinds of TDbObj's cascades.

bool TObjKindRules::Computed(const TDbObj& aFld) const {
  // This cast is a static_cast with no check, so the caller must pass a field. The same holds for
  // the fixed kinds cast in the other cascade methods below.
  return static_cast<const TFldData&>(aFld).Computed();
}

void TObjKindRules::CreateStubComputed(TDbObj& aFld) const {
  static_cast<TFldData&>(aFld).CreateStubComputed();
}

void TObjKindRules::AssignStubComputed(TDbObj& aFld) const {
  static_cast<TFldData&>(aFld).AssignStubComputed();
}

void TObjKindRules::AssignStubBody(TDbObj& aViw) const {
  static_cast<TViwData&>(aViw).AssignStubBody();
}

void TObjKindRules::ForEachColumnOf(TDbObj& aObj, const std::function<void(TDbObj*)>& f) const {
  // Only tables and views carry column lists. Any other kind leads to no calls of f.
  if (auto tbl = dynamic_cast<TTblData*>(&aObj))
    for (TFldData* fl : tbl->Flds) f(fl);
  else if (auto viw = dynamic_cast<TViwData*>(&aObj))
    for (TFldData* fl : viw->Flds) f(fl);
}

void TObjKindRules::CreateTableSkipComputed(TDbObj& aTbl, bool aSkip) const {
  auto* tbl = static_cast<TTblData*>(&aTbl);
  // The skip flag is forced on only for the duration of CreateDependDef, and the old value is
  // restored afterwards. Passing false therefore keeps whatever was set: with old=true and
  // aSkip=false, the flag stays true during the call.
  bool old = tbl->SkipComputedDef();
  if (aSkip) tbl->SetSkipComputedDef(true);
  tbl->CreateDependDef();
  tbl->SetSkipComputedDef(old);
}

void TObjKindRules::KeepCreateBody(TDbObj& aTrg) const {
  // Copies the body as it stands at this moment into CreateBody.
  static_cast<TTrgData&>(aTrg).CreateBody = aTrg.Body();
}

void TObjKindRules::AddParamDescriptions(TDbObj& aPrc) const {
  auto* prc = static_cast<TPrcData*>(&aPrc);
  // A parameter with an empty description gets no statement. Inputs are handled before outputs, so
  // the statements are queued in that order.
  for (TFldData* p : prc->Params)
    if (!p->Description().empty()) p->AddDescriptionStatement();
  for (TFldData* p : prc->Returns)
    if (!p->Description().empty()) p->AddDescriptionStatement();
}

void TObjKindRules::EmptyUserProcedure(TDbObj& aPrc) const {
  auto* prc = static_cast<TPrcData*>(&aPrc);
  // Only a body that is not already empty is replaced, so repeated calls change nothing.
  if (!prc->HasEmptyBody()) prc->AssignEmptyBody(true);
}

void TObjKindRules::EmptyUserTrigger(TDbObj& aTrg) const {
  auto* trg = static_cast<TTrgData*>(&aTrg);
  // The empty body and the alter statement that writes it are added together, and only when the
  // body was not already empty.
  if (!trg->HasEmptyBody()) {
    trg->SetBody(TTrgData::EmptyBody());
    trg->AddStatement(trg->AlterDef(), stTrigger, trg->ObjName(), dboTrigger, odbEmpty);
  }
}

void TObjKindRules::PackageLetGoOf(TDbObj& aPkg, TDbObj& aUsed) const {
  static_cast<TPkgData&>(aPkg).LetGoOf(aUsed);
}

bool TObjKindRules::DropDomainCheck(TDbObj& aDmn) const {
  auto* dmn = static_cast<TDmnData*>(&aDmn);
  // With no check to drop, or when DomainCheckReplaced holds, nothing is queued and false tells
  // the caller so.
  if (dmn->Data()->CheckDef.empty() || DomainCheckReplaced(*dmn)) return false;
  dmn->AddStatement("ALTER DOMAIN " + dmn->QuoteIdent(dmn->ObjName()) + " DROP CONSTRAINT",
                    stStatement, dmn->ObjName(), dboDomain, odbAlter);
  // Clearing the definition and its source after queuing the drop makes a second call return
  // false.
  dmn->Data()->CheckDef.clear();
  dmn->Data()->CheckSource.clear();
  return true;
}

bool TObjKindRules::EmptyOwnBody(TDbObj& aPrc) const {
  auto* self = static_cast<TPrcData*>(&aPrc);
  // Unlike EmptyUserProcedure, this queues no statement. It returns true only when it actually
  // swapped in the empty body.
  if (self->HasEmptyBody()) return false;
  aPrc.SetBody(self->EmptyBody());
  return true;
}

bool TObjKindRules::CreateUsedProcedureStub(TDbObj& aUser, TDbObj& aPrc) const {
  auto* prc = static_cast<TPrcData*>(&aPrc);
  TCustomObjs* objs = aUser.Objs();
  TCustomObjs* target = objs ? objs->ObjsTarget() : nullptr;
  // A procedure that already has an identical counterpart in the target collection needs no stub.
  if (target && prc->SameIn(*target)) return false;
  // The empty-create statement is queued only for the InterBase and abstract database types. The
  // description statement and the flags below are set for every type.
  if (aUser.DatabaseType() == dbInterBase || aUser.DatabaseType() == dbAbstract)
    aUser.AddStatement(prc->EmptyDef(), stProcedure, prc->ObjName(), prc->ObjType(),
                       odbEmptyCreate);
  // Its comment goes with it, as with the stubs of the routine passes.
  if (aUser.CompareObjects().Contains(coDescription) && !prc->Description().empty())
    prc->AddDescriptionStatement();
  // An external procedure has no body to restore.
  prc->SetRestoreBody(!prc->IsExternal());
  prc->SetObjCreated(true);
  return true;
}

std::string TObjKindRules::GeneratorDefWithOptions(const TDbObj& aGen) const {
  return static_cast<const TGnrData&>(aGen).DefWithOptions();
}

void TObjKindRules::ReleaseParameterTypes(const TDbObj& aUsed) const {
  ::ReleaseParameterTypes(aUsed);
}

// ---------------------------------------------------------------------------
// The kinds of the collections.

int TObjKindRules::FileByClass(TCustomObjs& aObjs, const std::string& aKey,
                               std::unique_ptr<TDbObj>& aObj) const {
  // The raw pointer is taken first because aObj is released before the object is owned again by a
  // typed holder.
  TDbObj* raw = aObj.get();
  // Files the object into list l when it is of the list's class.
  auto file = [&](auto& l) -> int {
    using T = std::remove_pointer_t<decltype(l.Object(0))>;
    // -2 means "not this list's class, try the next list"; any other value is TryAdd's answer.
    auto* typed = dynamic_cast<T*>(raw);
    if (!typed) return -2;
    // Ownership moves from aObj into holder for TryAdd. On a negative result the object goes back
    // into aObj, so the caller still owns what was refused. When no list matches, aObj is never
    // touched and -2 comes back.
    std::unique_ptr<T> holder(typed);
    aObj.release();
    int i = l.TryAdd(aKey, holder);
    if (i < 0) aObj.reset(holder.release());  // refused: back to the caller
    return i;
  };
  // The classes in the order they are tested.
  int r = file(aObjs.Udf);
  // The first list whose class dynamic_cast accepts wins, so this order decides where an object
  // that fits several classes is filed.
  if (r == -2) r = file(aObjs.Dmn);
  if (r == -2) r = file(aObjs.Tbl);
  if (r == -2) r = file(aObjs.Viw);
  if (r == -2) r = file(aObjs.Fnc);
  if (r == -2) r = file(aObjs.Prc);
  if (r == -2) r = file(aObjs.Trg);
  if (r == -2) r = file(aObjs.Idx);
  if (r == -2) r = file(aObjs.Gnr);
  if (r == -2) r = file(aObjs.Ctr);
  if (r == -2) r = file(aObjs.Exc);
  if (r == -2) r = file(aObjs.Gnt);
  if (r == -2) r = file(aObjs.Pkg);
  if (r == -2) r = file(aObjs.Rol);
  return r;
}

void TObjKindRules::FileConstraint(TCustomObjs& aObjs, const std::string& aKey,
                                   TDbObj* aObj) const {
  const std::string& key = aKey;
  // Non-constraints, and constraint types not listed here, are filed nowhere.
  if (auto ctr = dynamic_cast<TCtrData*>(aObj)) {
    switch (ctr->ctType()) {
      case ctPKey:
        aObjs.Prk.Add(key, ctr);
        break;
      case ctFKey:
        aObjs.Frk.Add(key, ctr);
        break;
      case ctUnique:
        aObjs.Unq.Add(key, ctr);
        break;
      case ctCheck:
        aObjs.Chk.Add(key, ctr);
        break;
      case ctReferences:
        aObjs.Ref.Add(key, ctr);
        break;
      case ctDefault:
        aObjs.Cdf.Add(key, ctr);
        break;
      default:
        break;
    }
  }
}

TGntData* TObjKindRules::AddGrant(TCustomObjs& aObjs, std::unique_ptr<TGntData>& aGnt) const {
  // The argument is emptied in every case. A null grant returns nullptr.
  std::unique_ptr<TGntData> gntData = std::move(aGnt);
  if (!gntData) return nullptr;
  // A grant of the same merge key takes its privileges or columns.
  const std::string merge = gntData->MergeKey();
  // The first filed grant with an equal merge key absorbs the new one. The new grant is then
  // destroyed with gntData, and nullptr is returned, just as for a null input.
  for (TGntData* f : aObjs.Gnt)
    if (f->MergeKey() == merge) {
      f->Absorb(*gntData);
      return nullptr;
    }
  std::string key = gntData->ObjKeyDef();
  // A grant with no match is filed under its ObjKeyDef, and the result of Add is returned.
  return aObjs.Gnt.Add(std::move(key), std::move(gntData));
}

std::vector<TGntData*> TObjKindRules::AddGrants(
    TCustomObjs& aObjs, std::vector<std::unique_ptr<TGntData>>& aGrantsIn) const {
  // Takes every grant, so the caller's vector is left empty whatever happens.
  std::vector<std::unique_ptr<TGntData>> aGrants = std::move(aGrantsIn);
  aGrantsIn.clear();
  // Each merge key to the first grant of that key, and whether it is filed.
  std::unordered_map<std::string, std::pair<TGntData*, bool>> byKey;
  // Filed grants seed the map, flagged true. try_emplace keeps the first grant of any duplicate
  // key.
  for (TGntData* f : aObjs.Gnt) byKey.try_emplace(f->MergeKey(), f, true);
  bool mergedIntoFiled = false;
  std::vector<std::pair<std::string, std::unique_ptr<TGntData>>> fresh;
  for (std::unique_ptr<TGntData>& g : aGrants) {
    if (!g) continue;
    // A key seen before, whether on a filed grant or on a fresh one, is absorbed into that first
    // holder. For example, with nothing filed, A(k1), B(k1), C(k2) gives fresh = A, C, and B
    // merged into A.
    auto [it, added] = byKey.try_emplace(g->MergeKey(), g.get(), false);
    if (!added) {
      it->second.first->Absorb(*g);
      // Absorbing into an already filed grant may change its definition and thus its list key,
      // which calls for the re-sort at the end.
      mergedIntoFiled = mergedIntoFiled || it->second.second;
      continue;
    }
    fresh.emplace_back(std::string(), std::move(g));
  }
  // Keys once every merge is done; in order, the list files each at its end.
  for (auto& [key, g] : fresh) key = g->ObjKeyDef();
  const bool cs = aObjs.Gnt.CaseSensitive();
  // stable_sort uses the list's own case sensitivity, and grants with equal keys keep their input
  // order.
  std::stable_sort(fresh.begin(), fresh.end(), [cs](const auto& a, const auto& b) {
    return CompareKeys(a.first, b.first, cs) < 0;
  });
  std::vector<TGntData*> filed;
  filed.reserve(fresh.size());
  for (auto& [key, g] : fresh)
    if (TGntData* f = aObjs.Gnt.Add(std::move(key), std::move(g))) filed.push_back(f);
  if (mergedIntoFiled) SortGrants(aObjs);
  return filed;
}

void TObjKindRules::SortGrants(TCustomObjs& aObjs) const {
  auto& Gnt = aObjs.Gnt;
  // Every key is rebuilt from the grant's current definition before sorting, because merges can
  // change definitions.
  for (int i = 0; i < Gnt.Count(); ++i) Gnt.SetKey(i, Gnt[i]->ObjKeyDef());
  Gnt.Sort();
}

void TObjKindRules::ResolveDependField(TCustomObjs& aObjs, TDbObj*& d1Obj, TDbObj*& d2Obj,
                                       std::string& fld, std::int32_t aPosX,
                                       std::int32_t aPosY) const {
  // A field name on a table or view dependency retargets d2Obj to that field and clears fld to
  // mark the name as resolved. An unknown name leaves both as they were.
  if (auto tbl = dynamic_cast<TTblData*>(d2Obj)) {
    if (TFldData* f = tbl->FieldByName(fld)) d2Obj = f, fld.clear();
  } else if (auto viw = dynamic_cast<TViwData*>(d2Obj)) {
    if (TFldData* f = viw->FieldByName(fld)) d2Obj = f, fld.clear();
  } else if (auto tbl1 = dynamic_cast<TTblData*>(d1Obj);
             tbl1 && (dynamic_cast<TCtrData*>(d2Obj) || dynamic_cast<TDmnData*>(d2Obj))) {
    // A table that depends on a constraint or domain is linked at table level first, with no
    // field. Then d1Obj narrows to the table's field when one is found.
    aObjs.LinkDepend(d1Obj, d2Obj, "", aPosX, aPosY);
    if (TFldData* f = tbl1->FieldByName(fld)) d1Obj = f, fld.clear();
  } else if (dynamic_cast<TPrcData*>(d2Obj)) {
    // For a procedure, the field name is dropped without any lookup.
    fld.clear();
  }
}

TRolData* TObjKindRules::FindRole(const TCustomObjs& aObjs, const std::string& aName,
                                  TRoleSort aSort) const {
  // Login maps to usrLgn, User to usrUsr, and any other sort to usrRol. A role matches only on
  // both its type and an exactly equal name, and the first match is returned.
  const TUserType aType = aSort == TRoleSort::Login  ? usrLgn
                          : aSort == TRoleSort::User ? usrUsr
                                                     : usrRol;
  for (TRolData* r : aObjs.Rol)
    if (r->UserType == aType && r->ObjName() == aName) return r;
  return nullptr;
}

TFldData* TObjKindRules::TableField(TTblData* t, const std::string& aField) const {
  return t ? t->FieldByName(aField) : nullptr;
}

TFldData* TObjKindRules::ViewField(TViwData* v, const std::string& aField) const {
  return v ? v->FieldByName(aField) : nullptr;
}

TFldData* TObjKindRules::ProcParam(TPrcData* p, const std::string& aParam) const {
  if (!p) return nullptr;
  // Inputs are searched before outputs, so a name found in both yields the input parameter.
  if (TFldData* f = p->Params.ObjectOf(aParam)) return f;
  return p->Returns.ObjectOf(aParam);
}

void TObjKindRules::ForEachColumn(TCustomObjs& c, const std::function<void(TDbObj*)>& f) const {
  // Table columns come before view columns, each in list order.
  for (TTblData* t : c.Tbl)
    for (TFldData* fl : t->Flds) f(fl);
  for (TViwData* v : c.Viw)
    for (TFldData* fl : v->Flds) f(fl);
}

void TObjKindRules::ForEachPairedColumnLists(
    TCustomObjs& aMaster,
    const std::function<void(TOwnedObjList<TFldData>&, TOwnedObjList<TFldData>&)>& f) const {
  // A pair is made only when the master's RefObj is of the same kind. Objects with no such
  // counterpart are skipped.
  for (TTblData* mt : aMaster.Tbl)
    if (auto tt = dynamic_cast<TTblData*>(mt->RefObj())) f(mt->Flds, tt->Flds);
  for (TViwData* mv : aMaster.Viw)
    if (auto tv = dynamic_cast<TViwData*>(mv->RefObj())) f(mv->Flds, tv->Flds);
}
