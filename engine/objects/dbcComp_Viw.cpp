/*
 * Builds the CREATE, DROP and stub ALTER texts of a view from its name, column list and body, and
 * hooks into the base object's create and drop cascade. Before creation, the views, generators and
 * procedures a view uses are put in place. Afterwards its master triggers are created with
 * placeholder bodies, and the views and domains using it are switched back on. Before a drop, its
 * users are emptied or dropped. The passes create missing views, rebuild changed ones and drop
 * those the master lacks, then copy CurrentDefinition so each pair compares equal.
 */
#include "engine/objects/dbcComp_Viw.h"

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/objects/dbcUseKindRules.h"
#include "engine/script/dbcSQL_Exec.h"

namespace {

void Comment(const TDbObj& aObj, const std::string& aText) {
  // Without an executor the comment is not written.
  if (TCustomSQLExec* exec = aObj.SQLExec()) exec->AddComment(aText);
}
void AddGenComment(const TDbObj& aObj, const std::string& aText) {
  Comment(aObj, aObj.GenComment(aText));
}

}  // namespace

TViwData::TViwData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  BecomeKind(*this, dboView, TKindClass::View);
}

std::string TViwData::FldsSeq() const {
  // Example: columns A and B give "(", CR LF, A quoted, ",", CR LF, B quoted, ")".
  if (Flds.Empty()) return {};
  std::string r = "(";
  for (int i = 0; i < Flds.Count(); ++i) {
    r += CRLF + QuoteIdent(Flds[i]->ObjName());
    if (i + 1 < Flds.Count()) r += ",";
  }
  return r + ")";
}

std::string TViwData::Def() const {
  return "CREATE VIEW " + QuoteIdent(ObjName()) + FldsSeq() + CRLF + " AS " + CRLF + Body();
}

std::string TViwData::DropDef() const {
  return CompExclude ? std::string() : "DROP VIEW " + QuoteIdent(ObjName());
}

void TViwData::AssignStubBody() {
  // fStubbed is set before the column check, so a view without columns is also tried only once.
  if (fStubbed || CompExclude || !ObjCreated()) return;
  fStubbed = true;
  // The view goes right after the cascade that comes back to it: a column
  // type the extraction does not know takes CHAR(1) meanwhile.
  std::string cols;
  // Example: an INTEGER column by FieldTypeDef and one of unknown type give "CAST(NULL AS
  // INTEGER), CAST(NULL AS CHAR(1))".
  for (TFldData* f : Flds)
    cols += std::string(cols.empty() ? "" : ", ") + "CAST(NULL AS " +
            (f->FieldType == iftUnknown ? std::string("CHAR(1)") : f->FieldTypeDef()) + ")";
  // A view without columns gets no statement, since the select list would be empty.
  if (cols.empty()) return;
  AddGenComment(*this, "Empty view: " + ObjName() + " (it uses what uses it)");
  AddStatement("ALTER VIEW " + QuoteIdent(ObjName()) + FldsSeq() + CRLF + " AS " + CRLF +
                   "SELECT " + cols + " FROM RDB$DATABASE",
               stStatement, ObjName(), dboView, odbAlter);
  // The stub uses nothing, so the entries for what the view and its columns used are switched off
  // and the drop cascade stops walking through them.
  for (TDependObj* e : UseOf()) e->Active = false;
  for (TFldData* f : Flds)
    for (TDependObj* e : f->UseOf()) e->Active = false;
}

void TViwData::SetReCreate(bool Value) {
  fReCreate = Value;
  // The twin's field is written directly and only on a difference, so the pair never calls back
  // and forth.
  if (auto twin = dynamic_cast<TViwData*>(RefObj()); twin && twin->fReCreate != Value)
    twin->fReCreate = Value;
}

TFldData* TViwData::AddField(std::unique_ptr<TFldData> aFld) {
  if (!aFld) return nullptr;
  // The column is keyed by its own name and points back to this view as owner.
  aFld->OwnName = ObjName();
  aFld->OwnObj = this;
  std::string key = aFld->ObjName();
  return Flds.Add(std::move(key), std::move(aFld));
}

void TViwData::CreateDependDef() {
  if (ObjCreated()) return;
  DoBeforeCreate();
  // Creating the view a second time would write a second CREATE.
  if (ObjCreated()) return;  // created meanwhile as another object's prerequisite
  AddGenComment(*this, "Create view: " + ObjName() + " (ViwData.CreateDependDef)");
  AddStatement(CreateDef(), stStatement, ObjName(), dboView, odbCreate);
  SetObjCreated(true);
  SetReCreate(false);  // made over what is there now
  if (TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr) {
    // Each master trigger owned by this view and not yet created is written at once with the
    // placeholder body, flagged for restore and marked created so CreateTriggers skips it; its
    // twin records the placeholder as current.
    for (TTrgData* trg : master->Trg) {
      if (trg->OwnObj() != this || trg->ObjCreated()) continue;
      std::string placeholder = trg->EmptyDef();
      AddStatement(placeholder, stTrigger, trg->ObjName(), dboTrigger, odbEmptyCreate);
      trg->SetRestoreBody(true);
      trg->SetObjCreated(true);
      if (TDbObj* twin = trg->RefObj()) twin->SetCurrentDefinition(placeholder);
    }
  }
  DoAfterCreate();
}

void PrepareUsedView(TViwData& aView, const std::string& aUserKind, const std::string& aUserName) {
  const std::string forUser = " for " + aUserKind + ": " + aUserName;
  if (!aView.ObjCreated()) {
    // A comment like every other: as plain text the line would be read as SQL.
    AddGenComment(aView, "Create view: " + aView.ObjName() + forUser);
    aView.CreateDependDef();
  }
  TCustomObjs* objs = aView.Objs();
  TCustomObjs* master = objs ? objs->ObjsMaster() : nullptr;
  TCustomObjs* target = objs ? objs->ObjsTarget() : nullptr;
  TViwData* m = master ? master->GetView(aView.ObjName()) : nullptr;
  TViwData* t = target ? target->GetView(aView.ObjName()) : nullptr;
  // Nothing more when either side lacks the view or both hold the same definition; after a rebuild
  // the target takes the master's, so a second caller does not rebuild again.
  if (!m || !t || m->CurrentDefinition() == t->CurrentDefinition()) return;
  AddGenComment(aView, "Alter view (drop/create): " + aView.ObjName() + forUser);
  AddGenComment(aView, "Alter view (drop): " + aView.ObjName() + forUser);
  t->DropDependDef();
  AddGenComment(aView, "Alter view (create): " + aView.ObjName() + forUser);
  m->CreateDependDef();
  t->SetCurrentDefinition(m->CurrentDefinition());
}

void TViwData::DoBeforeCreate() {
  TDbObj::DoBeforeCreate();
  for (int i = 0; i < UseOf().Count(); ++i) {
    TDbObj* used = UseOf()[i]->Obj;
    // A column of another view stands for that view.
    if (auto f = dynamic_cast<TFldData*>(used); f && dynamic_cast<TViwData*>(f->OwnObj))
      used = f->OwnObj;
    if (auto viw = dynamic_cast<TViwData*>(used)) {
      // A view using itself, by pointer or by name, is skipped; preparing it would recurse into
      // its own creation.
      if (viw != this && viw->ObjName() != ObjName()) PrepareUsedView(*viw, "view", ObjName());
    } else if (auto gnr = dynamic_cast<TGnrData*>(used)) {
      gnr->CreateDependDef();
    } else if (auto prc = dynamic_cast<TPrcData*>(used)) {
      // The view is compiled against the procedure's parameter list as it
      // stands: a list that changes must be in place before the view.
      prc->PrepareNewParams();
    }
  }
}

void TViwData::DoAfterCreate() {
  TDbObj::DoAfterCreate();
  auto reactivate = [this](TDependObj* e) {
    TDbObj* user = e->Obj;
    // Only views and domains using this view are switched back on, together with their own entries
    // that point at this view or one of its columns; other users stay off.
    if (!dynamic_cast<TViwData*>(user) && !dynamic_cast<TDmnData*>(user)) return;
    e->Active = true;
    for (TDependObj* u : user->UseOf())
      if (u->Obj == this ||
          (dynamic_cast<TFldData*>(u->Obj) && static_cast<TFldData*>(u->Obj)->OwnObj == this))
        u->Active = true;
  };
  for (TDependObj* e : UseIn()) reactivate(e);
  for (TFldData* f : Flds)
    for (TDependObj* e : f->UseIn()) reactivate(e);
}

void TViwData::DoBeforeDrop() {
  for (int i = 0; i < UseIn().Count(); ++i) {
    TDependObj* e = UseIn()[i];
    // A self-reference is switched off first, so the loop never treats the view as its own user.
    if (e->Active && e->Obj == this) e->Active = false;
    // Triggers and procedures are emptied, constraints dropped; other user kinds are left as they
    // are here.
    if (!e->Active || !e->Obj) continue;
    if (auto trg = dynamic_cast<TTrgData*>(e->Obj)) {
      trg->AssignEmptyBody();
      e->Active = false;
    } else if (auto prc = dynamic_cast<TPrcData*>(e->Obj)) {
      prc->AssignEmptyBody(true);
      e->Active = false;
    } else if (dynamic_cast<TCtrData*>(e->Obj)) {
      e->Obj->DropDependDef();
      e->Active = false;
    }
  }
  // What uses a column of the view goes as if it used the view.
  for (TFldData* f : Flds) {
    for (int i = 0; i < f->UseIn().Count(); ++i) {
      TDependObj* e = f->UseIn()[i];
      if (!e->Active || !e->Obj || e->Obj == this) continue;
      if (auto trg = dynamic_cast<TTrgData*>(e->Obj)) {
        trg->AssignEmptyBody();
      } else if (auto prc = dynamic_cast<TPrcData*>(e->Obj)) {
        prc->AssignEmptyBody(true);
      } else if (auto viw = dynamic_cast<TViwData*>(e->Obj)) {
        if (viw->ObjCreated()) viw->DropDependDef();
      } else {
        // Other kinds are skipped with their entry still active.
        continue;
      }
      e->Active = false;
    }
  }
  // The target triggers owned by this view are dropped before the base's handling.
  if (TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr)
    for (TTrgData* trg : target->Trg)
      if (trg->OwnObj() == this && trg->ObjCreated()) trg->DropDependDef();
  TDbObj::DoBeforeDrop();
}

void TViwData::DoAfterDrop() {
  TDbObj::DoAfterDrop();
  // Master grants on this view's name count as not created, so they are treated as still to be
  // made.
  if (TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr)
    for (TGntData* g : master->Gnt)
      if (g->GntObjName == ObjName()) g->SetObjCreated(false);
}

// ---------------------------------------------------------------------------
// Passes.

void CreateViewsOf(TCustomObjs& aMaster, TCustomObjs& /*aTarget*/, TCustomSQLExec& aExec,
                   TCmpObjSetType aCompare) {
  bool any = false;
  for (TViwData* m : aMaster.Viw) {
    // Handled when there is no twin, or when the master is not created yet, as after a cascade
    // dropped it.
    if (m->CompExclude || (m->RefObj() && m->ObjCreated())) continue;
    if (!any) aExec.AddComment(m->GenComment("Create Views..."));
    any = true;
    m->CreateDependDef();
    m->SetReCreate(false);
    if (aCompare.Contains(coDescription) && !m->Description().empty()) aExec.AddDescription(m);
    // Copying the definition to the twin makes AlterViews see the pair as equal.
    if (TDbObj* t = m->RefObj()) t->SetCurrentDefinition(m->CurrentDefinition());
  }
  if (any) aExec.AddComment(CRLF);
}

void AlterViews(TCustomObjs& aMaster, TCustomObjs& /*aTarget*/, TCustomSQLExec& aExec,
                TCmpObjSetType aCompare) {
  const bool desc = aCompare.Contains(coDescription);
  bool any = false;
  for (TViwData* m : aMaster.Viw) {
    auto t = dynamic_cast<TViwData*>(m->RefObj());
    if (m->CompExclude || !t) continue;
    // An unchanged, unflagged view only gets descriptions that differ, for itself and each column
    // with a twin.
    if (m->CurrentDefinition() == t->CurrentDefinition() && !m->ReCreate()) {
      if (desc) {
        if (m->Description() != t->Description()) {
          aExec.AddDescription(m);
          aExec.AddComment(CRLF);
        }
        for (TFldData* f : m->Flds)
          if (auto tf = dynamic_cast<TFldData*>(f->RefObj());
              tf && tf->Description() != f->Description())
            aExec.AddDescription(f);
      }
      continue;
    }
    if (!any) aExec.AddComment(m->GenComment("Alter View (Drop, Create)..."));
    any = true;
    const std::string why = m->ReCreate() ? " (recreate)" : "";
    aExec.AddComment(m->GenComment("Drop altered view: " + m->ObjName() + why));
    // The target's definition is cleared and the master marked not created, so CreateDependDef,
    // which returns early for a created object, writes the CREATE.
    t->DropDependDef();
    t->SetCurrentDefinition("");
    m->SetObjCreated(false);
    aExec.AddComment(m->GenComment("Create altered view: " + m->ObjName() + why));
    m->CreateDependDef();
    t->SetCurrentDefinition(m->CurrentDefinition());
    m->SetReCreate(false);
    // The view is new, so every non-empty description is written, not just the changed ones.
    if (desc) {
      if (!m->Description().empty()) aExec.AddDescription(m);
      for (TFldData* f : m->Flds)
        if (!f->Description().empty()) aExec.AddDescription(f);
    }
  }
}

void DropViews(TCustomObjs& /*aMaster*/, TCustomObjs& aTarget, TCustomSQLExec& aExec,
               TCmpObjSetType /*aCompare*/) {
  bool any = false;
  for (TViwData* t : aTarget.Viw) {
    // Only created target views the master lacks; clearing the definition records that none of
    // that name remains.
    if (t->CompExclude || t->RefObj() || !t->ObjCreated()) continue;
    if (!any) aExec.AddComment(t->GenComment("Drop View..."));
    any = true;
    t->DropDependDef();
    t->SetCurrentDefinition("");
  }
  if (any) aExec.AddComment(CRLF);
}

void CreateViews(const TPassContext& aComparer) {
  // Does nothing unless master, target and executor are all there.
  if (aComparer.MObjs() && aComparer.TgtObjs() && aComparer.SQLExec())
    CreateViewsOf(*aComparer.MObjs(), *aComparer.TgtObjs(), *aComparer.SQLExec(),
                  aComparer.CompareObjects());
}
