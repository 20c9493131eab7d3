// A master and a target structure with a comparer and an executor, and small
// factories for domains, tables and columns.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/compare/dbcDBComparer.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/script/dbcSQL_Exec.h"

// Test base that holds a master and a target structure, both using InterBase rules, joined to one
// comparer and one executor. The comparer reads the master and the target and writes its script
// into exec, where the helpers below read it back.
class KindsFixture : public ::testing::Test {
 protected:
  KindsFixture() {
    for (TDBStructure* s : {&master, &target}) s->SetDatabaseType(dbInterBase);
    cmp.SetDBStructureMaster(&master);
    cmp.SetDBStructureTarget(&target);
    cmp.SetDatabaseType(dbInterBase);
    cmp.SetSQLExec(&exec);
    // Compare() looks at domains and tables only. Objects of other kinds that a test adds are not
    // compared.
    cmp.SetCompareObjects({coDomain, coTable});
    cmp.IBServerOptions().SetSQLServerVersion(st_Firebird_25);
    cmp.IBServerOptions().IBCompareOptions().SetAllowDataTypeConversion(true);
    cmp.IBServerOptions().IBCompareOptions().SetUpdateFieldPosition(false);
    // Every line the comparer logs is appended to log, in the order it arrives, so a test can
    // inspect the log after Compare().
    cmp.SetOnLogNextLine([this](TObject*, const std::string& s) { log.push_back(s); });
    exec.SetDatabaseType(dbInterBase);
    // Objects that tests use without a comparison write here too.
    M().SetSQLExec(&exec);
    T().SetSQLExec(&exec);
  }

  TCustomObjs& M() { return *master.Objs(); }
  TCustomObjs& T() { return *target.Objs(); }

  // Sets both CharLength and FieldLength to len and hands ownership to c. The return value is the
  // pointer that c keeps, cast back to TDmnData.
  TDmnData* Domain(TCustomObjs& c, const std::string& name, TDBFieldType type, int len = 0) {
    auto d = std::make_unique<TDmnData>(&c);
    d->SetObjName(name);
    d->Data()->FieldType = type;
    d->Data()->CharLength = len;
    d->Data()->FieldLength = len;
    return dynamic_cast<TDmnData*>(c.AddObj(std::move(d)));
  }
  TTblData* Table(TCustomObjs& c, const std::string& name) {
    auto t = std::make_unique<TTblData>(&c);
    t->SetObjName(name);
    return dynamic_cast<TTblData*>(c.AddObj(std::move(t)));
  }
  template <typename K>
  K* Add(TCustomObjs& c, const std::string& name, const std::string& body = "") {
    auto o = std::make_unique<K>(&c);
    o->SetObjName(name);
    o->SetBody(body);
    return dynamic_cast<K*>(c.AddObj(std::move(o)));
  }
  // A column of a plain type; len is its length in characters.
  TFldData* Column(TTblData* t, const std::string& name, TDBFieldType type, int len = 0) {
    auto f = std::make_unique<TFldData>(t->Objs());
    f->SetObjName(name);
    f->FieldType = type;
    f->CharLength = len;
    f->FieldLength = len;
    // The position is the number of columns the table already has, so columns added in turn get 0,
    // 1, 2 and so on.
    f->Position = t->Flds.Count();
    return t->AddField(std::move(f));
  }
  TFldData* Computed(TTblData* t, const std::string& name, const std::string& expr) {
    // A computed column has no plain type (iftUnknown). Its expression is kept as its body.
    TFldData* f = Column(t, name, iftUnknown);
    f->SetBody(expr);
    return f;
  }
  TFldData* OnDomain(TTblData* t, const std::string& name, const std::string& domain) {
    TFldData* f = Column(t, name, iftDomain);
    f->DomainName = domain;
    return f;
  }

  // Compares with the kinds of the fixture and returns the statements after
  // the script header, each text without its line end.
  std::vector<std::string> Compare() {
    cmp.CompareDatabases();
    return Statements();
  }
  // Skips the header statements by type and the database-information comment by text. Only the
  // statements a comparison adds remain.
  std::vector<std::string> Statements() const {
    std::vector<std::string> r;
    for (int i = 0; i < exec.StatementsCount(); ++i) {
      const TStatement* st = exec.GetStatement(i);
      if (st->Typ == stSetNames || st->Typ == stSqlDialect || st->Typ == stConnect ||
          st->Typ == stSet)
        continue;
      std::string s = st->Text.Text();
      if (s.starts_with("/* SQLDialect:")) continue;  // the database information
      while (s.size() >= 2 && s.ends_with("\r\n") && s != "\r\n") s.resize(s.size() - 2);
      r.push_back(s);
    }
    return r;
  }
  // Each statement as "<operation> <object name>".
  std::vector<std::string> Ops() const {
    std::vector<std::string> r;
    for (int i = 0; i < exec.StatementsCount(); ++i) {
      const TStatement* st = exec.GetStatement(i);
      // Only statements of type stStatement count here. Comments and header lines never appear in
      // the result.
      if (st->Typ == stStatement)
        r.push_back(std::string(ValueName(st->Operation)) + " " + st->ObjName);
    }
    return r;
  }
  std::vector<std::string> Warnings() const {
    std::vector<std::string> r;
    // The texts of the comparer's script warnings, in the order the comparer holds them.
    for (const TScriptWarning& w : cmp.WrnScript()) r.push_back(w.Text);
    return r;
  }

  TDBStructure master, target;
  TSQLExec exec;
  TDBComparer cmp;
  std::vector<std::string> log;
};
