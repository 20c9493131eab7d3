#include "engine/objects/dbcCompPass.h"

#include "engine/compare/dbcDBComparer.h"
#include "engine/script/dbcSQL_Exec.h"

void TPassSection::Open() {
  if (fOpened) return;
  fOpened = true;
  if (!fHeading.empty()) fExec.AddComment(fHeading);
}

void TPassSection::Close() {
  if (fOpened) fExec.AddComment(CRLF);
}

void RunPass(TCustomDBComparer& aComparer, const std::function<void(const TPassArgs&)>& aPass) {
  TCustomObjs* m = aComparer.MObjs();
  TCustomObjs* t = aComparer.TgtObjs();
  TCustomSQLExec* x = aComparer.SQLExec();
  if (!m || !t || !x) return;
  const TCustomDBComparer* c = &aComparer;
  aPass(TPassArgs{*m, *t, *x, aComparer.CompareObjects(),
                  [c](const std::string& s) { return c->QuoteIdent(s); }});
}

void RunPass(TCustomObjs& aMObjs, TCustomObjs& aTObjs, TCustomSQLExec& aSQLExec,
             TCmpObjSetType aKinds, const std::function<void(const TPassArgs&)>& aPass) {
  aPass(TPassArgs{aMObjs, aTObjs, aSQLExec, aKinds, nullptr});
}
