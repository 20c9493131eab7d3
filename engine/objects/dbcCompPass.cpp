#include "engine/objects/dbcCompPass.h"

#include "engine/script/dbcSQL_Exec.h"

void TPassSection::Open() {
  if (fOpened) return;
  fOpened = true;
  if (!fHeading.empty()) fExec.AddComment(fHeading);
}

void TPassSection::Close() {
  if (fOpened) fExec.AddComment(CRLF);
}
