// Database structures: the in-memory model of one database's metadata. A
// structure is a component that owns one object collection; an extractor
// fills it and a comparer pairs two of them.
#pragma once

#include <memory>
#include <string>

#include "engine/model/dbcCompObj.h"
#include "platform/Classes.h"

class TCustomExtract;

// What a structure and its collection ask of the extractor that fills them:
// the name filter, where errors and log lines go, and letting go of the
// structure when it goes first. The extractor (TCustomExtract) implements it.
class TStructureFiller {
 public:
  // The name filter an object passes before its collection files it.
  virtual bool AcceptObjName(const std::string& aObjName, TDbObject aObjType) = 0;
  // Reports an error the collection met while filing an object.
  virtual void DoErrorMessage(const std::string& ErrMsg) = 0;
  // Where the filler sends its log lines; empty when nowhere.
  virtual const TLogNextLineEvent& OnLogNextLine() const = 0;
  // The structure goes: the filler forgets it.
  virtual void ReleaseStructure() = 0;

 protected:
  ~TStructureFiller() = default;
};

class TCustomDBStructure : public TComponent {
 public:
  explicit TCustomDBStructure(TComponent* AOwner = nullptr);
  ~TCustomDBStructure() override;

  // Empties the collection (freeing its objects) and the name prefix.
  virtual void Clear();

  const std::string& db_prefix() const { return fdb_prefix; }
  void Setdb_prefix(const std::string& Value) { fdb_prefix = Value; }
  // The collection's dialect; dbAbstract without a collection.
  TDatabaseType DatabaseType() const;
  void SetDatabaseType(TDatabaseType Value);
  TCustomObjs* Objs() const { return fObjs.get(); }
  // The extractor attached to the structure (not owned); set by the extractor.
  TCustomExtract* Extractor() const { return fExtractor; }
  // The same extractor, as what the structure asks of it.
  TStructureFiller* Filler() const { return fFiller; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Makes aObjs the structure's collection (owned).
  void SetObjs(std::unique_ptr<TCustomObjs> aObjs);

 private:
  std::unique_ptr<TCustomObjs> fObjs;
  TCustomExtract* fExtractor = nullptr;
  TStructureFiller* fFiller = nullptr;
  TComponent* fFillerComponent = nullptr;  // the same extractor
  std::string fdb_prefix;

  friend class TCustomExtract;
};

class TDBStructure : public TCustomDBStructure {
 public:
  // Creates the structure with a new, empty TObjs.
  explicit TDBStructure(TComponent* AOwner = nullptr);

  // The collection's role; crUnknownRole without a collection.
  TCompareRoleType CompareRole() const;
  // The collection as a TObjs.
  TObjs* Metadata() const;
};
