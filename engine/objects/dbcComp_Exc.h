// Exceptions: TExcData, and the exception passes of a comparison.
#pragma once

#include <string>

#include "engine/model/dbcClasses.h"
#include "engine/objects/dbcCompPass.h"

class TExcData : public TDbObj {
 public:
  explicit TExcData(TCustomObjs* aObjs = nullptr);

  // "CREATE EXCEPTION " + quoted name + " " + the message as a literal.
  std::string Def() const override;
  // "ALTER EXCEPTION " + quoted name + " " + the message as a literal.
  std::string AlterDef() const override;

  std::string Msg;  // the exception's message
  bool Compare = false;
};

// Comparison passes over exceptions, matched by name in the other
// collection's list: create the missing, alter those whose message differs
// (exactly, letter case included), drop the superfluous.
void CreateExceptions(const TPassArgs& a);
void AlterExceptions(const TPassArgs& a);
void DropExceptions(const TPassArgs& a);

// The same passes in the form the comparer runs them.
void CreateExceptions(TCustomObjs& aMObjs, TCustomObjs& aTObjs, TCustomSQLExec& aSQLExec,
                      TCmpObjSetType aCompareObjects);
void AlterExceptions(TCustomObjs& aMObjs, TCustomObjs& aTObjs, TCustomSQLExec& aSQLExec,
                     TCmpObjSetType aCompareObjects);
void DropExceptions(TCustomObjs& aMObjs, TCustomObjs& aTObjs, TCustomSQLExec& aSQLExec,
                    TCmpObjSetType aCompareObjects);
