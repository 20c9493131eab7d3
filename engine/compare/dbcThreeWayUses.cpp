/*
 * Builds, for each object of an extracted collection, the set of names it uses, keyed by the name
 * UsedName gives that object, so a used name can be looked up again as a user. AddLinks gathers
 * the engine's dependency links plus the links an object's own fields state: domain, table,
 * columns, referenced table, trigger table, granted object and role. ObjectUses walks every
 * primary list, and UsesOf does the same for one object.
 */
#include "engine/compare/dbcThreeWayUses.h"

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
#include "platform/StrUtils.h"

// A column with an owner is named "table.column"; a grant only by its object, so all grants on one
// object share one name.
std::string UsedName(const TDbObj& aObj) {
  if (auto* f = dynamic_cast<const TFldData*>(&aObj); f && !f->OwnName.empty())
    return f->OwnName + "." + f->ObjName();
  if (auto* g = dynamic_cast<const TGntData*>(&aObj)) return "GRANT ON " + g->GntObjName;
  // A constraint without a name: its table and its columns (a check: its
  // condition), as the dump writes them.
  if (auto* c = dynamic_cast<const TCtrData*>(&aObj); c && c->ObjName().empty()) {
    if (c->ctType() != ctCheck) return c->TblName() + " (" + c->FieldsSeq() + ")";
    std::string condition = upz::Trim(c->Source);
    // Drops the five letters of the leading keyword: a check "check (A > 0)" on T is named "T (A >
    // 0)".
    if (upz::StartsText(condition, "check")) condition = upz::Trim(condition.substr(5));
    return c->TblName() + " " + condition;
  }
  return aObj.ObjName();
}

namespace {

void AddLinks(const TDbObj& aUser, TObjectUses& aUses) {
  // The entry is made only on the first non-empty link, so an object that uses nothing adds no key
  // to the map.
  std::set<std::string>* uses = nullptr;
  auto add = [&](const std::string& used) {
    if (used.empty()) return;
    if (!uses) uses = &aUses[UsedName(aUser)];
    uses->insert(used);
  };
  // A view is linked to the domains of the columns it reads, so that it is
  // made again when one changes: those are the columns' uses, not its own.
  const bool view = dynamic_cast<const TViwData*>(&aUser) != nullptr;
  for (const TDependObj* e : aUser.UseOf()) {
    // Links with no object and links to the object itself are skipped.
    if (!e->Obj || e->Obj == &aUser) continue;
    if (view && dynamic_cast<const TDmnData*>(e->Obj)) continue;
    const std::string used = UsedName(*e->Obj);
    add(used);
    // A link to one field of an object also records "object.field".
    if (!e->ObjField.empty()) add(used + "." + e->ObjField.str());
  }
  if (auto* f = dynamic_cast<const TFldData*>(&aUser)) {
    add(f->DomainName.str());
    if (!f->OwnName.empty()) add(f->OwnName);
  }
  if (auto* c = dynamic_cast<const TCtrData*>(&aUser)) {
    add(c->TblName());
    for (TFldData* k : c->Flds) add(c->TblName() + "." + k->ObjName());
    add(c->RefTblName());
    for (TFldData* k : c->RefFlds) add(c->RefTblName() + "." + k->ObjName());
  }
  if (auto* x = dynamic_cast<const TIdxData*>(&aUser)) {
    add(x->TblName);
    for (TFldData* k : x->Flds) add(x->TblName + "." + k->ObjName());
  }
  if (auto* t = dynamic_cast<const TTrgData*>(&aUser)) add(t->OwnName());
  if (auto* g = dynamic_cast<const TGntData*>(&aUser)) {
    add(g->GntObjName);
    if (g->GntUserType == dboRole) add(g->User);
  }
}

}  // namespace

std::set<std::string> UsesOf(const TDbObj& aObj) {
  TObjectUses one;
  AddLinks(aObj, one);
  // AddLinks writes under one key only, so the first entry holds the whole set; the local map lets
  // it be moved out.
  return one.empty() ? std::set<std::string>() : std::move(one.begin()->second);
}

TObjectUses ObjectUses(TCustomObjs& aObjs) {
  TObjectUses r;
  aObjs.ForEachPrimaryList([&](auto& list) {
    for (const TDbObj* obj : list) {
      AddLinks(*obj, r);
      // Columns of tables and views are also walked as users, under their "table.column" names.
      if (auto* t = dynamic_cast<const TTblData*>(obj))
        for (TFldData* f : t->Flds) AddLinks(*f, r);
      if (auto* v = dynamic_cast<const TViwData*>(obj))
        for (TFldData* f : v->Flds) AddLinks(*f, r);
    }
  });
  return r;
}
