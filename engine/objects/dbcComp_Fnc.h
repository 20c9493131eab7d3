// External functions: TUdfData with its arguments and result; PSQL functions
// (and functions of an external engine): TFncData, shaped like a procedure.
#pragma once

#include <memory>
#include <string>

#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Tbl.h"

class TPassContext;

class TCustomSQLExec;

class TUdfData : public TDbObj {
 public:
  explicit TUdfData(TCustomObjs* aObjs = nullptr);
  TRoutineKind RoutineKind() const override { return TRoutineKind::External; }

  // "DECLARE EXTERNAL FUNCTION " name CR LF, the arguments joined by ", " and
  // CR LF, "RETURNS " result [" FREE_IT"] CR LF, then ENTRY_POINT and
  // MODULE_NAME as string literals.
  std::string Def() const override;
  // The base's handling of the users, then the views whose columns come from
  // the function are dropped and the computed columns that call it.
  void DoBeforeDrop() override;
  // The base, then the master views and computed columns of those users are
  // created again when missing.
  void DoAfterDrop() override;

  // The result; owned.
  TFldData* RtnFld() const { return fRtnFld.get(); }
  // Appends an argument (owned), this function being its owner.
  TFldData* AddArg(std::unique_ptr<TFldData> aArg);

  TFldList PrmList{false, true};  // the arguments in order, owned
  std::string EntryPoint;
  std::string ModuleName;
  bool FreeIt = false;

 private:
  std::unique_ptr<TFldData> fRtnFld;
};

// The function passes.
// Functions missing from the target are declared; one whose name a function
// of the target's (PSQL or of an external engine) holds is declared by
// AlterFunctions, once the function passes have dropped that one.
void CreateFunctions(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                     TCmpObjSetType aCompare);
// A changed declaration: the users are emptied (procedures, triggers) or
// dropped (computed columns, views), then DROP and DECLARE again; the dropped
// users come back through their own passes.
void AlterFunctions(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                    TCmpObjSetType aCompare);
// Functions the master does not have.
void DropFunctions(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                   TCmpObjSetType aCompare);

// A function of Firebird 3 declared with CREATE FUNCTION: a PSQL body (or an
// external engine's entry point), named arguments in Params and one result.
// It is handled as a procedure is: created as a stub first, emptied before
// what it uses changes, its real body restored at the end.
class TFncData : public TPrcData {
 public:
  explicit TFncData(TCustomObjs* aObjs = nullptr);
  TRoutineKind RoutineKind() const override { return TRoutineKind::Function; }
  bool SameBodyAs(const TDbObj& aOther) const override;

  // "(" arguments ")" CR LF, then " RETURNS " result [" DETERMINISTIC"] CR LF.
  std::string ParamDef(bool ReturnsDef) const override;
  // ParamDef(true) without DETERMINISTIC, which its users do not depend on.
  std::string SignatureDef() const override;
  // " BEGIN RETURN NULL; END".
  std::string EmptyBody() const override;
  TPrcData* SameIn(const TCustomObjs& aObjs) const override;

  // The result (unnamed); owned.
  TFldData* RtnFld() const { return fRtnFld.get(); }

  bool Deterministic = false;

 protected:
  std::string DefText(const char* aVerb, const std::string& aBody) const override;

 private:
  std::unique_ptr<TFldData> fRtnFld;
};

// The passes of PSQL functions, in the procedures' shape: stubs for new ones,
// changed ones altered with their users emptied first, bodies restored, and
// those the master lacks dropped. A target older than Firebird 3 gets none of
// them: the first pass (DropPsqlFunctions) reports each master function it
// would need as refused, and the others do nothing.
void CreatePsqlFunctions(const TPassContext& aComparer);
// Functions whose signature changes: what uses them in the target is emptied
// (procedures, functions, triggers) or dropped (views, computed columns,
// checks) and the function gets its new signature with an empty body, before
// the columns, views and checks are made again by their own passes.
void PreparePsqlFunctionSignatures(const TPassContext& aComparer);
void AlterPsqlFunctions(const TPassContext& aComparer);
void DropPsqlFunctions(const TPassContext& aComparer);
