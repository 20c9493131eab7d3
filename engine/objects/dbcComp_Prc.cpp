#include "engine/objects/dbcComp_Prc.h"

#include "engine/model/dbcCompObj.h"

namespace {

// Each parameter's Def followed by "," CR LF, the last separator left out.
std::string ParamList(const TFldList& aList) {
  std::string r;
  for (TFldData* p : aList) {
    if (!r.empty()) r += std::string(",") + CRLF;
    r += p->Def();
  }
  return r;
}

}  // namespace

TPrcData::TPrcData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  SetObjType(dboProcedure);
}

std::string TPrcData::ParamDef(bool ReturnsDef) const {
  std::string r;
  if (!Params.Empty()) r += "(" + ParamList(Params) + ")" + CRLF;
  if (ReturnsDef && !Returns.Empty()) r += " RETURNS(" + ParamList(Returns) + ")" + CRLF;
  return r;
}

std::string TPrcData::DefText(const char* aVerb, const std::string& aBody) const {
  return std::string(aVerb) + "PROCEDURE " + QuoteIdent(ObjName()) + ParamDef(true) + " AS" + CRLF +
         aBody;
}

std::string TPrcData::Def() const {
  return DefText("CREATE ", Body());
}

std::string TPrcData::AlterDef() const {
  return DefText("ALTER ", Body());
}

std::string TPrcData::EmptyBody() const {
  return Returns.Empty() ? " BEGIN EXIT; END" : " BEGIN SUSPEND; END";
}

std::string TPrcData::EmptyDef() const {
  return CompExclude ? std::string() : DefText("CREATE ", EmptyBody());
}

std::string TPrcData::AlterEmptyDef() const {
  return CompExclude ? std::string() : DefText("ALTER ", EmptyBody());
}

void TPrcData::AssignEmptyBody(bool GenSQL) {
  if (!ObjCreated() || HasEmptyBody()) return;
  SetBody(EmptyBody());
  for (TDependObj* e : UseOf()) e->Active = false;
  if (TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr)
    if (TPrcData* m = master->GetProcedure(ObjName())) m->SetRestoreBody(true);
  if (GenSQL) {
    AddStatement(AlterDef(), stProcedure, ObjName(), dboProcedure, odbEmpty);
    SetCurrentDefinition(Def());
  }
}

void TPrcData::SetRestoreBody(bool Value) {
  fRestoreBody = Value;
  if (auto twin = dynamic_cast<TPrcData*>(RefObj())) twin->fRestoreBody = Value;
}

TFldData* TPrcData::AddParam(std::unique_ptr<TFldData> aPrm) {
  if (!aPrm) return nullptr;
  aPrm->SetObjType(dboParam);
  aPrm->OwnName = ObjName();
  aPrm->OwnObj = this;
  std::string key = aPrm->ObjName();
  return Params.Add(std::move(key), std::move(aPrm));
}

TFldData* TPrcData::AddReturn(std::unique_ptr<TFldData> aPrm) {
  if (!aPrm) return nullptr;
  aPrm->SetObjType(dboParam);
  aPrm->OwnName = ObjName();
  aPrm->OwnObj = this;
  std::string key = aPrm->ObjName();
  return Returns.Add(std::move(key), std::move(aPrm));
}
