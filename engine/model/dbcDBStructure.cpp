/*
 * Ties a structure to the collection it owns and to the extractor that fills it. SetObjs gives the
 * collection a back pointer to the structure. The destructor has the filler release the structure
 * before the collection is freed. A removal notice for the filler's component clears all three
 * extractor pointers and the collection's accept callback.
 */
#include "engine/model/dbcDBStructure.h"

TCustomDBStructure::TCustomDBStructure(TComponent* AOwner) : TComponent(AOwner) {}

TCustomDBStructure::~TCustomDBStructure() {
  // The extractor lets go of the structure before the collection goes.
  if (fFiller) fFiller->ReleaseStructure();
  fObjs.reset();
}

void TCustomDBStructure::Clear() {
  if (fObjs) fObjs->Clear();
  fdb_prefix.clear();
}

TDatabaseType TCustomDBStructure::DatabaseType() const {
  return fObjs ? fObjs->DatabaseType() : dbAbstract;
}

void TCustomDBStructure::SetDatabaseType(TDatabaseType Value) {
  if (fObjs) fObjs->SetDatabaseType(Value);
}

void TCustomDBStructure::SetObjs(std::unique_ptr<TCustomObjs> aObjs) {
  fObjs = std::move(aObjs);
  if (fObjs) fObjs->fDBStructure = this;
}

void TCustomDBStructure::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Only the filler's own component counts; afterwards Extractor() and Filler() return nullptr, so
  // nothing calls a removed extractor.
  if (Operation == opRemove && AComponent && AComponent == fFillerComponent) {
    fExtractor = nullptr;
    fFiller = nullptr;
    fFillerComponent = nullptr;
    if (fObjs) fObjs->SetOnAccept_Obj(nullptr);
  }
}

TDBStructure::TDBStructure(TComponent* AOwner) : TCustomDBStructure(AOwner) {
  SetObjs(std::make_unique<TObjs>());
}

TCompareRoleType TDBStructure::CompareRole() const {
  return Objs() ? Objs()->CompareRole() : crUnknownRole;
}

TObjs* TDBStructure::Metadata() const {
  return dynamic_cast<TObjs*>(Objs());
}
