// Domains: the domain TDmnData (a named type, its TFldData in dbcComp_Fld.h)
// with its comparison passes.
#pragma once

#include <memory>
#include <string>

#include "engine/model/dbcClasses.h"
#include "engine/objects/dbcComp_Fld.h"

class TPassContext;

// ---------------------------------------------------------------------------
// A domain: a named type with default, NOT NULL and check.

class TDmnData : public TDbObj {
 public:
  explicit TDmnData(TCustomObjs* aObjs = nullptr);

  std::string GetCaption() const override { return ObjName(); }
  // "CREATE DOMAIN <name> AS <type>".
  std::string Def() const override;
  void DoBeforeDrop() override;
  void DoAfterDrop() override;
  void DoBeforeCreate() override;
  // The base's comment line and "DROP DOMAIN <name>".
  std::string DropDef() const override;

  // The domain's type, default, NOT NULL flag and check; owned, its owner is
  // the domain and it has no name of its own.
  TFldData* Data() const { return fData.get(); }
  TDbObj* TypeData() const override;

  // On a master domain whose check calls a PSQL function or a packaged
  // routine, or reads a table or column the script has still to make: the
  // check is still to be added (AddPendingDomainChecks).
  bool CheckPending = false;
  // On a master domain that the script makes again under its columns: the
  // target's domain is renamed to RebuildColumnName(name), the new one made,
  // the columns rebuilt into it (every one whose values fit, see
  // AlterDomain), and the old one dropped by DropDomains.
  bool Remade = false;
  // On a master domain whose change is refused: its columns keep their type
  // (the domain's refusal says why).
  bool ChangeRefused = false;

 private:
  std::unique_ptr<TFldData> fData;
};

// ---------------------------------------------------------------------------
// Comparison passes over domains, called by the comparison driver.

// Creates the master domains that the target lacks.
void CreateDomains(const TPassContext& aComparer);
// Brings every paired target domain to its master (AlterDomain).
void AlterDomains(const TPassContext& aComparer);
// Drops the target domains that the master lacks; views flagged on the way are
// dropped and created again from the master.
void DropDomains(const TPassContext& aComparer);
// The checks held back by CreateDomains and AlterDomains because they call a
// PSQL function or a packaged routine, once those are declared.
void AddPendingDomainChecks(const TPassContext& aComparer);
// The master domain's check waits for AddPendingDomainChecks: it calls a PSQL
// function or a packaged routine, or reads a table or a column of a table
// that the target lacks (made by the table passes, after the domains).
bool DomainCheckWaits(const TDmnData& aMaster);
// The target domain's check is replaced by the domain pass (its master twin
// has another one): what the old check read no longer holds the domain.
bool DomainCheckReplaced(const TDmnData& aTarget);
// The statements that turn the target domain aTarget into aMaster.
void AlterDomain(const TPassContext& aComparer, TDmnData* aMaster, TDmnData* aTarget);
