// Tables: TTblData owns its columns (TFldData, defined with the data types),
// writes CREATE and DROP TABLE, handles what depends on it, and carries the
// comparison passes over tables and columns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/dbcClasses.h"
#include "engine/objects/dbcComp_Dmn.h"

class TPassContext;
struct TStatementChange;

class TTblData : public TDbObj {
 public:
  explicit TTblData(TCustomObjs* aObjs = nullptr);

  // Virtual operations that differ from the object base.
  bool GetObjCreated() const override;
  // The CREATE TABLE text (CreateDef without the exclusion test).
  std::string Def() const override;
  // Creates the table when missing, else adds its computed columns whose
  // dependencies are all there.
  void CreateDependDef() override;
  void DoBeforeDrop() override;
  void DoBeforeCreate() override;
  void DoAfterCreate() override;
  std::string CreateDef() const override;
  // "DROP TABLE <name>".
  std::string DropDef() const override;

  // While true, computed columns are held back when the table is created.
  bool SkipComputedDef() const { return fSkipComputedDef; }
  void SetSkipComputedDef(bool Value) { fSkipComputedDef = Value; }
  // The column positions need updating; setting it also flags the twin.
  bool UpdateFieldPosition() const { return fUpdFldPos; }
  void SetUpdateFieldPosition(bool Value);

  // Flags every view that uses this table for re-creation.
  void SetViewsReCreateFlag();
  // True when some column is an identity column.
  bool HasIdentity() const;

  // Files a column (owned), making this table its owner; returns it.
  TFldData* AddField(std::unique_ptr<TFldData> aFld);
  // The column of that exact name, or nullptr.
  TFldData* FieldByName(const std::string& aName) const { return Flds.ObjectOf(aName); }

 private:
  bool fSkipComputedDef = false;
  bool fUpdFldPos = false;

 public:
  TFldList Flds{false, true};  // position order; names compare case-sensitively
  bool Exists = false;         // exists in both databases
  bool Compare = false;        // the paired table is unchanged
  std::string ExternalFile;
  bool GlobalTemporary = false;
  TTblOnCommit TblOnCommit = tocUnknown;
  // SQL SECURITY of Firebird 4: "DEFINER", "INVOKER", or empty (the database's).
  std::string SqlSecurity;
  // In the default publication of Firebird 4 (RDB$PUBLICATION_TABLES).
  bool Published = false;
};

// ---------------------------------------------------------------------------
// Comparison passes over tables and columns, called by the comparison driver.

// What the statement that adds aFld to its table changes (its CreateDef):
// the table, the column, its type, and the ALTER TABLE prefix of a stored
// column's ADD clause, which may be joined with the next ones.
void DescribeColumnAdd(const TFldData& aFld, TStatementChange& aChange);

// Pairs and marks tables and columns, logging each master table. The gates
// that run next (GateServerVersions, GateRowDrops) decide what is held back.
void MarkTables(const TPassContext& aComparer);
// Creates the master tables that the target lacks (computed columns after the rest).
void CreateTables(const TPassContext& aComparer);
// Adds the master columns that a paired target table lacks.
void CreateFields(const TPassContext& aComparer);
// Replaces tables whose temporary kind changed, alters changed columns, then
// flags reordered tables.
void AlterFields(const TPassContext& aComparer);
// Gives the computed columns that CreateFields added with a body that uses
// nothing (they use a view the script may drop and create again) their own
// body, once the views are in place.
void CompleteStubbedComputed(const TPassContext& aComparer);
// Flags tables whose paired columns all exist but stand in another order.
void CheckFieldPositions(const TPassContext& aComparer);
// Drops target columns and tables that the master lacks, as far as the row
// gate lets them go.
void DropFields(const TPassContext& aComparer);
// What DropFields drops: a column of a target table with a master twin that
// the master table lacks, and a target table the master lacks, each while it
// is still there as the script stands and not left out (CompExclude).
bool DropsColumn(const TTblData& aTarget, const TFldData& aColumn);
bool DropsTable(const TTblData& aTarget);
// Moves the columns of flagged tables to the master's order (only with the
// UpdateFieldPosition option), with the fewest ALTER COLUMN ... POSITION
// statements: the order the target's table has once the script ran (its
// columns that stay, then those the script adds) is compared with the
// master's, and what is in order stays where it is.
void UpdateFieldPositions(const TPassContext& aComparer);
// The moves that turn the column order aNow into aWanted (the same names):
// each a name and its new 1-based position, meant to run in turn ("ALTER
// COLUMN name POSITION n" puts the column at n and shifts the rest). Only
// columns outside a longest run already in order are moved.
std::vector<std::pair<std::string, int>> ColumnMoves(const std::vector<std::string>& aNow,
                                                     const std::vector<std::string>& aWanted);
// The alteration of one changed column aTarget into aMaster of aTable; sets
// aAdded when it added a comment or statement that the pass closes.
void AlterField(const TPassContext& aComparer, TTblData* aTable, TFldData* aMaster, bool& aAdded,
                TFldData* aTarget);

// Firebird 3 hands out START WITH + INCREMENT first (an identity column
// START WITH + 1), Firebird 4 and later START WITH itself. When the master
// and the target are on either side of that change, the master's start
// values are put in the target's terms, so that what is compared and written
// makes the target hand out the same first value as the master. Once per
// master structure; nothing between servers of the same side.
void AlignStartsToTarget(const TPassContext& aComparer);
