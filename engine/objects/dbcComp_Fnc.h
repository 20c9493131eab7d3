// External functions: TUdfData with its arguments and result.
#pragma once

#include <memory>
#include <string>

#include "engine/objects/dbcComp_Tbl.h"

class TCustomSQLExec;

class TUdfData : public TDbObj {
 public:
  explicit TUdfData(TCustomObjs* aObjs = nullptr);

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
// Functions missing from the target are declared.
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
