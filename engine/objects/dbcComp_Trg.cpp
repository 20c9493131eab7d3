#include "engine/objects/dbcComp_Trg.h"

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"

TTrgData::TTrgData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  SetObjType(dboTrigger);
}

void TTrgData::SetOwnName(const std::string& Value) {
  fOwnName = Value;
  fOwnObj = nullptr;
}

TDbObj* TTrgData::OwnObj() const {
  if (!fOwnObj && !fOwnName.empty() && Objs()) {
    if (TDbObj* t = Objs()->GetTable(fOwnName))
      fOwnObj = t;
    else
      fOwnObj = Objs()->GetView(fOwnName);
  }
  return fOwnObj;
}

std::string TTrgData::EventDef() const {
  if (IsDatabaseTrigger()) return "ON " + EventType + CRLF;
  static const char* const kEvents[] = {nullptr, "INSERT", "UPDATE", "DELETE"};
  std::string r = (Typ & 1) ? "BEFORE " : "AFTER ";
  const std::int32_t t = Typ + 1;
  bool first = true;
  for (int shift : {1, 3, 5}) {
    const int ev = (t >> shift) & 3;
    if (ev == 0) continue;
    if (!first) r += " OR ";
    r += kEvents[ev];
    first = false;
  }
  return r;
}

std::string TTrgData::Def() const {
  std::string r = "CREATE TRIGGER " + QuoteIdent(ObjName());
  if (IsDatabaseTrigger())
    r += CRLF;
  else
    r += " FOR " + QuoteIdent(fOwnName) + CRLF;
  r += Active ? "ACTIVE " : "INACTIVE ";
  r += EventDef();
  r += " POSITION " + std::to_string(Position) + " " + CRLF;
  return r + Body();
}

std::string TTrgData::SourceDef() const {
  auto self = const_cast<TTrgData*>(this);
  if (self->SourceBody.empty()) self->SourceBody = Body();
  std::string body = Body();
  self->SetBody(SourceBody);
  std::string r = Def();
  self->SetBody(body);
  return r;
}

std::string TTrgData::EmptyDef() const {
  auto self = const_cast<TTrgData*>(this);
  std::string body = Body();
  self->SetBody(EmptyBody());
  std::string r = Def();
  self->SetBody(body);
  return r;
}

std::string TTrgData::DropDef() const {
  return "DROP TRIGGER " + QuoteIdent(ObjName());
}

std::string TTrgData::AlterDef() const {
  return "ALTER TRIGGER " + QuoteIdent(ObjName()) + CRLF + Body();
}

std::string TTrgData::EmptyBody() {
  return std::string(" AS Declare variable I integer;") + CRLF + "BEGIN I = 0; END";
}

void TTrgData::SetRestoreBody(bool Value) {
  fRestoreBody = Value;
  if (auto twin = dynamic_cast<TTrgData*>(RefObj())) twin->fRestoreBody = Value;
}

bool TTrgData::External() const {
  return upz::StartsText(upz::TrimLeft(Body()), "EXTERNAL NAME");
}

void TTrgData::AssignEmptyBody() {
  if (!ObjCreated() || HasEmptyBody() || External()) return;
  SetBody(EmptyBody());
  for (TDependObj* e : UseOf()) e->Active = false;
  if (TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr)
    if (TTrgData* m = master->GetTrigger(ObjName())) m->SetRestoreBody(true);
  AddStatement(AlterDef(), stTrigger, ObjName(), dboTrigger, odbAlter);
}

void TTrgData::DoBeforeDrop() {
  TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr;
  if (TViwData* viw = target ? target->GetView(fOwnName) : nullptr) {
    for (int i = 0; i < viw->UseIn().Count(); ++i) {
      TDependObj* e = viw->UseIn()[i];
      auto trg = dynamic_cast<TTrgData*>(e->Obj);
      if (!e->Active || !trg || trg->ObjName() != ObjName()) continue;
      if (trg->ObjCreated() && !trg->Body().empty()) trg->AssignEmptyBody();
      e->Active = false;
    }
  }
  TDbObj::DoBeforeDrop();
}

// ---------------------------------------------------------------------------
// Passes.

namespace {

void GenComment(TCustomSQLExec& aExec, const TDbObj& aObj, const std::string& aText) {
  aExec.AddComment(aObj.GenComment(aText));
}

bool BelongsToView(const TTrgData& t, const TCustomObjs& aObjs) {
  return dynamic_cast<TViwData*>(t.OwnObj()) || aObjs.GetView(t.OwnName());
}

}  // namespace

void EmptyTriggers(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                   TCmpObjSetType aCompare) {
  (void)aMaster;
  (void)aCompare;
  for (TTrgData* t : aTarget.Trg) {
    if (t->CompExclude || t->RefObj() || !BelongsToView(*t, aTarget)) continue;
    if (upz::Trim(t->Body()) == upz::Trim(TTrgData::EmptyBody())) continue;
    t->SetBody(TTrgData::EmptyBody());
    GenComment(aExec, *t, "Empty trigger body before drop...");
    aExec.Add(t->AlterDef(), stTrigger, t->ObjName(), dboTrigger, odbEmptyDrop);
  }
}

void DropTriggers(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                  TCmpObjSetType aCompare) {
  (void)aMaster;
  (void)aCompare;
  bool any = false;
  for (TTrgData* t : aTarget.Trg) {
    if (t->CompExclude || t->RefObj() || !t->ObjCreated()) continue;
    if (!any) GenComment(aExec, *t, "Drop Trigger...");
    any = true;
    t->DropDependDef();
  }
  if (any) aExec.AddComment(CRLF);
}

void CreateTriggers(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                    TCmpObjSetType aCompare) {
  (void)aTarget;
  bool any = false;
  for (TTrgData* m : aMaster.Trg) {
    if (m->CompExclude || m->RefObj() || m->ObjCreated()) continue;
    if (!any) GenComment(aExec, *m, "Create trigger...");
    any = true;
    m->CreateDependDef();
    if (aCompare.Contains(coDescription) && !m->Description().empty()) aExec.AddDescription(m);
  }
  if (any) aExec.AddComment(CRLF);
}

void AlterTriggers(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                   TCmpObjSetType aCompare) {
  (void)aTarget;
  TIBSQLServerVersionType aServerVersion = st_Firebird_25;
  if (auto sqlExec = dynamic_cast<TSQLExec*>(&aExec))
    aServerVersion = sqlExec->IBServerOptions().SQLServerVersion();
  bool anyExisting = false, anyCreated = false;
  for (TTrgData* m : aMaster.Trg) {
    if (m->CompExclude) continue;
    auto t = dynamic_cast<TTrgData*>(m->RefObj());
    bool selected = false;
    if (t && t->ObjCreated() && m->Def() != t->Def()) {
      if (!anyExisting) GenComment(aExec, *m, "Alter exist trigger...");
      anyExisting = true;
      selected = true;
    } else if (m->RestoreBody()) {
      selected = true;
    } else if (!t && m->ObjCreated() && !m->CreateBody.empty() && m->CreateBody != m->Body()) {
      if (!anyCreated) GenComment(aExec, *m, "Alter created trigger...");
      anyCreated = true;
      selected = true;
    }
    if (!selected) {
      if (t && aCompare.Contains(coDescription) && m->Description() != t->Description())
        aExec.AddDescription(m);
      continue;
    }
    if (t && m->EmptyDef() != t->EmptyDef()) {
      // The header changed (owner, state, event or position).
      t->DropDependDef();
      m->CreateDependDef();
      t->SetCurrentDefinition(m->Def());
    } else if (aServerVersion >= st_InterBase_6x) {
      if (!t || t->Body() != m->Body() || m->RestoreBody()) {
        m->DoBeforeCreate();
        aExec.Add(m->AlterDef(), stTrigger, m->ObjName(), dboTrigger, odbAlter);
        m->DoAfterCreate();
        if (t) {
          t->SetBody(m->Body());
          t->SetCurrentDefinition(m->Def());
        }
      }
    } else {
      if (t && t->ObjCreated()) t->DropDependDef();
      m->DoBeforeCreate();
      if (m->ObjCreated())
        aExec.Add(m->AlterDef(), stTrigger, m->ObjName(), dboTrigger, odbCreate);
      else {
        aExec.Add(m->Def(), stTrigger, m->ObjName(), dboTrigger, odbCreate);
        m->DoAfterCreate();
      }
    }
    m->SetRestoreBody(false);
    if (aCompare.Contains(coDescription) && !m->Description().empty()) aExec.AddDescription(m);
  }
}
