#include "engine/objects/dbcComp_Viw.h"

#include "engine/model/dbcCompObj.h"

TViwData::TViwData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  SetObjType(dboView);
}

void TViwData::SetReCreate(bool Value) {
  fReCreate = Value;
  if (auto twin = dynamic_cast<TViwData*>(RefObj()); twin && twin->fReCreate != Value)
    twin->fReCreate = Value;
}

TFldData* TViwData::AddField(std::unique_ptr<TFldData> aFld) {
  if (!aFld) return nullptr;
  aFld->OwnName = ObjName();
  aFld->OwnObj = this;
  std::string key = aFld->ObjName();
  return Flds.Add(std::move(key), std::move(aFld));
}
