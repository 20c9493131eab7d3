/*
 * Models two kinds of function and writes the comparison passes for each. TUdfData is an external
 * function; its DECLARE text is built from its owned arguments and result. Around its own drop it
 * takes down the target views and computed columns that use it, and afterwards it creates the
 * master's again. CreateFunctions skips any name that a target PSQL function holds, and
 * AlterFunctions later declares those once that function is gone. TFncData is a PSQL or
 * external-engine function; it reuses the procedure machinery by overriding its definition texts,
 * and its passes hand off to the shared routine passes only for a Firebird 3 script.
 */
#include "engine/objects/dbcComp_Fnc.h"

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcComp_FldAlter.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/objects/dbcUseKindRules.h"
#include "engine/script/dbcSQL_Exec.h"

// The result field is made with the function and points back to it as owner, so Def always has a
// result to write.
TUdfData::TUdfData(TCustomObjs* aObjs) : TDbObj(aObjs), fRtnFld(std::make_unique<TFldData>(aObjs)) {
  BecomeKind(*this, dboFunction);
  fRtnFld->OwnObj = this;
}

TFldData* TUdfData::AddArg(std::unique_ptr<TFldData> aArg) {
  // A null argument adds nothing and returns null. Otherwise the argument gets this function's
  // name and pointer as owner and is appended under an empty key, so argument order is call order.
  if (!aArg) return nullptr;
  aArg->OwnName = ObjName();
  aArg->OwnObj = this;
  return PrmList.Add(std::string(), std::move(aArg));
}

std::string TUdfData::Def() const {
  std::string r = "DECLARE EXTERNAL FUNCTION " + QuoteIdent(ObjName()) + CRLF;
  // With no arguments the argument line and its CR LF are left out, so RETURNS follows the name's
  // line directly.
  if (!PrmList.Empty()) {
    for (int i = 0; i < PrmList.Count(); ++i) {
      if (i > 0) r += ", ";
      r += PrmList[i]->Def();
    }
    r += CRLF;
  }
  r += "RETURNS " + fRtnFld->Def();
  if (FreeIt) r += " FREE_IT";
  r += CRLF;
  return r + "ENTRY_POINT " + QuoteSqlLiteral(EntryPoint, dbInterBase) + " MODULE_NAME " +
         QuoteSqlLiteral(ModuleName, dbInterBase);
}

void TUdfData::DoBeforeDrop() {
  TDbObj::DoBeforeDrop();
  // Without a target collection, only entries that point straight at a field are handled, and no
  // view is looked up.
  TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr;
  for (int i = 0; i < UseIn().Count(); ++i) {
    TDependObj* e = UseIn()[i];
    TFldData* fld = dynamic_cast<TFldData*>(e->Obj);
    // An entry that names a column but carries no object is resolved to the target's field by its
    // table and column names.
    if (!fld && !e->ObjField.empty() && target)
      fld = target->GetTableField(e->ObjName(), e->ObjField);
    if (!fld) continue;
    // A field owned by a target view stands for a view column. The whole view is dropped if it
    // still exists, and the entry is marked inactive either way.
    if (TViwData* v = target ? target->GetView(fld->OwnName) : nullptr) {
      if (v->ObjCreated()) v->DropDependDef();
      e->Active = false;
    } else if (fld->Computed() && fld->ObjCreated()) {
      fld->DropDependDef();
      e->Active = false;
    }
  }
}

void TUdfData::DoAfterDrop() {
  TDbObj::DoAfterDrop();
  TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr;
  if (!master) return;
  // Only entries carrying a field object are looked at. A view or computed column is created only
  // when not already marked created, so nothing is made twice.
  for (TDependObj* e : UseIn()) {
    auto fld = dynamic_cast<TFldData*>(e->Obj);
    if (!fld) continue;
    if (TViwData* v = master->GetView(fld->OwnName)) {
      if (!v->ObjCreated()) v->CreateDependDef();
    } else if (fld->Computed()) {
      if (TFldData* mf = master->GetTableField(fld->OwnName, fld->ObjName());
          mf && !mf->ObjCreated())
        mf->CreateDependDef();
    }
  }
}

// ---------------------------------------------------------------------------
// Passes.

void CreateFunctions(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                     TCmpObjSetType aCompare) {
  bool any = false;
  for (TUdfData* m : aMaster.Udf) {
    // Paired functions belong to AlterFunctions; excluded ones are written by no pass.
    if (m->CompExclude || m->RefObj()) continue;
    // The target's function of that name (PSQL or of an external engine) is
    // dropped by the later function passes: AlterFunctions declares it then.
    if (aTarget.GetPsqlFunction(m->ObjName())) continue;
    // The heading is written once, before the first declaration, and the closing CR LF only when
    // something was written.
    if (!any) aExec.AddComment("/* Declare UDF */");
    any = true;
    m->CreateDependDef();
    if (aCompare.Contains(coDescription) && !m->Description().empty()) aExec.AddDescription(m);
  }
  if (any) aExec.AddComment(CRLF);
}

void AlterFunctions(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                    TCmpObjSetType aCompare) {
  // The declarations that waited for the target's function of their name.
  bool any = false;
  for (TUdfData* m : aMaster.Udf) {
    // Picks up what CreateFunctions skipped: master functions not yet created whose name a target
    // PSQL function holds.
    if (m->CompExclude || m->RefObj() || m->ObjCreated() || !aTarget.GetPsqlFunction(m->ObjName()))
      continue;
    if (!any) aExec.AddComment("/* Declare UDF */");
    any = true;
    m->CreateDependDef();
    if (aCompare.Contains(coDescription) && !m->Description().empty()) aExec.AddDescription(m);
  }
  if (any) aExec.AddComment(CRLF);
  any = false;
  for (TUdfData* m : aMaster.Udf) {
    TUdfData* t = aTarget.GetFunction(m->ObjName());
    if (m->CompExclude || !t) continue;
    // Equal definition texts need no rebuild; only a differing comment is written.
    if (m->Def() == t->Def()) {
      if (aCompare.Contains(coDescription) && m->Description() != t->Description())
        aExec.AddDescription(m);
      continue;
    }
    if (!any) aExec.AddComment("/* Alter UDF(Drop/Declare) */");
    any = true;
    // Each user of the target's declaration is emptied or dropped before the DROP below.
    for (int i = 0; i < t->UseIn().Count(); ++i) {
      TDependObj* e = t->UseIn()[i];
      TDbObj* user = e->Obj;
      if (!user) continue;
      // Procedures and triggers remain with empty bodies and their entries are switched off. The
      // dropped users are restored by their own passes.
      if (auto p = dynamic_cast<TPrcData*>(user)) {
        if (p->ObjCreated() && !p->HasEmptyBody()) {
          aExec.AddComment(
              "/* Empty dependent procedure body before Function Alter (Drop/Create) */");
          p->AssignEmptyBody(true);
        }
        e->Active = false;
      } else if (auto trg = dynamic_cast<TTrgData*>(user)) {
        if (trg->ObjCreated() && !trg->HasEmptyBody()) {
          aExec.AddComment(
              "/* Empty dependent trigger body before Function Alter (Drop/Create) */");
          trg->AssignEmptyBody();
        }
        e->Active = false;
      } else if (auto tbl = dynamic_cast<TTblData*>(user); tbl && !e->ObjField.empty()) {
        if (TFldData* f = tbl->FieldByName(e->ObjField); f && f->Computed()) {
          aExec.AddComment("/* Drop Computed field before Function Alter (Drop/Create) */");
          f->DropDependDef();
        }
      } else if (auto fld = dynamic_cast<TFldData*>(user)) {
        if (fld->Computed()) {
          aExec.AddComment(m->GenComment("drop calc-field for UDF alter"));
          fld->DropDependDef();
        } else if (TViwData* v = aTarget.GetView(fld->OwnName)) {
          aExec.AddComment(m->GenComment("drop view (field) for UDF alter"));
          v->DropDependDef();
          v->SetReCreate(true);
        }
      } else if (auto v = dynamic_cast<TViwData*>(user)) {
        aExec.AddComment(m->GenComment("drop view for UDF alter"));
        v->DropDependDef();
        v->SetReCreate(true);
      }
    }
    // The drop uses the target's name and quoting, and the declaration uses the master's full Def,
    // so the pair always ends with the master's text.
    aExec.Add("DROP EXTERNAL FUNCTION " + t->QuoteIdent(t->ObjName()), stStatement, t->ObjName(),
              dboFunction, odbDrop);
    aExec.Add(m->Def(), stStatement, m->ObjName(), dboFunction, odbCreate);
    // The declaration is new: its comment went with the old one.
    if (aCompare.Contains(coDescription) && !m->Description().empty()) aExec.AddDescription(m);
  }
  if (any) aExec.AddComment(CRLF);
}

void DropFunctions(TCustomObjs& /*aMaster*/, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                   TCmpObjSetType /*aCompare*/) {
  bool any = false;
  for (TUdfData* t : aTarget.Udf) {
    // Only target functions with no master pair that still exist are dropped.
    if (t->CompExclude || t->RefObj() || !t->ObjCreated()) continue;
    if (!any) aExec.AddComment("/* Drop UDF */");
    any = true;
    t->DropDependDef();
  }
  if (any) aExec.AddComment(CRLF);
}

// ---------------------------------------------------------------------------
// PSQL functions.

TFncData::TFncData(TCustomObjs* aObjs)
    : TPrcData(aObjs), fRtnFld(std::make_unique<TFldData>(aObjs)) {
  SetObjType(dboFunction);
  // Marks this procedure-shaped object as a function for the shared routine code.
  Func = true;
  fRtnFld->OwnObj = this;
}

std::string TFncData::ParamDef(bool ReturnsDef) const {
  std::string r;
  // No parameters gives no parentheses at all. Parameters are joined by "," and CR LF and closed
  // with ")" and CR LF. With ReturnsDef false, only that list is returned.
  if (!Params.Empty()) {
    r += "(";
    for (int i = 0; i < Params.Count(); ++i) {
      if (i > 0) r += std::string(",") + CRLF;
      // Defaults as stored ("= 1" or "DEFAULT 1", with a line comment closed).
      r += Params[i]->StoredDef();
    }
    r += std::string(")") + CRLF;
  }
  if (ReturnsDef) {
    r += " RETURNS " + fRtnFld->TypeDef();
    if (Deterministic) r += " DETERMINISTIC";
    r += CRLF;
  }
  return r;
}

std::string TFncData::SignatureDef() const {
  // Adds the RETURNS type without DETERMINISTIC, so a change of that keyword alone leaves the
  // signature equal.
  return ParamDef(false) + " RETURNS " + fRtnFld->TypeDef() + CRLF;
}

std::string TFncData::EmptyBody() const {
  // An external function has no PSQL body to empty, so its own body text is kept.
  if (IsExternal()) return Body();
  return " BEGIN RETURN NULL; END";
}

TPrcData* TFncData::SameIn(const TCustomObjs& aObjs) const {
  return aObjs.GetPsqlFunction(ObjName());
}

std::string TFncData::DefText(const char* aVerb, const std::string& aBody) const {
  // aVerb is prepended as it is, so it must end with a space. An external function takes its
  // external clause in place of SQL SECURITY and the body, and aBody is then ignored.
  std::string head = std::string(aVerb) + "FUNCTION " + QuoteIdent(ObjName()) + ParamDef(true);
  if (IsExternal()) return head + ExternalDef();
  return head + SqlSecurityDef() + " AS" + CRLF + aBody;
}

namespace {

// The comment texts the shared routine passes write, in the order TRoutineWords lays them out.
const TRoutineWords kFunctionWords = {
    "Create Function...", "Alter Function...",       "Alter Function (Before Drop)...",
    "Drop Function...",   "Restore function body: ", "Alter empty function "};

// The comparer's collections and executor, all present.
bool Ready(const TPassContext& c) {
  return c.MObjs() && c.TgtObjs() && c.SQLExec();
}

}  // namespace

void CreatePsqlFunctions(const TPassContext& aComparer) {
  // For an older target, nothing is written; DropPsqlFunctions has already reported these
  // functions.
  if (!Ready(aComparer) || !WritesForFirebird3(aComparer)) return;
  CreateRoutines(RoutinesOf(aComparer.MObjs()->Fnc), *aComparer.SQLExec(),
                 aComparer.CompareObjects(), kFunctionWords);
}

void PreparePsqlFunctionSignatures(const TPassContext& aComparer) {
  if (!Ready(aComparer) || !WritesForFirebird3(aComparer)) return;
  // Runs for every master function that is not excluded, whether or not its signature changed.
  for (TFncData* f : aComparer.MObjs()->Fnc)
    if (!f->CompExclude) f->PrepareNewParams();
}

void AlterPsqlFunctions(const TPassContext& aComparer) {
  if (!Ready(aComparer) || !WritesForFirebird3(aComparer)) return;
  AlterRoutines(RoutinesOf(aComparer.MObjs()->Fnc), RoutinesOf(aComparer.TgtObjs()->Fnc),
                *aComparer.MObjs(), *aComparer.TgtObjs(), *aComparer.SQLExec(),
                aComparer.CompareObjects(), kFunctionWords,
                [&aComparer](const std::string& s) { return aComparer.QuoteIdent(s); });
}

void DropPsqlFunctions(const TPassContext& aComparer) {
  if (!Ready(aComparer)) return;
  if (!WritesForFirebird3(aComparer)) {
    // The first of the function passes. An older server has no CREATE
    // FUNCTION: the master's functions that the target lacks or has
    // otherwise are left out, and said so; they count as there, so that
    // nothing makes a stub of one, and their grants are left out too.
    for (TFncData* f : aComparer.MObjs()->Fnc) {
      if (f->CompExclude) continue;
      auto t = dynamic_cast<TFncData*>(f->RefObj());
      // A target function with the same definition needs no statement, so no refusal is reported
      // for it.
      if (t && t->Def() == f->Def()) continue;
      const std::string why = "FUNCTION " + f->ObjName() + ": needs Firebird 3";
      // The warning is tied to the comment written into the script, and the refusal is recorded as
      // gated on the server version.
      aComparer.AddWarning(why, aComparer.SQLExec()->AddComment(f->GenComment(why)));
      aComparer.AddRefusal("FUNCTION " + f->ObjName(), "needs Firebird 3", TRefusalKind::Gated);
      // Marking the function created makes later passes treat it as present, so none of them makes
      // a stub of it.
      f->SetObjCreated(true);
      for (TDependObj* e : f->UseIn())
        if (auto g = dynamic_cast<TGntData*>(e->Obj)) g->CompExclude = true;
    }
    return;
  }
  // On Firebird 3, this pass drops the target's functions that the master lacks.
  DropRoutines(RoutinesOf(aComparer.TgtObjs()->Fnc), *aComparer.SQLExec(), kFunctionWords);
}

bool TFncData::SameBodyAs(const TDbObj& aOther) const {
  auto o = dynamic_cast<const TFncData*>(&aOther);
  // A non-function compares as the same body; two functions compare their source bodies with
  // SameLines.
  return !o || SameLines(o->SourceBody, SourceBody);
}
