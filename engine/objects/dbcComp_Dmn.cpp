#include "engine/objects/dbcComp_Dmn.h"

TDmnData::TDmnData(TCustomObjs* aObjs) : TDbObj(aObjs), fData(std::make_unique<TFldData>(aObjs)) {
  SetObjType(dboDomain);
  fData->OwnObj = this;
}
