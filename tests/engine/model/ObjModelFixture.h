// A master and a target structure linked as in a comparison, with one script
// executor that collects their statements, and small factories for objects.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/script/dbcSQL_Exec.h"

// Kind classes whose CREATE texts come with later work: tests give them a
// recognisable text so that the order of statements shows.
class TTestTbl : public TTblData {
 public:
  using TTblData::TTblData;
  std::string Def() const override { return "CREATE TABLE " + QuoteIdent(ObjName()); }
};
class TTestViw : public TViwData {
 public:
  using TViwData::TViwData;
  std::string Def() const override { return "CREATE VIEW " + QuoteIdent(ObjName()); }
};
class TTestTrg : public TTrgData {
 public:
  using TTrgData::TTrgData;
  std::string Def() const override { return "CREATE TRIGGER " + QuoteIdent(ObjName()); }
};

class ObjModelFixture : public ::testing::Test {
 protected:
  ObjModelFixture() {
    for (TDBStructure* s : {&master, &target}) s->SetDatabaseType(dbInterBase);
    M().SetCompareRole(crMasterRole);
    T().SetCompareRole(crTargetRole);
    M().SetLinkedObjs(&T());
    T().SetLinkedObjs(&M());
    M().SetSQLExec(&exec);
    T().SetSQLExec(&exec);
    exec.SetDatabaseType(dbInterBase);
  }

  TCustomObjs& M() { return *master.Objs(); }
  TCustomObjs& T() { return *target.Objs(); }

  template <typename K>
  K* Add(TCustomObjs& c, const std::string& name, const std::string& body = "") {
    auto o = std::make_unique<K>(&c);
    o->SetObjName(name);
    o->SetBody(body);
    return dynamic_cast<K*>(c.AddObj(std::move(o)));
  }
  TFldData* AddField(TTblData* t, const std::string& name, const std::string& body = "") {
    auto f = std::make_unique<TFldData>(t->Objs());
    f->SetObjName(name);
    f->SetBody(body);
    return t->AddField(std::move(f));
  }

  // "<operation> <object name>" of every statement, in order.
  std::vector<std::string> Script() const {
    std::vector<std::string> r;
    for (int i = 0; i < exec.StatementsCount(); ++i) {
      const TStatement* st = exec.GetStatement(i);
      r.push_back(std::string(ValueName(st->Operation)) + " " + st->ObjName);
    }
    return r;
  }
  const TStatement* St(int i) const { return exec.GetStatement(i); }

  TDBStructure master;
  TDBStructure target;
  TCustomSQLExec exec;
};
