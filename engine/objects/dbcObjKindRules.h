// The object kinds' implementation of the model's kind rules (dbcKindRules.h):
// the kind-specific steps of TDbObj's cascades and of the collections' filing,
// grants, dependency links, look-ups and pairing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/dbcKindRules.h"

// The cascade overrides cast their argument to one fixed kind without a check. Each one expects
// exactly that kind.
class TObjKindRules final : public TKindRules {
 public:
  bool Computed(const TDbObj& aFld) const override;
  void CreateStubComputed(TDbObj& aFld) const override;
  void AssignStubComputed(TDbObj& aFld) const override;
  void AssignStubBody(TDbObj& aViw) const override;
  void ForEachColumnOf(TDbObj& aObj, const std::function<void(TDbObj*)>& f) const override;
  void CreateTableSkipComputed(TDbObj& aTbl, bool aSkip) const override;
  void KeepCreateBody(TDbObj& aTrg) const override;
  void AddParamDescriptions(TDbObj& aPrc) const override;
  void EmptyUserProcedure(TDbObj& aPrc) const override;
  void EmptyUserTrigger(TDbObj& aTrg) const override;
  void PackageLetGoOf(TDbObj& aPkg, TDbObj& aUsed) const override;
  bool DropDomainCheck(TDbObj& aDmn) const override;
  bool EmptyOwnBody(TDbObj& aPrc) const override;
  bool CreateUsedProcedureStub(TDbObj& aUser, TDbObj& aPrc) const override;
  std::string GeneratorDefWithOptions(const TDbObj& aGen) const override;
  void ReleaseParameterTypes(const TDbObj& aUsed) const override;

  // Returns the list's index, or a negative refusal with the object handed back in aObj, or -2
  // when no list takes its class.
  int FileByClass(TCustomObjs& aObjs, const std::string& aKey,
                  std::unique_ptr<TDbObj>& aObj) const override;
  void FileConstraint(TCustomObjs& aObjs, const std::string& aKey, TDbObj* aObj) const override;
  // Always empties aGnt. Returns the new entry, or nullptr when the grant was null or was merged
  // into one already filed.
  TGntData* AddGrant(TCustomObjs& aObjs, std::unique_ptr<TGntData>& aGnt) const override;
  // Empties aGrants and returns only the newly filed grants, in key order. Grants sharing a merge
  // key are folded into the first one.
  std::vector<TGntData*> AddGrants(TCustomObjs& aObjs,
                                   std::vector<std::unique_ptr<TGntData>>& aGrants) const override;
  void SortGrants(TCustomObjs& aObjs) const override;
  // d1Obj, d2Obj and aFld are in-out parameters: a found field replaces its owner and clears the
  // name.
  void ResolveDependField(TCustomObjs& aObjs, TDbObj*& d1Obj, TDbObj*& d2Obj, std::string& aFld,
                          std::int32_t aPosX, std::int32_t aPosY) const override;
  // The match requires both the user type derived from aSort and an exactly equal name.
  TRolData* FindRole(const TCustomObjs& aObjs, const std::string& aName,
                     TRoleSort aSort) const override;
  TFldData* TableField(TTblData* aTbl, const std::string& aField) const override;
  TFldData* ViewField(TViwData* aViw, const std::string& aField) const override;
  TFldData* ProcParam(TPrcData* aPrc, const std::string& aParam) const override;
  void ForEachColumn(TCustomObjs& aObjs, const std::function<void(TDbObj*)>& f) const override;
  void ForEachPairedColumnLists(
      TCustomObjs& aMaster,
      const std::function<void(TOwnedObjList<TFldData>&, TOwnedObjList<TFldData>&)>& f)
      const override;
};
