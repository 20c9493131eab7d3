// Packages (TPkgData) and their comparison passes.
#include <algorithm>
#include <cctype>
#include <regex>
#include <string>
#include <vector>

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcComp_FldAlter.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/objects/dbcUseKindRules.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"

TPkgData::TPkgData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  BecomeKind(*this, dboPackage, TKindClass::Package);
}

namespace {

// A package without its body uses nothing: its links to what the body used
// are switched off on both sides, so that dropping one of those objects
// leaves the package alone.
void ForgetUses(TPkgData& aPkg) {
  for (TDependObj* e : aPkg.UseOf()) {
    e->Active = false;
    if (e->Obj)
      for (TDependObj* back : e->Obj->UseIn())
        if (back->Obj == &aPkg) back->Active = false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TPkgData

std::string TPkgData::HeaderDef(const std::string& aVerb) const {
  std::string r = aVerb + "PACKAGE " + QuoteIdent(ObjName());
  if (!SqlSecurity.empty()) r += std::string(CRLF) + "SQL SECURITY " + SqlSecurity;
  return r + " AS" + CRLF + HeaderSource;
}

std::string TPkgData::BodyDef(const std::string& aVerb) const {
  return aVerb + "PACKAGE BODY " + QuoteIdent(ObjName()) + " AS" + CRLF + BodySource;
}

std::string TPkgData::DropBodyDef() const {
  return "DROP PACKAGE BODY " + QuoteIdent(ObjName());
}

std::string TPkgData::Def() const {
  std::string r = HeaderDef("CREATE ");
  if (!BodySource.empty()) r += std::string(CRLF) + BodyDef("CREATE ");
  return r;
}

std::string TPkgData::DropDef() const {
  if (CompExclude) return {};
  return "DROP PACKAGE " + QuoteIdent(ObjName());
}

void TPkgData::DropBodyFirst() {
  if (!ObjCreated() || CurrentBody.empty()) return;
  if (TCustomSQLExec* x = SQLExec())
    x->AddComment(GenComment("Drop body of package " + ObjName() + " (it uses what changes)"));
  AddStatement(DropBodyDef(), stStatement, ObjName(), dboPackage, odbDrop);
  CurrentBody.clear();
  ForgetUses(*this);
}

const TPkgData::TRoutine* TPkgData::Routine(bool aFunc, const std::string& aName) const {
  for (const TRoutine& r : Routines)
    if (r.Func == aFunc && r.Name == aName) return &r;
  return nullptr;
}

std::vector<std::string> TPkgData::DescriptionDefs(const TPkgData* aOld) const {
  std::vector<std::string> r;
  auto comment = [&r](const std::string& aWhat, const std::string& aText) {
    r.push_back("COMMENT ON " + aWhat + " IS " +
                (aText.empty() ? std::string("NULL") : QuoteSqlLiteral(aText, dbInterBase)));
  };
  const std::string pkg = QuoteIdent(ObjName());
  if (Description() != (aOld ? aOld->Description() : std::string()))
    comment("PACKAGE " + pkg, Description());
  for (const TRoutine& rt : Routines) {
    const TRoutine* old = aOld ? aOld->Routine(rt.Func, rt.Name) : nullptr;
    const std::string kind = rt.Func ? "FUNCTION" : "PROCEDURE";
    const std::string name = pkg + "." + QuoteIdent(rt.Name);
    if (rt.Description != (old ? old->Description : std::string()))
      comment(kind + " " + name, rt.Description);
    for (const auto& [param, text] : rt.Params) {
      std::string was;
      if (old)
        for (const auto& [oldParam, oldText] : old->Params)
          if (oldParam == param) was = oldText;
      if (text != was) comment(kind + " PARAMETER " + name + "." + QuoteIdent(param), text);
    }
  }
  return r;
}

// ---------------------------------------------------------------------------
// Passes.

namespace {

// A package the comparison takes (not left out by the name masks).
bool Compared(const TPkgData& aPkg) {
  return !aPkg.CompExclude;
}

// Before a package is dropped or its header rewritten, what uses it in the
// target stops using it: procedures and triggers get their empty bodies (the
// real ones come back through their own passes), views, computed columns,
// checks, domains' checks and expression indices are dropped (their creation
// passes put them back); when the package goes, the bodies of the packages
// that use it go first. The server refuses both changes while a compiled user
// of the old header remains.
void TakeDownUsers(TCustomSQLExec& aExec, TPassSection& aSection, TPkgData& aPkg, bool aDropping) {
  for (int i = 0; i < aPkg.UseIn().Count(); ++i) {
    TDependObj* e = aPkg.UseIn()[i];
    // Grants stay; another package's body holds back the drop of the
    // package, not a new header.
    if (!e->Active || !e->Obj || !e->Obj->ObjCreated() || dynamic_cast<TGntData*>(e->Obj) ||
        (!aDropping && dynamic_cast<TPkgData*>(e->Obj)))
      continue;
    aSection.Open();
    if (auto pkg = dynamic_cast<TPkgData*>(e->Obj)) {
      pkg->DropBodyFirst();
    } else if (auto p = dynamic_cast<TPrcData*>(e->Obj)) {
      if (!p->HasEmptyBody()) {
        aExec.AddComment(p->GenComment("Empty " + p->ObjName() + " for package " + aPkg.ObjName()));
        p->AssignEmptyBody(true);
        p->SetCurrentDefinition(p->Def());
      }
    } else if (auto trg = dynamic_cast<TTrgData*>(e->Obj)) {
      if (!trg->HasEmptyBody()) {
        trg->AssignEmptyBody();
        trg->SetCurrentDefinition(trg->Def());
      }
    } else if (auto viw = dynamic_cast<TViwData*>(e->Obj)) {
      aExec.AddComment(
          viw->GenComment("Drop view " + viw->ObjName() + " for package " + aPkg.ObjName()));
      viw->DropDependDef();
      viw->SetCurrentDefinition("");
    } else {
      TFldData* fld = dynamic_cast<TFldData*>(e->Obj);
      if (!fld && !e->ObjField.empty())
        if (auto tbl = dynamic_cast<TTblData*>(e->Obj)) fld = tbl->FieldByName(e->ObjField);
      if (fld && fld->Computed() && fld->ObjCreated()) {
        aExec.AddComment(fld->GenComment("Drop computed column " + fld->OwnName + "." +
                                         fld->ObjName() + " for package " + aPkg.ObjName()));
        fld->DropDependDef();
      } else {
        TakeDownRoutineUser(aExec, *e, "package " + aPkg.ObjName());
      }
    }
    e->Active = false;
  }
}

// A header's text without its DETERMINISTIC words: what the users of its
// routines are compiled against. A header that differs only there is
// rewritten without taking its users down.
std::string SignaturesOf(const std::string& aHeader) {
  static const std::regex kDeterministic(R"(\s*\bDETERMINISTIC\b)", std::regex::icase);
  return std::regex_replace(aHeader, kDeterministic, "");
}

// The object a target package's body uses is going: it is not in the master
// (a table, a column of a table, a view, a procedure, ...).
bool UsesWhatGoes(const TPkgData& aPkg) {
  for (const TDependObj* e : aPkg.UseOf()) {
    if (!e->Obj) continue;
    TDbObj* m = e->Obj->RefObj();
    if (!m) return true;
    if (!e->ObjField.empty())
      if (auto mt = dynamic_cast<TTblData*>(m); mt && !mt->FieldByName(e->ObjField)) return true;
  }
  return false;
}

// The header names aName (a table's), as a whole word in any case.
bool HeaderNames(const TPkgData& aPkg, const std::string& aName) {
  const std::string header = upz::UpperCase(aPkg.HeaderSource), name = upz::UpperCase(aName);
  auto word = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  };
  for (size_t at = header.find(name); at != std::string::npos; at = header.find(name, at + 1))
    if ((at == 0 || !word(header[at - 1])) &&
        (at + name.size() >= header.size() || !word(header[at + name.size()])))
      return true;
  return false;
}

// The tables and columns a master package's header takes its types from
// (TYPE OF COLUMN T.C) are made before it, for the server checks those types:
// a new table without its computed columns (they may call the package; the
// column pass adds them), a new column of a table the target has.
void CreateTablesOfHeader(TPkgData& aPkg) {
  auto say = [&aPkg](const TDbObj& aObj, const std::string& aWhat) {
    if (TCustomSQLExec* x = aObj.SQLExec())
      x->AddComment(aObj.GenComment("Create " + aWhat + " for package " + aPkg.ObjName()));
  };
  auto createTable = [&say](TTblData& aTbl) {
    if (aTbl.ObjCreated() || aTbl.CompExclude) return;
    say(aTbl, "table " + aTbl.ObjName());
    aTbl.SetSkipComputedDef(true);
    aTbl.CreateDependDef();
    aTbl.SetSkipComputedDef(false);
  };
  for (int i = 0; i < aPkg.UseOf().Count(); ++i) {
    TDependObj* e = aPkg.UseOf()[i];
    if (!e->Active || !e->Obj || e->Obj->ObjCreated()) continue;
    if (auto tbl = dynamic_cast<TTblData*>(e->Obj)) {
      if (HeaderNames(aPkg, tbl->ObjName())) createTable(*tbl);
    } else if (auto fld = dynamic_cast<TFldData*>(e->Obj)) {
      auto own = dynamic_cast<TTblData*>(fld->OwnObj);
      if (!own || fld->Computed() || fld->CompExclude || !HeaderNames(aPkg, own->ObjName()))
        continue;
      if (!own->ObjCreated()) {
        createTable(*own);
      } else {
        say(*fld, "column " + own->ObjName() + "." + fld->ObjName());
        fld->CreateDependDef();
        own->SetUpdateFieldPosition(true);
      }
    }
  }
}

// The header takes a type from a view the script has still to make (TYPE OF
// COLUMN V.C): the package waits for the views.
bool HeaderWaitsForView(const TPkgData& aPkg) {
  for (const TDependObj* e : aPkg.UseOf()) {
    const TDbObj* v = e->Obj;
    if (auto f = dynamic_cast<const TFldData*>(v)) v = f->OwnObj;
    if (dynamic_cast<const TViwData*>(v) && !v->ObjCreated() && !v->CompExclude &&
        HeaderNames(aPkg, v->ObjName()))
      return true;
  }
  return false;
}

}  // namespace

void TPkgData::LetGoOf(const TDbObj& aUsed) {
  std::string named = aUsed.ObjName();
  if (auto f = dynamic_cast<const TFldData*>(&aUsed)) named = f->OwnName;
  TCustomSQLExec* x = SQLExec();
  // (A header the package pass rewrote already uses what the master's does.)
  if (!x || !ObjCreated() || CurrentHeader != HeaderKey() || !HeaderNames(*this, named)) {
    DropBodyFirst();
    return;
  }
  x->AddComment(GenComment("Drop package " + ObjName() + " (its header uses what changes)"));
  TPassSection section(*x, "");
  TakeDownUsers(*x, section, *this, true);
  AddStatement(DropDef(), stStatement, ObjName(), dboPackage, odbDrop);
  SetObjCreated(false);
  for (TDependObj* e : UseIn())
    if (auto g = dynamic_cast<TGntData*>(e->Obj)) g->SetObjCreated(false);
  CurrentHeader.clear();
  CurrentBody.clear();
  ForgetUses(*this);
}

void DropPackages(const TPassContext& aComparer) {
  if (!WritesForFirebird3(aComparer)) return;
  RunPass(aComparer, [](const TPassArgs& a) {
    TPassSection section(a.Exec, "/* Alter Package (Before Drop)... */");
    for (TPkgData* t : a.T.Pkg) {
      t->CurrentHeader = t->HeaderKey();
      t->CurrentBody = t->BodySource;
    }
    for (TPkgData* t : a.T.Pkg) {
      if (!Compared(*t) || !t->ObjCreated()) continue;
      auto m = dynamic_cast<TPkgData*>(t->RefObj());
      if (!m) {
        TakeDownUsers(a.Exec, section, *t, true);
        section.Open();
        a.Exec.Add(t->DropDef(), stStatement, t->ObjName(), dboPackage, odbDrop);
        t->SetObjCreated(false);
        // The grants on it and to it go with it.
        for (TDependObj* e : t->UseIn())
          if (auto g = dynamic_cast<TGntData*>(e->Obj)) g->SetObjCreated(false);
        t->CurrentHeader.clear();
        t->CurrentBody.clear();
        continue;
      }
      if (SignaturesOf(m->HeaderSource) != SignaturesOf(t->HeaderSource))
        TakeDownUsers(a.Exec, section, *t, false);
      // A body that goes, or one that uses what goes, is dropped now, before
      // the objects it uses; a changed header drops it anyway.
      if (!t->CurrentBody.empty() && t->BodySource != m->BodySource &&
          (m->BodySource.empty() || UsesWhatGoes(*t))) {
        section.Open();
        a.Exec.Add(t->DropBodyDef(), stStatement, t->ObjName(), dboPackage, odbDrop);
        t->CurrentBody.clear();
        ForgetUses(*t);
      }
    }
    section.Close();
  });
}

void CreatePackages(const TPassContext& aComparer) {
  if (!WritesForFirebird3(aComparer)) {
    // Said once, by the first of the package passes.
    if (TCustomObjs* m = aComparer.MObjs())
      for (TPkgData* p : m->Pkg)
        if (Compared(*p) && !p->RefObj() &&
            std::none_of(aComparer.Refusals().begin(), aComparer.Refusals().end(),
                         [p](const TScriptRefusal& r) {
                           return r.Object == "PACKAGE " + p->ObjName() &&
                                  r.Reason == "needs Firebird 3: package";
                         }))
          aComparer.AddRefusal("PACKAGE " + p->ObjName(), "needs Firebird 3: package");
    return;
  }
  RunPass(aComparer, [](const TPassArgs& a) {
    TPassSection section(a.Exec, "/* Create Package... */");
    for (TPkgData* m : a.M.Pkg) {
      if (!Compared(*m)) continue;
      auto t = dynamic_cast<TPkgData*>(m->RefObj());
      if (t ? t->ObjCreated() && t->CurrentHeader == m->HeaderKey() : m->ObjCreated()) continue;
      if (HeaderWaitsForView(*m)) continue;
      CreateTablesOfHeader(*m);
      section.Open();
      const bool exists = t && t->ObjCreated();
      a.Exec.Add(m->HeaderDef(exists ? "CREATE OR ALTER " : "CREATE "), stProcedure, m->ObjName(),
                 dboPackage, exists ? odbAlter : odbCreate);
      m->SetObjCreated(true);
      if (t) {
        // The server drops the body with the header it replaces.
        t->CurrentHeader = m->HeaderKey();
        t->CurrentBody.clear();
      }
    }
    section.Close();
  });
}

void AlterPackages(const TPassContext& aComparer) {
  if (!WritesForFirebird3(aComparer)) return;
  RunPass(aComparer, [&aComparer](const TPassArgs& a) {
    TPassSection section(a.Exec, "/* Alter Package body... */");
    for (TPkgData* m : a.M.Pkg) {
      if (!Compared(*m)) continue;
      auto t = dynamic_cast<TPkgData*>(m->RefObj());
      // A body the master holds as invalid cannot be made (it does not
      // compile against its header): said, not passed over.
      if (!m->InvalidBodySource.empty() && (!t || t->InvalidBodySource != m->InvalidBodySource))
        aComparer.AddRefusal("PACKAGE " + m->ObjName(),
                             "body not made: the master holds it as invalid (its header changed "
                             "since)");
      const std::string current = t ? t->CurrentBody : std::string();
      if (current == m->BodySource) continue;
      section.Open();
      if (m->BodySource.empty()) {
        a.Exec.Add(t->DropBodyDef(), stStatement, m->ObjName(), dboPackage, odbDrop);
      } else {
        a.Exec.Add(m->BodyDef(current.empty() ? "CREATE " : "RECREATE "), stProcedure, m->ObjName(),
                   dboPackage, current.empty() ? odbCreate : odbAlter);
      }
      if (t) t->CurrentBody = m->BodySource;
    }
    section.Close();
    if (!a.Kinds.Contains(coDescription)) return;
    for (TPkgData* m : a.M.Pkg) {
      if (!Compared(*m)) continue;
      auto t = dynamic_cast<TPkgData*>(m->RefObj());
      for (const std::string& s : m->DescriptionDefs(t))
        if (TStatement* st =
                a.Exec.Add(s, stDescription, m->ObjName(), dboPackage, odbDescription, "", ""))
          st->Description = m->Description();
    }
  });
}

bool TPkgData::SameBodyAs(const TDbObj& aOther) const {
  auto o = dynamic_cast<const TPkgData*>(&aOther);
  return !o || (SameLines(o->BodySource, BodySource) && SameLines(o->HeaderSource, HeaderSource));
}
