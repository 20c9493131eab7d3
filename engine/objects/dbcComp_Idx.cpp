#include "engine/objects/dbcComp_Idx.h"

#include <string>

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcUseKindRules.h"
#include "engine/script/dbcSQL_Exec.h"

TIdxData::TIdxData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  BecomeKind(*this, dboIndex, TKindClass::Index);
}

std::string TIdxData::FieldsSeq() const {
  std::string r;
  for (TFldData* f : Flds) {
    if (!r.empty()) r += ", ";
    r += QuoteIdent(f->ObjName());
  }
  return r;
}

std::string TIdxData::Def() const {
  std::string r = "CREATE ";
  if (Unique) r += "UNIQUE ";
  if (Desc) r += "DESC ";
  r += "INDEX " + QuoteIdent(ObjName()) + " ON " + QuoteIdent(TblName);
  if (Computed())
    r += " COMPUTED BY" + Body();
  else
    r += "(" + FieldsSeq() + ")";
  if (!Condition.empty()) r += " " + Condition;
  return r;
}

std::string TIdxData::DropDef() const {
  return TDbObj::DropDef();
}

void TIdxData::DoBeforeDrop() {
  TDbObj::DoBeforeDrop();
  if (DatabaseType() == dbInterBase || DatabaseType() == dbAbstract)
    if (TCustomSQLExec* exec = SQLExec()) exec->AddReConnect();
}

namespace {

void AddActiveStatement(const TPassArgs& a, const TIdxData& aIdx, bool aActive) {
  a.Exec.Add("ALTER INDEX " + a.Q(aIdx.ObjName()) + (aActive ? " ACTIVE" : " INACTIVE"),
             stStatement, aIdx.ObjName(), dboIndex, odbAlter);
}

}  // namespace

void DropIndices(const TPassArgs& a) {
  TPassSection sec(a.Exec, "/* Drop Index... */");
  for (int i = 0; i < a.T.Idx.Count(); ++i) {
    TIdxData* x = a.T.Idx[i];
    if (x->CompExclude || x->RefObj() || !x->ObjCreated()) continue;
    sec.Open();
    x->DropDependDef();
  }
  sec.Close();
}

namespace {

// Creates the master indices the target lacks, those that call a PSQL
// function or a packaged routine (aRoutines) or the others.
void CreateIndicesOf(const TPassArgs& a, bool aRoutines) {
  TPassSection sec(a.Exec, "/* Create index... */");
  for (int i = 0; i < a.M.Idx.Count(); ++i) {
    TIdxData* x = a.M.Idx[i];
    if (x->CompExclude || (x->RefObj() && x->ObjCreated())) continue;
    if (CallsPsqlRoutine(*x) != aRoutines) continue;
    sec.Open();
    x->CreateDependDef();
    if (!x->Active) AddActiveStatement(a, *x, false);
    if (a.Kinds.Contains(coDescription) && !x->Description().empty()) a.Exec.AddDescription(x);
  }
  sec.Close();
}

}  // namespace

void CreateIndices(const TPassArgs& a) {
  CreateIndicesOf(a, false);
}

namespace {

// A master routine whose body the target gets anew in this run: a PSQL
// function whose body differs, a package whose header or body differs.
bool BodyChanges(const TDbObj& aRoutine) {
  const TRoutineKind kind = aRoutine.RoutineKind();
  if (kind != TRoutineKind::Function && kind != TRoutineKind::Package) return false;
  const TDbObj* t = aRoutine.RefObj();
  return t && t->RoutineKind() == kind && !aRoutine.SameBodyAs(*t);
}

}  // namespace

void CreateIndicesOverRoutines(const TPassArgs& a) {
  // An index the target keeps was built with the routines' old bodies; the
  // server does not build it again when they change, so it is switched off
  // and on, which does.
  TPassSection sec(a.Exec, "/* Rebuild index... */");
  for (TIdxData* x : a.M.Idx) {
    if (x->CompExclude || !x->Active || !x->RefObj() || !x->ObjCreated()) continue;
    const TDbObj* changed = nullptr;
    for (const TDependObj* e : x->UseOf())
      if (e->Obj && BodyChanges(*e->Obj)) changed = e->Obj;
    if (!changed) continue;
    sec.Open();
    a.Exec.AddComment(x->GenComment("Rebuild index " + x->ObjName() + ": the body of " +
                                    changed->ObjName() + " changes"));
    AddActiveStatement(a, *x, false);
    AddActiveStatement(a, *x, true);
  }
  sec.Close();
  CreateIndicesOf(a, true);
}

void AlterIndices(const TPassArgs& a) {
  TPassSection sec(a.Exec, "/* Alter index (Drop, Create)... */");
  for (int i = 0; i < a.M.Idx.Count(); ++i) {
    TIdxData* m = a.M.Idx[i];
    auto t = dynamic_cast<TIdxData*>(m->RefObj());
    if (m->CompExclude || !t) continue;
    if (m->Def() == t->Def()) {
      if (m->Active != t->Active) {
        sec.Open();
        AddActiveStatement(a, *m, m->Active);
        t->Active = m->Active;
      }
    } else if (CallsPsqlRoutine(*m)) {
      // Made again by CreateIndicesOverRoutines.
      if (t->ObjCreated()) {
        sec.Open();
        t->DropDependDef();
      }
      continue;
    } else {
      sec.Open();
      t->DropDependDef();
      m->CreateDependDef();
      // Created indices are active: an inactive master index is switched off
      // again, or the next comparison would find it changed.
      if (!m->Active) AddActiveStatement(a, *m, false);
      t->Active = m->Active;
    }
    if (a.Kinds.Contains(coDescription) && m->Description() != t->Description()) {
      sec.Open();
      a.Exec.AddDescription(m);
    }
  }
  sec.Close();
}

void DropIndices(const TPassContext& aComparer) {
  RunPass(aComparer, [](const TPassArgs& a) { DropIndices(a); });
}

void CreateIndices(const TPassContext& aComparer) {
  RunPass(aComparer, [](const TPassArgs& a) { CreateIndices(a); });
}

void AlterIndices(const TPassContext& aComparer) {
  RunPass(aComparer, [](const TPassArgs& a) { AlterIndices(a); });
}

void CreateIndicesOverRoutines(const TPassContext& aComparer) {
  RunPass(aComparer, [](const TPassArgs& a) { CreateIndicesOverRoutines(a); });
}
