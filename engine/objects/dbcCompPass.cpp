/*
 * Provides the helpers the comparison passes share. These dedupe refusals of what the script's
 * server lacks, hold left-out objects, read the target's rows through an optional reader, write
 * section headings only when needed, and run a pass on the comparer's collections. A refusal is
 * stored through the parts' list pointers, so every context built over the same lists sees the
 * others' refusals.
 */
#include "engine/objects/dbcCompPass.h"

#include "engine/access/dbcDBEngine.h"
#include "engine/model/dbcClasses.h"
#include "engine/script/dbcSQL_Exec.h"

std::string TPassContext::QuoteIdent(const std::string& Ident) const {
  const auto& o = IBServerOptions();
  return ::QuoteIdent(Ident, f.DatabaseType, o.SQLServerVersion(), o.SQLDialect());
}

bool TPassContext::RequireFb3(const std::string& aObject, const std::string& aWhat) const {
  if (WritesForFirebird3()) return true;
  const std::string reason = aWhat.empty() ? "needs Firebird 3" : "needs Firebird 3: " + aWhat;
  // A refusal with the same object and reason is added only once, however many passes ask. The
  // call still returns false.
  for (const TScriptRefusal& r : *f.Refusals)
    if (r.Object == aObject && r.Reason == reason) return false;
  AddRefusal(aObject, reason, TRefusalKind::Refused);
  return false;
}

bool TPassContext::RequireFirebird(int aMajor, const std::string& aObject,
                                   const std::string& aWhat) const {
  if (WritesForFirebird(aMajor)) return true;
  // For example, aMajor 4 with aWhat "uses INT128" gives "needs Firebird 4: uses INT128" when the
  // script is written for Firebird 3.
  std::string reason = "needs Firebird " + std::to_string(aMajor);
  if (!aWhat.empty()) reason += ": " + aWhat;
  for (const TScriptRefusal& r : *f.Refusals)
    if (r.Object == aObject && r.Reason == reason) return false;
  AddRefusal(aObject, reason, TRefusalKind::Refused);
  return false;
}

void TPassContext::Hold(TDbObj* aObj) const {
  // CompExclude doubles as the guard, so an object that other code has already left out never
  // enters Held.
  if (!aObj || aObj->CompExclude) return;
  aObj->CompExclude = true;
  f.Held->push_back(aObj);
}

bool TTargetRows::ReadRow(const std::string& aSelect, const std::function<void(TDBCFields&)>& aRead,
                          std::string& aError) const {
  if (!fRead) {
    aError = "no connection to the target database";
    return false;
  }
  return fRead(aSelect, aRead, aError);
}

std::optional<std::int64_t> TTargetRows::Count(const std::string& aSelect,
                                               std::string* aError) const {
  std::int64_t n = 0;
  std::string error;
  const bool read = ReadRow(
      aSelect,
      [&n](TDBCFields& aFields) {
        // Only the first field counts. No field, or a NULL, is read as 0.
        TDBCField* f = aFields.Count() > 0 ? aFields[0] : nullptr;
        n = !f || f->IsNull() ? 0 : f->AsInt64();
      },
      error);
  if (read) return n;
  // The error is copied out only when the caller asks for it.
  if (aError) *aError = error;
  return std::nullopt;
}

void TPassSection::Open() {
  if (fOpened) return;
  fOpened = true;
  if (!fHeading.empty()) fExec.AddComment(fHeading);
}

void TPassSection::Close() {
  // An unopened section writes nothing, so a pass with no statements leaves no blank line.
  if (fOpened) fExec.AddComment(CRLF);
}

void RunPass(const TPassContext& aComparer, const std::function<void(const TPassArgs&)>& aPass) {
  TCustomObjs* m = aComparer.MObjs();
  TCustomObjs* t = aComparer.TgtObjs();
  TCustomSQLExec* x = aComparer.SQLExec();
  // Without both collections and the executor, the pass is not called at all.
  if (!m || !t || !x) return;
  // The quoting function captures a pointer to the context, so it must not be called after
  // aComparer is gone.
  const TPassContext* c = &aComparer;
  aPass(TPassArgs{*m, *t, *x, aComparer.CompareObjects(),
                  [c](const std::string& s) { return c->QuoteIdent(s); }});
}

void RunPass(TCustomObjs& aMObjs, TCustomObjs& aTObjs, TCustomSQLExec& aSQLExec,
             TCmpObjSetType aKinds, const std::function<void(const TPassArgs&)>& aPass) {
  // This form passes no quoting function, so TPassArgs::Q returns names unchanged.
  aPass(TPassArgs{aMObjs, aTObjs, aSQLExec, aKinds, nullptr});
}

bool CallsPsqlRoutine(const TDbObj& aObj) {
  for (const TDependObj* e : aObj.UseOf()) {
    // A dependency whose object was not resolved is skipped. The first function or package found
    // gives true.
    if (!e->Obj) continue;
    const TRoutineKind kind = e->Obj->RoutineKind();
    if (kind == TRoutineKind::Function || kind == TRoutineKind::Package) return true;
  }
  return false;
}
