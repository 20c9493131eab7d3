#include "engine/objects/dbcComp_Fnc.h"

TUdfData::TUdfData(TCustomObjs* aObjs) : TDbObj(aObjs), fRtnFld(std::make_unique<TFldData>(aObjs)) {
  SetObjType(dboFunction);
  fRtnFld->OwnObj = this;
}
