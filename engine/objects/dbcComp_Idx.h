// Indices: TIdxData, and the index passes of a comparison.
#pragma once

#include <cstdint>
#include <string>

#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcComp_Fld.h"

class TIdxData : public TDbObj {
 public:
  explicit TIdxData(TCustomObjs* aObjs = nullptr);

  // CREATE [UNIQUE] [DESC] INDEX name ON table(columns), or, for an expression
  // index, ON table COMPUTED BY followed by the expression (the body); then the
  // condition of a partial index.
  std::string Def() const override;
  // The base drop text: the comment line and DROP INDEX name.
  std::string DropDef() const override;
  // The base walk, then a reconnect: every index drop follows a reconnect.
  void DoBeforeDrop() override;

  // The quoted segment columns separated by ", ".
  std::string FieldsSeq() const;
  // Frees and empties the segment columns.
  void ClearFlds() { Flds.Clear(); }
  // True for an expression index (its expression is the body).
  bool Computed() const { return !Body().empty(); }

  bool Unique = false;
  bool Desc = false;           // descending
  std::string TblName;         // the indexed table
  TFldList Flds{false, true};  // segment columns in segment order
  bool Active = true;
  std::int32_t SegmentCount = 0;
  // The condition of a partial index (Firebird 5) as stored: "where a > 0".
  std::string Condition;
};

// Comparison passes over indices. DropIndices drops the target indices the
// master lacks; CreateIndices creates the master indices the target lacks
// (then INACTIVE where the master's is inactive); AlterIndices switches an
// index that differs only in being active, and drops and re-creates one
// whose definition differs. An index that calls a PSQL function or a
// packaged routine is left to CreateIndicesOverRoutines, which runs once the
// routines have their real bodies: its keys are computed when it is built.
// That pass also builds again (INACTIVE, ACTIVE) an index the target keeps
// whose routine gets another body.
void DropIndices(const TPassArgs& a);
void CreateIndices(const TPassArgs& a);
void AlterIndices(const TPassArgs& a);
void CreateIndicesOverRoutines(const TPassArgs& a);

// The same passes in the form the comparer runs them.
void DropIndices(const TPassContext& aComparer);
void CreateIndices(const TPassContext& aComparer);
void AlterIndices(const TPassContext& aComparer);
void CreateIndicesOverRoutines(const TPassContext& aComparer);
