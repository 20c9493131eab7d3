// The plan of a comparison: the changes its script makes, and the hazards
// checked against the target's rows before anything runs.
//
// The comparer asks the rows through its row counter (cheap SELECT COUNT(*)
// queries) at three points:
//   - before its passes, HoldKeysWithHazards: a new primary or unique key over
//     duplicates (or NULLs), a foreign key over orphans, a CHECK its rows
//     break are left out, and so is what they replace (the old key stays);
//   - once the tables are paired, before any drop pass writes anything,
//     GateRowDrops: a table or column that holds rows is dropped only when
//     data loss is allowed, and then named in the log; a kept one keeps
//     what it holds;
//   - after its passes, FinishPlan: the drops the gate let go are marked as
//     losing their rows, SET NOT NULL over NULLs is left out, the
//     column changes of one table go into one ALTER TABLE on a Firebird 3
//     target, and a table whose remaining formats cannot hold its changes
//     keeps its columns as they are.
// Each change left out is a refusal of the comparer (AddRefusal) with its
// reason and the rows counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/compare/dbcDBComparer.h"
#include "engine/script/dbcSQL_Exec.h"

class TDBCCustomConnection;
class TDbObj;
class TFldData;
class TTblData;

// Before the passes: the keys whose rows refuse them are marked left out
// (CompExclude), with the target keys they replace and the foreign keys that
// would use them, in the comparer's HeldObjects.
void HoldKeysWithHazards(TCustomDBComparer& aComparer);
// Clears the marks of the comparer's HeldObjects and the row gate's record.
void RestoreHeld(TCustomDBComparer& aComparer);

// The row gate, once the tables are paired and before the first drop pass
// (what the drop passes write depends on its decision: a drop takes its
// dependants with it, which later passes make again). Every target table and
// column the drop pass would drop (DropsTable, DropsColumn) that stores
// values is recorded in the comparer's RowDrops with the rows it holds. One
// that holds rows, or whose rows cannot be counted, goes only when data loss
// is allowed, and is then named in the log; otherwise it is kept, listed as a
// refusal, and held with it are the domains its columns use and, for a
// table, a master view of its name that would replace it, and what the
// table holds: its keys, checks, indices, triggers and the grants on it (of
// a column, the keys and indices over it that the master lacks).
void GateRowDrops(TCustomDBComparer& aComparer);
// The drop passes ask RowGateKeeps (dbcCompPass.h) what the row gate kept.
// What GateRowDrops logs for a drop that goes ahead with rows (data loss
// allowed): kDataLossLogPrefix + "TABLE T: it holds 2 rows", "COLUMN T.C: it
// holds values in 1 row".
inline constexpr const char* kDataLossLogPrefix = "Dropped with its data: ";
bool IsDataLossLogLine(const std::string& aLine);

// After the passes: the drops of stored values marked (LosesRows,
// TargetRows), held objects' statements held back, NOT NULL hazards, one
// ALTER TABLE per table (Firebird 3) and the format budget.
void FinishPlan(TCustomDBComparer& aComparer);

// With UPZ_SCRIPT_COPY_DIR set to a folder, the comparer's script as it
// stands after FinishPlan is written there (one file per comparison, named by
// process and sequence, "<pid>-<n>.sql"), followed by its refusals as comment
// lines: a way to check that a change of the engine leaves every script it
// writes as it was (tools/case-scripts.sh). Each copy is a new file: a name
// already taken (a file, a symbolic link) is not written, and the log says so.
void WriteScriptCopy(TCustomDBComparer& aComparer);

// The number of formats a table may have; the server refuses a change of its
// columns beyond it until a backup and restore renews them.
constexpr int kMaxTableFormats = 255;

// One change of the plan: the kind of object (its word of kKinds: "table",
// "column", "primary key", ...; "statement" for another), its name ("T",
// "T.C"), the action ("create", "alter", "drop") and its statement, with what
// the statement's writer said of it: the table and column, the column's type
// before and after, whether it drops stored values and the target's rows at
// stake.
struct TPlannedChange {
  std::string Kind;
  std::string Name;
  std::string Action;
  std::string Statement;
  TStatementChange Change;
};
// The changes of the executor's list that will run (update statements not
// left out), in the order they run.
std::vector<TPlannedChange> PlannedChanges(const TCustomSQLExec& aExec);

// The plan's summary: one line for the counts, one per refusal.
std::vector<std::string> PlanSummary(const std::vector<TPlannedChange>& aChanges,
                                     const TScriptRefusals& aRefusals);
// "refused", "gated" or "hazard".
const char* RefusalKindName(TRefusalKind aKind);
