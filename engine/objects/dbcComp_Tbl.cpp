#include "engine/objects/dbcComp_Tbl.h"

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/script/dbcSQL_Exec.h"

namespace {

// Adds a comment statement to the object's executor (nothing without one).
[[maybe_unused]] void AddCommentOf(const TDbObj& aObj, const std::string& aText) {
  if (TCustomSQLExec* exec = aObj.SQLExec()) exec->AddComment(aText);
}

[[maybe_unused]] bool IsComputedFld(const TDbObj* o) {
  auto f = dynamic_cast<const TFldData*>(o);
  return f && f->Computed();
}

}  // namespace

// ---------------------------------------------------------------------------
// TFldData as a column.

std::string TFldData::CreateDef() const {
  std::string table = OwnObj ? OwnObj->QuoteIdent(OwnObj->RefObjName()) : QuoteIdent(OwnName);
  return "ALTER TABLE " + table + " ADD " + Def();
}

std::string TFldData::DropDef() const {
  return TDbObj::DropDef();
}

void TFldData::DoBeforeCreate() {
  TDbObj::DoBeforeCreate();
}

void TFldData::DoBeforeDrop() {
  TDbObj::DoBeforeDrop();
}

void TFldData::DoAfterDrop() {
  TDbObj::DoAfterDrop();
}

// ---------------------------------------------------------------------------
// TTblData.

TTblData::TTblData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  SetObjType(dboTable);
}

bool TTblData::GetObjCreated() const {
  return TDbObj::GetObjCreated();
}

void TTblData::SetUpdateFieldPosition(bool Value) {
  fUpdFldPos = Value;
  if (auto twin = dynamic_cast<TTblData*>(RefObj())) twin->fUpdFldPos = true;
}

std::string TTblData::Def() const {
  std::string r = "CREATE ";
  if (GlobalTemporary) r += "GLOBAL TEMPORARY ";
  r += "TABLE " + QuoteIdent(ObjName());
  if (!ExternalFile.empty())
    r += std::string(CRLF) + "EXTERNAL FILE " + QuoteSqlLiteral(ExternalFile, dbInterBase) + CRLF;
  if (!Flds.Empty()) {
    std::string cols;
    for (TFldData* f : Flds) {
      if (fSkipComputedDef && f->Computed()) continue;
      cols += f->Def() + "," + CRLF;
    }
    if (!cols.empty()) cols.resize(cols.size() - 3);
    r += "(" + cols + ")";
  }
  if (GlobalTemporary && TblOnCommit == tocDelete)
    r += std::string(CRLF) + " ON COMMIT DELETE ROWS";
  else if (GlobalTemporary && TblOnCommit == tocPreserve)
    r += std::string(CRLF) + " ON COMMIT PRESERVE ROWS";
  return r;
}

std::string TTblData::CreateDef() const {
  return TDbObj::CreateDef();
}

std::string TTblData::DropDef() const {
  return TDbObj::DropDef();
}

void TTblData::CreateDependDef() {
  TDbObj::CreateDependDef();
}

void TTblData::DoBeforeCreate() {
  TDbObj::DoBeforeCreate();
}

void TTblData::DoAfterCreate() {
  TDbObj::DoAfterCreate();
}

void TTblData::DoBeforeDrop() {
  TDbObj::DoBeforeDrop();
}

void TTblData::SetViewsReCreateFlag() {
  for (TDependObj* e : UseIn())
    if (auto v = dynamic_cast<TViwData*>(e->Obj)) v->SetReCreate(true);
}

bool TTblData::HasIdentity() const {
  for (TFldData* f : Flds)
    if (f->Identity) return true;
  return false;
}

TFldData* TTblData::AddField(std::unique_ptr<TFldData> aFld) {
  if (!aFld) return nullptr;
  aFld->OwnName = ObjName();
  aFld->OwnObj = this;
  std::string key = aFld->ObjName();
  return Flds.Add(std::move(key), std::move(aFld));
}

// ---------------------------------------------------------------------------
// Passes.

void MarkTables(TCustomDBComparer& /*aComparer*/) {}
void CreateTables(TCustomDBComparer& /*aComparer*/) {}
void CreateFields(TCustomDBComparer& /*aComparer*/) {}
void AlterFields(TCustomDBComparer& /*aComparer*/) {}
void CheckFieldPositions(TCustomDBComparer& /*aComparer*/) {}
void DropFields(TCustomDBComparer& /*aComparer*/) {}
void UpdateFieldPositions(TCustomDBComparer& /*aComparer*/) {}
