#include "engine/objects/dbcComp_Tbl.h"

#include "engine/model/dbcCompObj.h"

TFldData::TFldData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  SetObjType(dboField);
}

std::string TFldData::GetCaption() const {
  return ObjName();
}

std::string TFldData::Def() const {
  std::string type = TypeDef();
  std::string name = ObjName().empty() ? std::string() : QuoteIdent(ObjName());
  if (name.empty()) return type;
  return type.empty() ? name : name + " " + type;
}

TTblData::TTblData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  SetObjType(dboTable);
}

void TTblData::SetUpdateFieldPosition(bool Value) {
  fUpdFldPos = Value;
  if (auto twin = dynamic_cast<TTblData*>(RefObj())) twin->fUpdFldPos = true;
}

TFldData* TTblData::AddField(std::unique_ptr<TFldData> aFld) {
  if (!aFld) return nullptr;
  aFld->OwnName = ObjName();
  aFld->OwnObj = this;
  std::string key = aFld->ObjName();
  return Flds.Add(std::move(key), std::move(aFld));
}
