#include "engine/objects/dbcComp_Trg.h"

#include "engine/model/dbcCompObj.h"

TTrgData::TTrgData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  SetObjType(dboTrigger);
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
