#include "engine/objects/dbcComp_Prc.h"

#include <stdexcept>

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/objects/dbcUseKindRules.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"

namespace {

// Adds a comment statement that carries its own delimiters (or none).
void Comment(TCustomSQLExec& aExec, const std::string& aText) {
  aExec.AddComment(aText);
}
// Adds "/* " + text + " */".
void GenComment(TCustomSQLExec& aExec, const TDbObj& aObj, const std::string& aText) {
  aExec.AddComment(aObj.GenComment(aText));
}

// Each parameter's StoredDef (its default as stored) followed by "," CR LF,
// the last separator left out.
std::string ParamList(const TFldList& aList) {
  std::string r;
  for (TFldData* p : aList) {
    if (!r.empty()) r += std::string(",") + CRLF;
    r += p->StoredDef();
  }
  return r;
}

}  // namespace

TPrcData::TPrcData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  BecomeKind(*this, dboProcedure, TKindClass::Procedure);
}

std::string TPrcData::ParamDef(bool ReturnsDef) const {
  std::string r;
  if (!Params.Empty()) r += "(" + ParamList(Params) + ")" + CRLF;
  if (ReturnsDef && !Returns.Empty()) r += " RETURNS(" + ParamList(Returns) + ")" + CRLF;
  return r;
}

std::string TPrcData::DefText(const char* aVerb, const std::string& aBody) const {
  if (IsExternal())
    return std::string(aVerb) + "PROCEDURE " + QuoteIdent(ObjName()) + ParamDef(true) +
           ExternalDef();
  return std::string(aVerb) + "PROCEDURE " + QuoteIdent(ObjName()) + ParamDef(true) +
         SqlSecurityDef() + " AS" + CRLF + aBody;
}

std::string TPrcData::SqlSecurityDef() const {
  return SqlSecurity.empty() ? std::string() : " SQL SECURITY " + SqlSecurity + CRLF;
}

std::string TPrcData::ExternalDef() const {
  std::string r = " EXTERNAL NAME " + QuoteSqlLiteral(EntryPoint, dbInterBase) + " ENGINE " +
                  QuoteIdent(EngineName);
  if (!ExternalBody.empty()) r += " AS " + QuoteSqlLiteral(ExternalBody, dbInterBase);
  return r;
}

std::string TPrcData::Def() const {
  return DefText("CREATE ", Body());
}

std::string TPrcData::AlterDef() const {
  return DefText("ALTER ", Body());
}

std::string TPrcData::DropDef() const {
  if (CompExclude) return {};
  return (Func ? "DROP FUNCTION " : "DROP PROCEDURE ") + QuoteIdent(ObjName());
}

TPrcData* TPrcData::SameIn(const TCustomObjs& aObjs) const {
  return aObjs.GetProcedure(ObjName());
}

void TPrcData::DoBeforeCreate() {
  TDbObj::DoBeforeCreate();
  for (int i = 0; i < UseOf().Count(); ++i) {
    auto viw = dynamic_cast<TViwData*>(UseOf()[i]->Obj);
    if (viw) PrepareUsedView(*viw, "procedure", ObjName());
  }
}

void TPrcData::DoBeforeDrop() {
  // A domain whose check calls the routine stays with its columns: only its
  // check goes (the domain pass adds the master's again).
  if (TCustomSQLExec* exec = SQLExec())
    for (int i = 0; i < UseIn().Count(); ++i) {
      TDependObj* e = UseIn()[i];
      if (e->Active && e->Obj && dynamic_cast<TDmnData*>(e->Obj))
        TakeDownRoutineUser(*exec, *e, ObjName() + " (dropped)");
    }
  TDbObj::DoBeforeDrop();
  for (int i = 0; i < UseIn().Count(); ++i) {
    TDependObj* e = UseIn()[i];
    if (!e->Active || !e->Obj) continue;
    TFldData* fld = dynamic_cast<TFldData*>(e->Obj);
    if (!fld && !e->ObjField.empty())
      if (auto tbl = dynamic_cast<TTblData*>(e->Obj)) fld = tbl->FieldByName(e->ObjField);
    if (fld && fld->Computed()) {
      fld->DropDependDef();
      e->Active = false;
    }
  }
}

std::string TPrcData::EmptyBody() const {
  // An external routine keeps its declaration: there is nothing to empty.
  if (IsExternal()) return Body();
  return Returns.Empty() ? " BEGIN EXIT; END" : " BEGIN SUSPEND; END";
}

std::string TPrcData::EmptyDef() const {
  return CompExclude ? std::string() : DefText("CREATE ", EmptyBody());
}

std::string TPrcData::AlterEmptyDef() const {
  return CompExclude ? std::string() : DefText("ALTER ", EmptyBody());
}

void TPrcData::AssignEmptyBody(bool GenSQL) {
  if (!ObjCreated() || HasEmptyBody()) return;
  SetBody(EmptyBody());
  for (TDependObj* e : UseOf()) e->Active = false;
  if (TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr)
    if (TPrcData* m = SameIn(*master)) m->SetRestoreBody(true);
  if (GenSQL) {
    AddStatement(AlterDef(), stProcedure, ObjName(), ObjType(), odbEmpty);
    SetCurrentDefinition(Def());
  }
}

void TPrcData::SetRestoreBody(bool Value) {
  fRestoreBody = Value;
  if (auto twin = dynamic_cast<TPrcData*>(RefObj())) twin->fRestoreBody = Value;
}

namespace {

// aPrm as a parameter of aOwner, filed in aList (its inputs or its outputs)
// under its own name; nullptr for none.
TFldData* FileParam(TPrcData& aOwner, TFldList& aList, std::unique_ptr<TFldData> aPrm) {
  if (!aPrm) return nullptr;
  aPrm->SetObjType(dboParam);
  aPrm->OwnName = aOwner.ObjName();
  aPrm->OwnObj = &aOwner;
  std::string key = aPrm->ObjName();
  return aList.Add(std::move(key), std::move(aPrm));
}

}  // namespace

TFldData* TPrcData::AddParam(std::unique_ptr<TFldData> aPrm) {
  return FileParam(*this, Params, std::move(aPrm));
}

TFldData* TPrcData::AddReturn(std::unique_ptr<TFldData> aPrm) {
  return FileParam(*this, Returns, std::move(aPrm));
}

// ---------------------------------------------------------------------------
// Passes.

namespace {

const TRoutineWords kProcedureWords = {
    "Create Procedure...", "Alter Procedure...",   "Alter Procedure (Before Drop)...",
    "Drop Procedure...",   "Restore proc. body: ", "Alter empty procedure "};

}  // namespace

void CreateProceduresOf(TCustomObjs& aMaster, TCustomObjs& /*aTarget*/, TCustomSQLExec& aExec,
                        TCmpObjSetType aCompare) {
  CreateRoutines(RoutinesOf(aMaster.Prc), aExec, aCompare, kProcedureWords);
}

namespace {

// A parameter or output of the master routine is declared TYPE OF COLUMN of
// a view the script has still to make: the routine waits for the views
// (AlterProceduresOf makes it).
bool ParamsWaitForView(const TPrcData& aMaster) {
  const TCustomObjs* o = aMaster.Objs();
  if (!o || aMaster.ObjType() != dboProcedure) return false;
  for (const TFldList* l : {&aMaster.Params, &aMaster.Returns})
    for (const TFldData* p : *l)
      if (!p->TypeOfTbl.empty())
        if (const TViwData* v = o->GetView(p->TypeOfTbl); v && !v->ObjCreated()) return true;
  return false;
}

}  // namespace

void CreateRoutines(const TRoutineList& aMaster, TCustomSQLExec& aExec, TCmpObjSetType aCompare,
                    const TRoutineWords& aWords) {
  bool any = false;
  for (TPrcData* m : aMaster) {
    if (m->RefObj() || m->ObjCreated() || m->CompExclude || ParamsWaitForView(*m)) continue;
    if (!any) GenComment(aExec, *m, aWords.Create);
    any = true;
    aExec.Add(m->EmptyDef(), stProcedure, m->ObjFullName(), m->ObjType(), odbEmptyCreate);
    m->SetRestoreBody(!m->IsExternal());
    m->SetObjCreated(true);
    if (aCompare.Contains(coDescription)) {
      // The parameters' comments follow the body that is written back; an
      // external routine has none to write back and is whole already.
      if (!m->Description().empty()) aExec.AddDescription(m);
      if (m->IsExternal())
        for (const TFldList* l : {&m->Params, &m->Returns})
          for (TFldData* p : *l)
            if (!p->Description().empty()) aExec.AddDescription(p);
    }
  }
  if (any) Comment(aExec, CRLF);
}

namespace {

// Gives master routine m its new parameter list ahead of its body: with an
// empty body, or whole when it is external (its declaration is all of it).
void AddNewParamList(TCustomSQLExec& aExec, const TPrcData& m, const std::string& aEmptyWord) {
  const bool external = m.IsExternal();
  GenComment(
      aExec, m,
      (external ? std::string("Declare ") : aEmptyWord) + m.ObjName() + " with new param-list");
  aExec.Add(m.AlterEmptyDef(), stProcedure, m.ObjName(), m.ObjType(),
            external ? odbAlter : odbEmpty);
}

// The parameter lists (or results) of a master procedure and its target twin
// differ.
bool ParamsDiffer(const TPrcData& m, const TPrcData& t) {
  return m.SignatureDef() != t.SignatureDef();
}

// M's Def text as it stands with the empty body.
std::string DefWithEmptyBody(TPrcData& m) {
  std::string body = m.Body();
  m.SetBody(m.EmptyBody());
  std::string d = m.Def();
  m.SetBody(body);
  return d;
}

// The target's twin then holds the master's comments, so that a later pass
// does not write them again.
void DescriptionsIfChanged(TCustomSQLExec& aExec, TPrcData& m, TPrcData& t) {
  if (m.Description() != t.Description()) {
    aExec.AddDescription(&m);
    t.SetDescription(m.Description());
  }
  for (const TFldList* l : {&m.Params, &m.Returns})
    for (TFldData* p : *l) {
      TFldData* tp = t.Params.ObjectOf(p->ObjName());
      if (!tp) tp = t.Returns.ObjectOf(p->ObjName());
      if (!tp) {
        // A new parameter: its comment once (the pass runs twice), none when
        // it has none.
        if (!p->Description().empty() && !p->ObjCreated()) aExec.AddDescription(p);
        p->SetObjCreated(true);
        continue;
      }
      if (tp->Description() != p->Description()) aExec.AddDescription(p);
      if (tp) tp->SetDescription(p->Description());
    }
}

// M's parameter list differs from T's, T's definition differs from M's, and
// T has not been given the new parameter list yet.
bool NewParamsPending(TPrcData& m, TPrcData& t) {
  return ParamsDiffer(m, t) && m.CurrentDefinition() != t.CurrentDefinition() &&
         t.CurrentDefinition() != DefWithEmptyBody(m);
}

// Before T's parameter list changes: its calling procedures and its triggers
// get their empty bodies, the views that read it are dropped.
void EmptyUsersForParamChange(TCustomSQLExec& aExec, TPrcData* t) {
  for (int i = 0; i < t->UseIn().Count(); ++i) {
    TDependObj* e = t->UseIn()[i];
    if (!e->Active || !e->Obj) continue;
    if (auto p = dynamic_cast<TPrcData*>(e->Obj)) {
      if (!p->HasEmptyBody()) {
        GenComment(aExec, *p,
                   " Empty " + p->ObjName() + " for " + t->ObjName() + "(param list change) ");
        p->AssignEmptyBody(true);
        p->SetCurrentDefinition(p->Def());
      }
      e->Active = false;
    } else if (auto trg = dynamic_cast<TTrgData*>(e->Obj)) {
      trg->AssignEmptyBody();
      trg->SetCurrentDefinition(trg->Def());
      e->Active = false;
    } else if (auto viw = dynamic_cast<TViwData*>(e->Obj)) {
      if (viw->ObjCreated()) {
        GenComment(aExec, *viw,
                   "Drop view " + viw->ObjName() + " for " + t->ObjName() + "(param list change)");
        viw->DropDependDef();
        viw->SetCurrentDefinition("");
      }
      e->Active = false;
    } else if (dynamic_cast<TFncData*>(t)) {
      // A function is also called from computed columns and checks: they go
      // before its signature changes and come back through their own passes.
      TFldData* fld = dynamic_cast<TFldData*>(e->Obj);
      if (!fld && !e->ObjField.empty())
        if (auto tbl = dynamic_cast<TTblData*>(e->Obj)) fld = tbl->FieldByName(e->ObjField);
      if (fld && fld->Computed() && fld->ObjCreated()) {
        // Its expression becomes a placeholder; the comparison of columns
        // gives it the master's expression again.
        fld->AssignStubComputed();
        e->Active = false;
      } else {
        TakeDownRoutineUser(aExec, *e, t->ObjName() + "(param list change)");
      }
    }
  }
}

}  // namespace

bool ParamsDeclaredBy(const TPrcData& aPrc, const TDbObj& aUsed) {
  auto declares = [&aUsed](const TFldData& p) {
    if (p.FieldType != iftDomain) return false;
    if (dynamic_cast<const TDmnData*>(&aUsed))
      return p.TypeOfTbl.empty() && p.DomainName.str() == aUsed.ObjName();
    if (dynamic_cast<const TTblData*>(&aUsed)) return p.TypeOfTbl.str() == aUsed.ObjName();
    if (auto f = dynamic_cast<const TFldData*>(&aUsed);
        f && dynamic_cast<const TTblData*>(f->OwnObj))
      return p.TypeOfTbl.str() == f->OwnName && p.TypeOfFld.str() == f->ObjName();
    return false;
  };
  for (const TFldData* p : aPrc.Params)
    if (declares(*p)) return true;
  for (const TFldData* p : aPrc.Returns)
    if (declares(*p)) return true;
  return false;
}

void ReleaseParameterTypes(const TDbObj& aUsed) {
  TCustomObjs* target = aUsed.Objs();
  TCustomObjs* master = target ? target->ObjsMaster() : nullptr;
  if (!master) return;
  for (TPrcData* t : target->Prc) {
    auto m = dynamic_cast<TPrcData*>(t->RefObj());
    // (One the master declares the same way keeps to it: a column rebuilt
    // under it, say.)
    if (!m || m->CompExclude || !t->ObjCreated() || !ParamsDeclaredBy(*t, aUsed) ||
        ParamsDeclaredBy(*m, aUsed))
      continue;
    const std::string alter = m->AlterEmptyDef();
    if (alter.empty() || t->CurrentDefinition() == alter) continue;
    t->AddStatement(alter, stProcedure, t->ObjName(), t->ObjType(), odbEmpty);
    t->SetCurrentDefinition(alter);
    t->SetBody(t->EmptyBody());
    for (TDependObj* e : t->UseOf()) e->Active = false;
    m->SetRestoreBody(true);
  }
}

bool TakeDownRoutineUser(TCustomSQLExec& aExec, TDependObj& aUse, const std::string& aWhy) {
  TDbObj* user = aUse.Obj;
  if (auto ctr = dynamic_cast<TCtrData*>(user)) {
    if (ctr->ObjCreated()) {
      GenComment(aExec, *ctr, "Drop check " + ctr->ObjName() + " for " + aWhy);
      ctr->DropDependDef();
    }
  } else if (auto dmn = dynamic_cast<TDmnData*>(user)) {
    // The domain stays; its check goes, and the domain pass adds the master's.
    TFldData& data = *dmn->Data();
    if (dmn->ObjCreated() && !data.CheckDef.empty()) {
      GenComment(aExec, *dmn, "Drop check of domain " + dmn->ObjName() + " for " + aWhy);
      aExec.Add("ALTER DOMAIN " + dmn->QuoteIdent(dmn->ObjName()) + " DROP CONSTRAINT", stStatement,
                dmn->ObjName(), dboDomain, odbAlter);
      data.CheckDef.clear();
      data.CheckSource.clear();
    }
  } else if (auto idx = dynamic_cast<TIdxData*>(user)) {
    if (idx->ObjCreated()) {
      GenComment(aExec, *idx, "Drop index " + idx->ObjName() + " for " + aWhy);
      idx->DropDependDef();
    }
  } else {
    return false;
  }
  aUse.Active = false;
  return true;
}

void AlterProceduresOf(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                       TCmpObjSetType aCompare,
                       const std::function<std::string(const std::string&)>& aQuote) {
  // The procedures that waited for the views they take parameter types of.
  CreateRoutines(RoutinesOf(aMaster.Prc), aExec, aCompare, kProcedureWords);
  AlterRoutines(RoutinesOf(aMaster.Prc), RoutinesOf(aTarget.Prc), aMaster, aTarget, aExec, aCompare,
                kProcedureWords, aQuote);
}

void AlterRoutines(const TRoutineList& aMasterList, const TRoutineList& aTargetList,
                   TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                   TCmpObjSetType aCompare, const TRoutineWords& aWords,
                   const std::function<std::string(const std::string&)>& aQuote) {
  // 1. Before a parameter list changes, what uses the procedure in the target
  //    goes empty: calling procedures and triggers get their placeholder bodies
  //    (restored later), views are dropped (the second view creation pass puts
  //    them back). The server refuses the new parameter list while compiled
  //    users of the old one remain.
  //    A procedure left out of the comparison keeps its parameters.
  for (TPrcData* m : aMasterList) {
    auto t = dynamic_cast<TPrcData*>(m->RefObj());
    if (t && !m->CompExclude && NewParamsPending(*m, *t)) EmptyUsersForParamChange(aExec, t);
  }
  // 2. A procedure whose parameters change and that procedures use gets the
  //    new parameter list with the empty body first.
  for (TPrcData* t : aTargetList) {
    auto m = dynamic_cast<TPrcData*>(t->RefObj());
    if (!m || m->CompExclude || !NewParamsPending(*m, *t)) continue;
    bool usedByProc = false;
    for (const TDependObj* e : m->UseIn())
      if (dynamic_cast<TPrcData*>(e->Obj)) usedByProc = true;
    if (usedByProc) AddNewParamList(aExec, *m, aWords.EmptyNew);
    t->AssignEmptyBody(false);
    t->SetCurrentDefinition(DefWithEmptyBody(*m));
  }
  // 3. Changed and new procedures.
  bool any = false;
  for (TPrcData* m : aMasterList) {
    if (m->CompExclude) continue;
    auto t = dynamic_cast<TPrcData*>(m->RefObj());
    if (t && m->Def() == t->CurrentDefinition()) {
      if (aCompare.Contains(coDescription)) DescriptionsIfChanged(aExec, *m, *t);
      continue;
    }
    if (!any) GenComment(aExec, *m, aWords.Alter);
    any = true;
    // Neither the signature nor the body changes (a function's DETERMINISTIC
    // alone): the routine is altered in place, its users stay as they are.
    const bool inPlace =
        t && t->CurrentDefinition() == t->Def() && !ParamsDiffer(*m, *t) && m->Body() == t->Body();
    if (t && !inPlace) {
      for (int i = 0; i < t->UseOf().Count(); ++i) {
        auto x = dynamic_cast<TPrcData*>(t->UseOf()[i]->Obj);
        if (!x) continue;
        auto xm = dynamic_cast<TPrcData*>(x->RefObj());
        if (!xm || !ParamsDiffer(*xm, *x) || t->HasEmptyBody()) continue;
        GenComment(aExec, *m,
                   "Params list changed into " +
                       (aQuote ? aQuote(x->ObjName()) : m->QuoteIdent(x->ObjName())) + "... ");
        GenComment(aExec, *m, "Empty: " + t->ObjName());
        t->AssignEmptyBody(true);
        t->SetCurrentDefinition(t->Def());
      }
      for (int i = 0; i < t->UseIn().Count(); ++i) {
        auto d = dynamic_cast<TPrcData*>(t->UseIn()[i]->Obj);
        if (!d) continue;
        TPrcData* dt = d->SameIn(aTarget);
        if (!dt) throw std::runtime_error("Procedure not found: " + d->ObjName());
        if (!d->SameIn(aMaster) || dt->HasEmptyBody()) continue;
        GenComment(aExec, *m, "empty dependent procedure body");
        GenComment(aExec, *m, "Clear: " + d->ObjName() + " for: " + m->ObjName());
        dt->AssignEmptyBody(true);
        dt->SetCurrentDefinition(dt->Def());
      }
    }
    for (int i = 0; i < m->UseOf().Count(); ++i) {
      TDependObj* e = m->UseOf()[i];
      if (!e->Active || !e->Obj) continue;
      if ((dynamic_cast<TViwData*>(e->Obj) || dynamic_cast<TTblData*>(e->Obj)) &&
          !e->Obj->ObjCreated()) {
        e->Obj->CreateDependDef();
      } else if (auto p = dynamic_cast<TPrcData*>(e->Obj)) {
        auto pt = dynamic_cast<TPrcData*>(p->RefObj());
        if (pt && ParamsDiffer(*p, *pt) && p->Def() != pt->CurrentDefinition()) {
          aExec.Add(p->AlterDef(), stProcedure, p->ObjName(), p->ObjType(), odbAlter);
          pt->SetCurrentDefinition(p->Def());
        }
      }
    }
    if (t && m->Def() != t->CurrentDefinition()) {
      m->DoBeforeCreate();
      GenComment(aExec, *m, "Alter (" + m->ObjName() + ")");
      aExec.Add(m->AlterDef(), stProcedure, m->ObjName(), m->ObjType(), odbAlter);
      t->SetCurrentDefinition(m->Def());
      m->SetRestoreBody(false);
      m->SetObjCreated(true);
    }
    if (t && aCompare.Contains(coDescription)) DescriptionsIfChanged(aExec, *m, *t);
  }
  // 4. Bodies still to be written back.
  for (TPrcData* m : aMasterList) {
    if (m->CompExclude || !m->RestoreBody()) continue;
    auto t = dynamic_cast<TPrcData*>(m->RefObj());
    if (t && t->CurrentDefinition() == m->Def()) continue;
    GenComment(aExec, *m, aWords.Restore + m->ObjName());
    aExec.Add(m->AlterDef(), stProcedure, m->ObjName(), m->ObjType(), odbRestore);
    if (t) t->SetCurrentDefinition(m->Def());
    m->SetRestoreBody(false);
    if (aCompare.Contains(coDescription))
      for (const TFldList* l : {&m->Params, &m->Returns})
        for (TFldData* p : *l)
          if (!p->Description().empty()) aExec.AddDescription(p);
  }
}

void DropProceduresOf(TCustomObjs& /*aMaster*/, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                      TCmpObjSetType /*aCompare*/) {
  DropRoutines(RoutinesOf(aTarget.Prc), aExec, kProcedureWords);
}

void DropRoutines(const TRoutineList& aTarget, TCustomSQLExec& aExec, const TRoutineWords& aWords) {
  bool any = false;
  for (TPrcData* t : aTarget) {
    // A routine left out (CompExclude) stays as it is, body and all.
    if (t->RefObj() || t->CompExclude) continue;
    bool active = false;
    for (const TDependObj* e : t->UseOf())
      if (e->Active) active = true;
    if (active && upz::Trim(t->CurrentDefinition()) != upz::Trim(t->EmptyDef())) {
      if (!any) GenComment(aExec, *t, aWords.BeforeDrop);
      any = true;
      t->AssignEmptyBody(true);
    }
    for (TDependObj* e : t->UseOf()) e->Active = false;
  }
  if (any) Comment(aExec, CRLF);
  any = false;
  for (TPrcData* t : aTarget) {
    if (t->RefObj() || t->CompExclude || !t->ObjCreated()) continue;
    if (!any) GenComment(aExec, *t, aWords.Drop);
    any = true;
    t->DropDependDef();
  }
  if (any) Comment(aExec, CRLF);
}

void TPrcData::PrepareNewParams() {
  auto t = dynamic_cast<TPrcData*>(RefObj());
  TCustomSQLExec* exec = SQLExec();
  if (!t || !exec || !NewParamsPending(*this, *t)) return;
  EmptyUsersForParamChange(*exec, t);
  AddNewParamList(
      *exec, *this,
      dynamic_cast<TFncData*>(this) ? "Alter empty function " : "Alter empty procedure ");
  t->AssignEmptyBody(false);
  t->SetCurrentDefinition(DefWithEmptyBody(*this));
  SetRestoreBody(true);
}

void CreateProcedures(const TPassContext& aComparer) {
  if (aComparer.MObjs() && aComparer.TgtObjs() && aComparer.SQLExec())
    CreateProceduresOf(*aComparer.MObjs(), *aComparer.TgtObjs(), *aComparer.SQLExec(),
                       aComparer.CompareObjects());
}

void AlterProcedures(const TPassContext& aComparer) {
  if (aComparer.MObjs() && aComparer.TgtObjs() && aComparer.SQLExec())
    AlterProceduresOf(*aComparer.MObjs(), *aComparer.TgtObjs(), *aComparer.SQLExec(),
                      aComparer.CompareObjects(),
                      [&aComparer](const std::string& s) { return aComparer.QuoteIdent(s); });
}

void DropProcedures(const TPassContext& aComparer) {
  if (aComparer.MObjs() && aComparer.TgtObjs() && aComparer.SQLExec())
    DropProceduresOf(*aComparer.MObjs(), *aComparer.TgtObjs(), *aComparer.SQLExec(),
                     aComparer.CompareObjects());
}

void GateExternalEngines(const TPassContext& aComparer) {
  TCustomObjs* master = aComparer.MObjs();
  if (!master || aComparer.WritesForFirebird3()) return;
  auto hold = [&aComparer](TDbObj* o) { aComparer.Hold(o); };
  // The master's object with the grants on it; the target's twin stays as it is.
  auto holdBoth = [&hold](TDbObj* m, TDbObj* t) {
    hold(m);
    for (TDependObj* e : m->UseIn())
      if (dynamic_cast<TGntData*>(e->Obj)) hold(e->Obj);
    hold(t);
  };
  // A new or changed routine of an external engine (aWord: its kind).
  auto gate = [&](auto* m, bool aExternal, const std::string& aWord) {
    if (m->CompExclude || !aExternal) return;
    auto t = dynamic_cast<decltype(m)>(m->RefObj());
    if (t && t->Def() == m->Def()) return;
    aComparer.RequireFb3(aWord + " " + m->ObjName(), "external engine");
    holdBoth(m, t);
  };
  const TCmpObjSetType kinds = aComparer.CompareObjects();
  if (kinds.Contains(coProcedure))
    for (TPrcData* m : master->Prc) gate(m, m->IsExternal(), "PROCEDURE");
  if (kinds.Contains(coTrigger))
    for (TTrgData* m : master->Trg) gate(m, m->External(), "TRIGGER");
}

bool SameLines(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && a[i] == '\r') ++i;
    while (j < b.size() && b[j] == '\r') ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (a[i++] != b[j++]) return false;
  }
}
