// A master and a target structure linked as in a comparison, one executor
// (with comment statements) that collects their statements, and factories for
// procedures, triggers, views, tables and external functions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/script/dbcSQL_Exec.h"

class BodiesFixture : public ::testing::Test {
 protected:
  BodiesFixture() {
    for (TDBStructure* s : {&master, &target}) s->SetDatabaseType(dbInterBase);
    M().SetCompareRole(crMasterRole);
    T().SetCompareRole(crTargetRole);
    M().SetLinkedObjs(&T());
    M().SetSQLExec(&exec);
    T().SetSQLExec(&exec);
    exec.SetDatabaseType(dbInterBase);
  }

  TCustomObjs& M() { return *master.Objs(); }
  TCustomObjs& T() { return *target.Objs(); }

  static std::unique_ptr<TFldData> Fld(TCustomObjs& c, const std::string& name, TDBFieldType type,
                                       const std::string& def = "") {
    auto f = std::make_unique<TFldData>(&c);
    f->SetObjName(name);
    f->FieldType = type;
    f->FDefValue = def;
    return f;
  }
  // A procedure with input (ins) and output (outs) INTEGER parameters.
  TPrcData* Prc(TCustomObjs& c, const std::string& name, const std::string& body,
                const std::vector<std::string>& ins = {},
                const std::vector<std::string>& outs = {}) {
    auto p = std::make_unique<TPrcData>(&c);
    p->SetObjName(name);
    p->SetBody(body);
    for (const std::string& n : ins) p->AddParam(Fld(c, n, iftInteger));
    for (const std::string& n : outs) p->AddReturn(Fld(c, n, iftInteger));
    return dynamic_cast<TPrcData*>(c.AddObj(std::move(p)));
  }
  TTrgData* Trg(TCustomObjs& c, const std::string& name, const std::string& owner, std::int64_t typ,
                const std::string& body, int position = 0, bool active = true) {
    auto t = std::make_unique<TTrgData>(&c);
    t->SetObjName(name);
    t->SetOwnName(owner);
    t->Typ = typ;
    t->Position = position;
    t->Active = active;
    t->SetBody(body);
    return dynamic_cast<TTrgData*>(c.AddObj(std::move(t)));
  }
  TViwData* Viw(TCustomObjs& c, const std::string& name, const std::string& body,
                const std::vector<std::string>& cols = {}) {
    auto v = std::make_unique<TViwData>(&c);
    v->SetObjName(name);
    v->SetBody(body);
    for (const std::string& n : cols) {
      auto f = std::make_unique<TFldData>(&c);
      f->SetObjName(n);
      v->AddField(std::move(f));
    }
    return dynamic_cast<TViwData*>(c.AddObj(std::move(v)));
  }
  TTblData* Tbl(TCustomObjs& c, const std::string& name, const std::vector<std::string>& cols) {
    auto t = std::make_unique<TTblData>(&c);
    t->SetObjName(name);
    for (const std::string& n : cols) t->AddField(Fld(c, n, iftInteger));
    return dynamic_cast<TTblData*>(c.AddObj(std::move(t)));
  }

  // Pairs the two structures and snapshots the definitions, as the comparer
  // does before its passes.
  void Prepare() {
    PairObjs(M(), T());
    M().SetSourceDefinition();
    T().SetSourceDefinition();
    ResetObjCreated(M(), T());
  }

  // "<operation> <object name>" of every statement but comments, in order.
  std::vector<std::string> Ops() const {
    std::vector<std::string> r;
    for (int i = 0; i < exec.StatementsCount(); ++i) {
      const TStatement* st = exec.GetStatement(i);
      if (st->Typ == stComment) continue;
      r.push_back(std::string(ValueName(st->Operation)) + " " + st->ObjName);
    }
    return r;
  }
  // The texts of the comment statements, in order.
  std::vector<std::string> Comments() const {
    std::vector<std::string> r;
    for (int i = 0; i < exec.StatementsCount(); ++i)
      if (const TStatement* st = exec.GetStatement(i); st->Typ == stComment)
        r.push_back(st->TrimmedText());
    return r;
  }
  // The statement texts (comments left out), trimmed.
  std::vector<std::string> Texts() const {
    std::vector<std::string> r;
    for (int i = 0; i < exec.StatementsCount(); ++i)
      if (const TStatement* st = exec.GetStatement(i); st->Typ != stComment)
        r.push_back(st->TrimmedText());
    return r;
  }

  TDBStructure master;
  TDBStructure target;
  TSQLExec exec;
};
