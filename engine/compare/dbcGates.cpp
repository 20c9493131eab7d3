#include "engine/compare/dbcGates.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcKinds.h"
#include "engine/objects/dbcBodyNeeds.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Exc.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"

namespace {

// An object left out for a server before Firebird 3, and how its users name
// it ("FUNCTION F", "BOOLEAN column T.B").
using TLeftOut = std::vector<std::pair<TDbObj*, std::string>>;

// The first of aFlds that aLeft holds back for aTable, "" when none.
std::string LeftOutColumn(const std::map<std::string, std::vector<std::string>>& aLeft,
                          const std::string& aTable, const TFldList& aFlds) {
  auto it = aLeft.find(aTable);
  if (it == aLeft.end()) return {};
  for (const TFldData* f : aFlds)
    if (std::find(it->second.begin(), it->second.end(), f->ObjName()) != it->second.end())
      return f->ObjName();
  return {};
}

// For a server before Firebird 3: a new column's identity is refused (the
// column is written plain), a new BOOLEAN column or domain is left out and
// refused. What both databases have is left to the column changes. What is
// left out goes into aLeftOut.
void GateFirebird3Columns(const TPassContext& aComparer, TCustomObjs& aMaster, TLeftOut& aLeftOut) {
  if (aComparer.WritesForFirebird3()) return;
  auto hold = [&aComparer](TDbObj* o) { aComparer.Hold(o); };
  // The domains go last into aLeftOut: a user of a column is told the column.
  TLeftOut domains;
  for (TDmnData* d : aMaster.Dmn)
    if (!d->RefObj() && !d->CompExclude && d->Data()->FieldType == iftBoolean &&
        !aComparer.RequireFb3("DOMAIN " + d->ObjName(), "BOOLEAN")) {
      hold(d);
      domains.emplace_back(d, "BOOLEAN domain " + d->ObjName());
    }
  auto isBoolean = [](const TFldData* f) {
    const TDmnData* d = f->FieldType == iftDomain ? f->DmnData() : nullptr;
    return (d ? d->Data()->FieldType : f->FieldType) == iftBoolean;
  };
  // The columns left out, by table.
  std::map<std::string, std::vector<std::string>> left;
  for (TTblData* mt : aMaster.Tbl) {
    auto* tt = dynamic_cast<TTblData*>(mt->RefObj());
    for (TFldData* f : mt->Flds) {
      if (f->CompExclude || (tt && tt->FieldByName(f->ObjName()))) continue;
      const std::string column = "COLUMN " + mt->ObjName() + "." + f->ObjName();
      if (isBoolean(f)) {
        if (!aComparer.RequireFb3(column, "BOOLEAN")) {
          hold(f);
          left[mt->ObjName()].push_back(f->ObjName());
          aLeftOut.emplace_back(f, "BOOLEAN column " + mt->ObjName() + "." + f->ObjName());
        }
      } else if (f->Identity) {
        aComparer.RequireFb3(column, "identity");
      }
    }
  }
  // What names a left-out column goes with it: a key or index on it, a CHECK
  // whose text names it.
  auto names = [](const std::string& aText, const std::string& aColumn) {
    const std::string text = upz::UpperCase(aText);
    auto word = [](char ch) {
      return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$';
    };
    for (size_t at = text.find(aColumn); at != std::string::npos; at = text.find(aColumn, at + 1))
      if ((at == 0 || !word(text[at - 1])) &&
          (at + aColumn.size() == text.size() || !word(text[at + aColumn.size()])))
        return true;
    return false;
  };
  auto usedColumn = [&left](const std::string& aTable, const TFldList& aFlds) {
    return LeftOutColumn(left, aTable, aFlds);
  };
  // A new computed column that reads one.
  for (TTblData* mt : aMaster.Tbl) {
    auto it = left.find(mt->ObjName());
    if (it == left.end()) continue;
    const std::vector<std::string> columns = it->second;
    for (TFldData* f : mt->Flds) {
      if (!f->Computed() || f->CompExclude || f->ObjCreated()) continue;
      for (const std::string& n : columns)
        if (names(f->Body(), n)) {
          aComparer.RequireFb3("COLUMN " + mt->ObjName() + "." + f->ObjName(),
                               "uses BOOLEAN column " + n);
          hold(f);
          aLeftOut.emplace_back(f, "COLUMN " + mt->ObjName() + "." + f->ObjName());
          break;
        }
    }
  }
  for (TCtrData* c : aMaster.Ctr) {
    if (c->RefObj() || c->CompExclude || !left.contains(c->TblName())) continue;
    std::string column = usedColumn(c->TblName(), c->Flds);
    if (column.empty() && c->ctType() == ctCheck)
      for (const std::string& n : left[c->TblName()])
        if (names(c->Def(), n)) column = n;
    if (column.empty()) continue;
    const std::string object =
        c->ctType() == ctCheck ? "CHECK ON " + c->TblName() : "CONSTRAINT " + c->ObjName();
    aComparer.RequireFb3(object, "uses BOOLEAN column " + column);
    hold(c);
  }
  for (TIdxData* x : aMaster.Idx) {
    if (x->RefObj() || x->CompExclude) continue;
    const std::string column = usedColumn(x->TblName, x->Flds);
    if (column.empty()) continue;
    aComparer.RequireFb3("INDEX " + x->ObjName(), "uses BOOLEAN column " + column);
    hold(x);
  }
  // A procedure with a BOOLEAN parameter: a new one, or one whose twin lacks
  // that BOOLEAN parameter (added, or another type before); the twin then
  // stays as it is.
  auto booleanTwin = [&isBoolean](const TFldList& aList, const std::string& aName) {
    for (const TFldData* f : aList)
      if (f->ObjName() == aName) return isBoolean(f);
    return false;
  };
  for (TPrcData* p : aMaster.Prc) {
    if (p->CompExclude) continue;
    auto twin = dynamic_cast<TPrcData*>(p->RefObj());
    bool boolean = false;
    for (bool returns : {false, true})
      for (const TFldData* f : returns ? p->Returns : p->Params)
        if (isBoolean(f) &&
            (!twin || !booleanTwin(returns ? twin->Returns : twin->Params, f->ObjName())))
          boolean = true;
    if (boolean && !aComparer.RequireFb3("PROCEDURE " + p->ObjName(), "BOOLEAN parameter")) {
      hold(p);
      if (twin && !twin->CompExclude) hold(twin);
      aLeftOut.emplace_back(p, "PROCEDURE " + p->ObjName());
    }
  }
  aLeftOut.insert(aLeftOut.end(), domains.begin(), domains.end());
}

// What a script for a server before Firebird 3 would write and that uses
// what it leaves out (a PSQL function or package it lacks, a BOOLEAN column
// or domain, a procedure with a BOOLEAN parameter) would fail there: it is
// left out too and refused with what it uses, and so on down to what uses
// that. What both databases have alike is not written and stays.
// With aMajor 4 or 5 the same for what a script for a server before that
// Firebird leaves out ("needs Firebird 4: uses INT128 column T.A").
void GateFirebird3Users(const TPassContext& aComparer, TCustomObjs& aMaster, TLeftOut aLeftOut,
                        int aMajor = 3) {
  if (aMajor == 3 ? aComparer.WritesForFirebird3() : aComparer.WritesForFirebird(aMajor)) return;
  auto hold = [&aComparer](TDbObj* o) { aComparer.Hold(o); };
  auto require = [&aComparer, aMajor](const std::string& aObject, const std::string& aWhat) {
    return aMajor == 3 ? aComparer.RequireFb3(aObject, aWhat)
                       : aComparer.RequireFirebird(aMajor, aObject, aWhat);
  };
  // The functions and packages the script leaves out: those the target
  // lacks or has otherwise, as their own passes refuse them.
  std::unordered_set<const TDbObj*> gated;
  if (aMajor == 3)
    for (TFncData* f : aMaster.Fnc)
      if (!f->CompExclude && (!f->RefObj() || f->RefObj()->Def() != f->Def())) {
        gated.insert(f);
        aLeftOut.emplace_back(f, "FUNCTION " + f->ObjName());
      }
  if (aMajor == 3)
    for (TPkgData* p : aMaster.Pkg)
      if (!p->CompExclude && !p->RefObj()) {
        gated.insert(p);
        aLeftOut.emplace_back(p, "PACKAGE " + p->ObjName());
      }
  // The object the script writes, as its refusal names it; empty for what
  // it does not write (alike in both databases) or does not name.
  auto written = [](TDbObj* o) -> std::string {
    const TDbObj* twin = o->RefObj();
    const bool alike = twin && twin->Def() == o->Def();
    if (auto f = dynamic_cast<TFldData*>(o)) {
      if (!f->Computed() || !f->OwnObj) return {};
      auto tt = dynamic_cast<TTblData*>(f->OwnObj->RefObj());
      const TFldData* tf = tt ? tt->FieldByName(f->ObjName()) : nullptr;
      if (tf && tf->Body() == f->Body()) return {};
      return "COLUMN " + f->OwnName + "." + f->ObjName();
    }
    if (alike) return {};
    if (auto c = dynamic_cast<TCtrData*>(o))
      return c->ctType() == ctCheck && c->ObjName().empty() ? "CHECK ON " + c->TblName()
                                                            : "CONSTRAINT " + c->ObjName();
    const TKind* k = KindByObject(o->ObjType());
    return k && k->UsesByText ? k->Sql + (" " + o->ObjName()) : std::string();
  };
  for (size_t i = 0; i < aLeftOut.size(); ++i) {
    const std::string used = aLeftOut[i].second;
    for (TDependObj* e : aLeftOut[i].first->UseIn()) {
      TDbObj* user = e->Obj;
      if (auto t = dynamic_cast<TTblData*>(user); t && !e->ObjField.empty())
        user = t->FieldByName(e->ObjField);
      if (!user || user->CompExclude || user == aLeftOut[i].first) continue;
      // Grants on it or to it go with it, without a word.
      if (dynamic_cast<TGntData*>(user)) {
        hold(user);
        continue;
      }
      if (gated.contains(user)) continue;  // refused by its own pass
      const std::string object = written(user);
      if (object.empty()) continue;
      require(object, "uses " + used);
      hold(user);
      // Its twin stays as it is.
      if (!dynamic_cast<TFldData*>(user)) hold(user->RefObj());
      aLeftOut.emplace_back(user, object);
    }
  }
}

// The type only a Firebird 4 server holds (INT128, DECFLOAT, a NUMERIC of
// more than 18 digits, a time with time zone) of a column, parameter or
// domain, or of its domain; empty for another.
std::string Firebird4Type(const TFldData& f) {
  const TDmnData* d = f.FieldType == iftDomain ? f.DmnData() : nullptr;
  const TFldData& t = d ? *d->Data() : f;
  switch (t.FieldType) {
    case iftInt128:
    case iftDecFloat:
    case iftTimeTZ:
    case iftTimeStampTZ:
      return t.FieldTypeDef();
    case iftNumeric:
    case iftDecimal:
      return t.Precision > 18 ? t.FieldTypeDef() : std::string();
    default:
      return {};
  }
}

// For a server before Firebird 4: a new (or retyped) domain, column or
// procedure of a type only Firebird 4 holds is left out and refused, what
// uses a column left out too; an identity column is written GENERATED BY
// DEFAULT with the increment 1 (and says so); for a server before Firebird
// 5, a partial index is left out. What is left out goes into aLeftOut.
void GateFirebird4Objects(const TPassContext& aComparer, TCustomObjs& aMaster, TLeftOut& aLeftOut) {
  if (aComparer.WritesForFirebird(5)) return;
  auto hold = [&aComparer](TDbObj* o) { aComparer.Hold(o); };
  const bool fb4 = aComparer.WritesForFirebird(4);
  TLeftOut domains;
  std::map<std::string, std::vector<std::string>> left;
  if (!fb4) {
    // Names of up to 63 characters came with Firebird 4; before, 31.
    constexpr size_t kOldNameLength = 31;
    const std::string longName = "name longer than 31 characters";
    auto gateNames = [&](auto& aList, const char* aKind) {
      for (TDbObj* o : aList)
        if (!o->CompExclude && !o->RefObj() && o->ObjName().size() > kOldNameLength) {
          aComparer.RequireFirebird(4, std::string(aKind) + " " + o->ObjName(), longName);
          hold(o);
          aLeftOut.emplace_back(o, std::string(aKind) + " " + o->ObjName());
        }
    };
    gateNames(aMaster.Dmn, "DOMAIN");
    gateNames(aMaster.Tbl, "TABLE");
    gateNames(aMaster.Viw, "VIEW");
    gateNames(aMaster.Prc, "PROCEDURE");
    gateNames(aMaster.Trg, "TRIGGER");
    gateNames(aMaster.Idx, "INDEX");
    gateNames(aMaster.Gnr, "GENERATOR");
    gateNames(aMaster.Exc, "EXCEPTION");
    for (TTblData* mt : aMaster.Tbl) {
      auto* tt = dynamic_cast<TTblData*>(mt->RefObj());
      for (TFldData* f : mt->Flds)
        if (mt->CompExclude && !f->CompExclude) {
          hold(f);
        } else if (!f->CompExclude && f->ObjName().size() > kOldNameLength &&
                   !(tt && tt->FieldByName(f->ObjName()))) {
          const std::string column = "COLUMN " + mt->ObjName() + "." + f->ObjName();
          aComparer.RequireFirebird(4, column, longName);
          hold(f);
          left[mt->ObjName()].push_back(f->ObjName());
          aLeftOut.emplace_back(f, column);
        }
    }
    for (TTblData* t : aMaster.Tbl)
      if (!t->CompExclude && !t->RefObj() && !t->SqlSecurity.empty()) {
        aComparer.RequireFirebird(4, "TABLE " + t->ObjName(), "SQL SECURITY");
        t->SqlSecurity.clear();
      }
    for (TTblData* t : aMaster.Tbl)
      if (!t->CompExclude && !t->RefObj() && t->Published) {
        aComparer.RequireFirebird(4, "TABLE " + t->ObjName(), "PUBLICATION");
        t->Published = false;
      }
    // A routine of Firebird 3 runs with its caller's rights and its own, as
    // SQL SECURITY INVOKER does: that clause is left out as it is; DEFINER
    // has no counterpart and is refused (the routine is written without it).
    auto gateSecurity = [&aComparer](auto& aList, const char* aKind) {
      for (auto* o : aList) {
        if (o->CompExclude || o->SqlSecurity.empty()) continue;
        if (o->SqlSecurity == "DEFINER")
          aComparer.RequireFirebird(4, std::string(aKind) + " " + o->ObjName(),
                                    "SQL SECURITY DEFINER");
        o->SqlSecurity.clear();
      }
    };
    gateSecurity(aMaster.Prc, "PROCEDURE");
    gateSecurity(aMaster.Fnc, "FUNCTION");
    gateSecurity(aMaster.Pkg, "PACKAGE");
    gateSecurity(aMaster.Trg, "TRIGGER");
    for (TDmnData* d : aMaster.Dmn) {
      if (d->CompExclude) continue;
      if (d->Data()->IsBinary()) d->Data()->BlobSubType = 0;
      const std::string type = Firebird4Type(*d->Data());
      const TDbObj* twin = d->RefObj();
      if (type.empty() || (twin && twin->Def() == d->Def())) continue;
      aComparer.RequireFirebird(4, "DOMAIN " + d->ObjName(), type);
      hold(d);
      domains.emplace_back(d, type + " domain " + d->ObjName());
    }
    for (TTblData* mt : aMaster.Tbl) {
      auto* tt = dynamic_cast<TTblData*>(mt->RefObj());
      for (TFldData* f : mt->Flds) {
        if (f->CompExclude) continue;
        const std::string column = "COLUMN " + mt->ObjName() + "." + f->ObjName();
        const TFldData* tf = tt ? tt->FieldByName(f->ObjName()) : nullptr;
        if (f->Identity && (f->IdentityAlways || !f->IdentityIncrement.empty()) &&
            (!tf || !tf->Identity)) {
          aComparer.RequireFirebird(
              4, column, f->IdentityAlways ? "GENERATED ALWAYS" : "identity INCREMENT BY");
          f->IdentityAlways = false;
          f->IdentityIncrement.clear();
        }
        // BINARY is Firebird 3's CHAR of character set OCTETS.
        if (f->IsBinary()) f->BlobSubType = 0;
        const std::string type = Firebird4Type(*f);
        if (type.empty() || (tf && tf->FieldTypeDef() == f->FieldTypeDef())) continue;
        aComparer.RequireFirebird(4, column, type);
        hold(f);
        left[mt->ObjName()].push_back(f->ObjName());
        aLeftOut.emplace_back(f, type + " column " + mt->ObjName() + "." + f->ObjName());
      }
    }
    // A key or index on a column left out goes with it.
    auto usedColumn = [&left](const std::string& aTable, const TFldList& aFlds) {
      return LeftOutColumn(left, aTable, aFlds);
    };
    for (TCtrData* c : aMaster.Ctr) {
      if (c->RefObj() || c->CompExclude) continue;
      const std::string column = usedColumn(c->TblName(), c->Flds);
      if (column.empty()) continue;
      aComparer.RequireFirebird(4, "CONSTRAINT " + c->ObjName(), "uses column " + column);
      hold(c);
    }
    for (TIdxData* x : aMaster.Idx) {
      if (x->RefObj() || x->CompExclude) continue;
      const std::string column = usedColumn(x->TblName, x->Flds);
      if (column.empty()) continue;
      aComparer.RequireFirebird(4, "INDEX " + x->ObjName(), "uses column " + column);
      hold(x);
    }
    for (TPrcData* p : aMaster.Prc) {
      if (p->CompExclude || (p->RefObj() && p->RefObj()->Def() == p->Def())) continue;
      std::string type;
      for (bool returns : {false, true})
        for (const TFldData* f : returns ? p->Returns : p->Params)
          if (type.empty()) type = Firebird4Type(*f);
      if (type.empty()) continue;
      aComparer.RequireFirebird(4, "PROCEDURE " + p->ObjName(), type + " parameter");
      hold(p);
      if (p->RefObj() && !p->RefObj()->CompExclude) hold(p->RefObj());
      aLeftOut.emplace_back(p, "PROCEDURE " + p->ObjName());
    }
  }
  for (TIdxData* x : aMaster.Idx) {
    if (x->CompExclude || x->Condition.empty() || (x->RefObj() && x->RefObj()->Def() == x->Def()))
      continue;
    aComparer.RequireFirebird(5, "INDEX " + x->ObjName(), "partial index");
    hold(x);
    if (x->RefObj()) hold(x->RefObj());
  }
  aLeftOut.insert(aLeftOut.end(), domains.begin(), domains.end());
}

}  // namespace

void GateServerVersions(const TPassContext& aComparer) {
  TCustomObjs* m = aComparer.MObjs();
  if (!m) return;
  TLeftOut leftOut;
  GateFirebird3Columns(aComparer, *m, leftOut);
  GateFirebird3Users(aComparer, *m, std::move(leftOut));
  TLeftOut leftOut4;
  GateFirebird4Objects(aComparer, *m, leftOut4);
  TNewerBodies bodies = GateNewerBodies(aComparer, *m);
  leftOut4.insert(leftOut4.end(), bodies.Need4.begin(), bodies.Need4.end());
  GateFirebird3Users(aComparer, *m, std::move(leftOut4), 4);
  GateFirebird3Users(aComparer, *m, std::move(bodies.Need5), 5);
}
