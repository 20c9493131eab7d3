// A master and a target structure linked as in a comparison, a script
// executor that keeps comments and reconnects, and factories for keys,
// indices and grants.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Exc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/script/dbcSQL_Exec.h"

class KeysFixture : public ::testing::Test {
 protected:
  KeysFixture() {
    for (TDBStructure* s : {&master, &target}) s->SetDatabaseType(dbInterBase);
    M().SetCompareRole(crMasterRole);
    T().SetCompareRole(crTargetRole);
    M().SetLinkedObjs(&T());
    M().SetSQLExec(&exec);
    T().SetSQLExec(&exec);
    exec.SetDatabaseType(dbInterBase);
    exec.IBServerOptions().IBCompareOptions().SetUseRECONNECT(true);
  }

  TCustomObjs& M() { return *master.Objs(); }
  TCustomObjs& T() { return *target.Objs(); }
  TPassArgs Args(TCmpObjSetType aKinds = AllCmpObjs - TCmpObjSetType{coDescription}) {
    return TPassArgs{M(), T(), exec, aKinds, nullptr};
  }

  TCtrData* Key(TCustomObjs& c, TConstraintType aType, const std::string& aName,
                const std::string& aTable, std::vector<std::string> aFlds,
                const std::string& aRefTable = "", std::vector<std::string> aRefFlds = {}) {
    auto k = std::make_unique<TCtrData>(&c);
    k->SetctType(aType);
    k->SetObjName(aName);
    k->SetTblName(aTable);
    k->SetRefTblName(aRefTable);
    for (const std::string& f : aFlds) AddKeyField(k->Flds, &c, f);
    for (const std::string& f : aRefFlds) AddKeyField(k->RefFlds, &c, f);
    return dynamic_cast<TCtrData*>(c.AddObj(std::move(k)));
  }
  TIdxData* Index(TCustomObjs& c, const std::string& aName, const std::string& aTable,
                  std::vector<std::string> aFlds) {
    auto x = std::make_unique<TIdxData>(&c);
    x->SetObjName(aName);
    x->TblName = aTable;
    for (const std::string& f : aFlds) AddKeyField(x->Flds, &c, f);
    return dynamic_cast<TIdxData*>(c.AddObj(std::move(x)));
  }
  // Pairs both collections and marks what exists, as the comparer does.
  void Pair() {
    PairObjs(M(), T());
    ResetObjCreated(M(), T());
  }

  // The text of every statement, in order; comments as they are, reconnects
  // as "RECONNECT".
  std::vector<std::string> Script() const {
    std::vector<std::string> r;
    for (int i = 0; i < exec.StatementsCount(); ++i)
      r.push_back(exec.GetStatement(i)->TrimmedText());
    return r;
  }
  const TStatement* St(int i) const { return exec.GetStatement(i); }

  TDBStructure master;
  TDBStructure target;
  TSQLExec exec;
};
