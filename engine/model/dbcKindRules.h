// What the model's own operations need to know of the object kinds beyond the
// class each object carries (TDbObj::KindClass): the few kind-specific steps
// of the dependency cascades, of filing and of pairing. The model names the kinds only; the kinds'
// layer implements these rules and installs them when it makes its first object, so that a program
// without objects of a kind runs on the defaults below, which are what the model does with objects
// that are of no kind it knows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/dbcClasses.h"

class TCustomObjs;
class TFldData;
class TGntData;
class TPrcData;
class TRolData;
class TTblData;
class TViwData;

// The sorts of user a role entry stands for, as the look-ups name them.
enum class TRoleSort : std::uint8_t { Role, Login, User };

class TKindRules {
 public:
  virtual ~TKindRules() = default;

  // Steps of TDbObj's cascades, each on an object of the class named.
  // Field: its value is computed.
  virtual bool Computed(const TDbObj& /*aFld*/) const { return false; }
  // Field: made with a body that uses nothing, its own body coming later.
  virtual void CreateStubComputed(TDbObj& /*aFld*/) const {}
  // Field: given a body that uses nothing, so that what it uses can go.
  virtual void AssignStubComputed(TDbObj& /*aFld*/) const {}
  // View: given a body that uses nothing.
  virtual void AssignStubBody(TDbObj& /*aViw*/) const {}
  // Table or view: calls f on each of its columns, in position order.
  virtual void ForEachColumnOf(TDbObj& /*aObj*/, const std::function<void(TDbObj*)>& /*f*/) const {}
  // Table: created, leaving out its computed columns when aSkip is set.
  virtual void CreateTableSkipComputed(TDbObj& /*aTbl*/, bool /*aSkip*/) const {}
  // Trigger: remembers the body it is created with.
  virtual void KeepCreateBody(TDbObj& /*aTrg*/) const {}
  // Procedure: adds the description statements of its parameters that have one.
  virtual void AddParamDescriptions(TDbObj& /*aPrc*/) const {}
  // Procedure that uses a dropped object: its body emptied.
  virtual void EmptyUserProcedure(TDbObj& /*aPrc*/) const {}
  // Trigger that uses a dropped object: its body emptied by an ALTER.
  virtual void EmptyUserTrigger(TDbObj& /*aTrg*/) const {}
  // Package that uses aUsed, which is dropped: it lets go of it.
  virtual void PackageLetGoOf(TDbObj& /*aPkg*/, TDbObj& /*aUsed*/) const {}
  // Domain whose CHECK reads a dropped table or column: drops the check when
  // it has one the master does not replace; true when it did.
  virtual bool DropDomainCheck(TDbObj& /*aDmn*/) const { return false; }
  // Procedure being dropped: its body emptied unless it is empty; true when
  // it was not.
  virtual bool EmptyOwnBody(TDbObj& /*aPrc*/) const { return false; }
  // Procedure that aUser needs before it exists: created empty (by aUser's
  // statement) unless the target has it; true when it was.
  virtual bool CreateUsedProcedureStub(TDbObj& /*aUser*/, TDbObj& /*aPrc*/) const { return false; }
  // Generator: its definition with its options.
  virtual std::string GeneratorDefWithOptions(const TDbObj& aGen) const { return aGen.Def(); }
  // Releases the parameter types that name the table, domain or column.
  virtual void ReleaseParameterTypes(const TDbObj& /*aUsed*/) const {}

  // Steps of the collections.
  // Files the object in the list of its class; -2 when no list takes its
  // class, otherwise as TDbObjList::TryAdd (a refused object stays in aObj).
  virtual int FileByClass(TCustomObjs& /*aObjs*/, const std::string& /*aKey*/,
                          std::unique_ptr<TDbObj>& /*aObj*/) const {
    return -2;
  }
  // Files a filed constraint in the list of its type as well.
  virtual void FileConstraint(TCustomObjs& /*aObjs*/, const std::string& /*aKey*/,
                              TDbObj* /*aObj*/) const {}
  // TCustomObjs::AddGrant, AddGrants and SortGrants; each takes the grants
  // out of its argument. (Without the kinds there are no grants to add.)
  virtual TGntData* AddGrant(TCustomObjs& /*aObjs*/, std::unique_ptr<TGntData>& /*aGnt*/) const {
    return nullptr;
  }
  virtual std::vector<TGntData*> AddGrants(
      TCustomObjs& /*aObjs*/, std::vector<std::unique_ptr<TGntData>>& /*aGrants*/) const {
    return {};
  }
  virtual void SortGrants(TCustomObjs& /*aObjs*/) const {}
  // LinkDepend's resolution of a field name: the link goes to the field of a
  // table or view, or from the field of a table to a constraint or domain.
  virtual void ResolveDependField(TCustomObjs& /*aObjs*/, TDbObj*& /*d1Obj*/, TDbObj*& /*d2Obj*/,
                                  std::string& /*aFld*/, std::int32_t /*aPosX*/,
                                  std::int32_t /*aPosY*/) const {}
  // The first role entry of the sort with the name.
  virtual TRolData* FindRole(const TCustomObjs& /*aObjs*/, const std::string& /*aName*/,
                             TRoleSort /*aSort*/) const {
    return nullptr;
  }
  virtual TFldData* TableField(TTblData* /*aTbl*/, const std::string& /*aField*/) const {
    return nullptr;
  }
  virtual TFldData* ViewField(TViwData* /*aViw*/, const std::string& /*aField*/) const {
    return nullptr;
  }
  virtual TFldData* ProcParam(TPrcData* /*aPrc*/, const std::string& /*aParam*/) const {
    return nullptr;
  }
  // Calls f on every column of the collection's tables, then of its views.
  virtual void ForEachColumn(TCustomObjs& /*aObjs*/,
                             const std::function<void(TDbObj*)>& /*f*/) const {}
  // Calls f on the column lists of each master table and view that has a
  // counterpart of its kind (tables first), the master's list first.
  virtual void ForEachPairedColumnLists(
      TCustomObjs& /*aMaster*/,
      const std::function<void(TOwnedObjList<TFldData>&, TOwnedObjList<TFldData>&)>& /*f*/) const {}
};

// The rules installed; the defaults above until the kinds install theirs.
const TKindRules& KindRules();
// Installs the kinds' rules for the whole program; aRules must stay alive.
void InstallKindRules(const TKindRules& aRules);
