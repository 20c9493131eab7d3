/*
 * Writes the script statements that bring the target's exceptions to the master's: create those
 * the master alone has, alter paired ones whose message differs, and drop those the target alone
 * has. Each pass matches exceptions by ObjKeyDef in the other collection, skips any flagged
 * CompExclude, and adds its statements to the executor under one section heading. The overloads at
 * the end run each pass through RunPass.
 */
#include "engine/objects/dbcComp_Exc.h"
#include "engine/objects/dbcUseKindRules.h"

#include "engine/model/dbcCompObj.h"
#include "engine/script/dbcSQL_Exec.h"

TExcData::TExcData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  BecomeKind(*this, dboException);
}

std::string TExcData::Def() const {
  return "CREATE EXCEPTION " + QuoteIdent(ObjName()) + " " + QuoteSqlLiteral(Msg, dbInterBase);
}

std::string TExcData::AlterDef() const {
  return "ALTER EXCEPTION " + QuoteIdent(ObjName()) + " " + QuoteSqlLiteral(Msg, dbInterBase);
}

void CreateExceptions(const TPassArgs& a) {
  TPassSection sec(a.Exec, "/* Create Exception... */");
  for (int i = 0; i < a.M.Exc.Count(); ++i) {
    TExcData* e = a.M.Exc[i];
    // An exception the target already has is left to AlterExceptions.
    if (e->CompExclude || a.T.Exc.IndexOf(e->ObjKeyDef()) >= 0) continue;
    sec.Open();
    a.Exec.Add(e->Def(), stStatement, e->ObjName(), dboException, odbCreate);
    // A description is added only when descriptions are compared and the master's is not empty.
    if (a.Kinds.Contains(coDescription) && !e->Description().empty()) a.Exec.AddDescription(e);
  }
  sec.Close();
}

void AlterExceptions(const TPassArgs& a) {
  TPassSection sec(a.Exec, "/* Alter Exception... */");
  for (int i = 0; i < a.M.Exc.Count(); ++i) {
    TExcData* e = a.M.Exc[i];
    TExcData* t = a.T.Exc.ObjectOf(e->ObjKeyDef());
    if (e->CompExclude || !t) continue;
    // Both names come from the same key, so the texts differ only in the message literal, compared
    // exactly.
    if (e->Def() != t->Def()) {
      sec.Open();
      a.Exec.Add(e->AlterDef(), stStatement, e->ObjName(), dboException, odbAlter);
    }
    // Descriptions are compared on their own, so a description can change while the message does
    // not.
    if (a.Kinds.Contains(coDescription) && e->Description() != t->Description())
      a.Exec.AddDescription(e);
  }
  sec.Close();
}

void DropExceptions(const TPassArgs& a) {
  TPassSection sec(a.Exec, "/* Drop Exception... */");
  for (int i = 0; i < a.T.Exc.Count(); ++i) {
    TExcData* e = a.T.Exc[i];
    // Only a target exception that ObjCreated reports is dropped, and DropDependDef writes that
    // drop.
    if (e->CompExclude || a.M.Exc.IndexOf(e->ObjKeyDef()) >= 0 || !e->ObjCreated()) continue;
    sec.Open();
    e->DropDependDef();
  }
  sec.Close();
}

// Wraps CreateExceptions(TPassArgs) for the comparer; the alter and drop wrappers below do the
// same.
void CreateExceptions(TCustomObjs& aMObjs, TCustomObjs& aTObjs, TCustomSQLExec& aSQLExec,
                      TCmpObjSetType aCompareObjects) {
  RunPass(aMObjs, aTObjs, aSQLExec, aCompareObjects,
          [](const TPassArgs& a) { CreateExceptions(a); });
}

void AlterExceptions(TCustomObjs& aMObjs, TCustomObjs& aTObjs, TCustomSQLExec& aSQLExec,
                     TCmpObjSetType aCompareObjects) {
  RunPass(aMObjs, aTObjs, aSQLExec, aCompareObjects,
          [](const TPassArgs& a) { AlterExceptions(a); });
}

void DropExceptions(TCustomObjs& aMObjs, TCustomObjs& aTObjs, TCustomSQLExec& aSQLExec,
                    TCmpObjSetType aCompareObjects) {
  RunPass(aMObjs, aTObjs, aSQLExec, aCompareObjects, [](const TPassArgs& a) { DropExceptions(a); });
}
