// Rebuilding a column on a server that cannot change it in place (a Firebird 3
// server refuses updates of the system tables, and ALTER COLUMN ... TYPE
// refuses narrowing and most conversions).
//
// Before a column is rebuilt its stored values are read: every value must
// convert to the new type (length in characters of the new character set,
// integer range, decimal places, text of a BLOB, the new domain's CHECK and
// NOT NULL). A rebuild then
//   1. takes down what uses the column (the object base's drop cascade:
//      procedures and triggers emptied, views, computed columns, indices,
//      keys at both ends and CHECKs dropped, privileges on the column marked
//      gone with it; the later passes restore them),
//   2. switches the table's active triggers off,
//   3. adds the new column under the name RebuildColumnName(N), plain and
//      nullable, at the old column's position,
//   4. copies the values with a CAST, in batches of a bounded number of rows,
//   5. drops the old column, but only when no value is left uncopied,
//   6. renames the new column to N and gives it its domain, NOT NULL and
//      default, switches the triggers back on and writes the column's comment.
// Every step is a statement committed on its own. Until step 5 the old
// column holds every value; from step 5 on the new one does. The next
// comparison finds a column under the rebuild name: beside the old column it
// is a partial copy and is dropped (the rebuild starts again); alone, it holds
// every value and is renamed back (ResumeFieldRebuilds).
#pragma once

#include <cstdint>
#include <string>

class TPassContext;
class TFldData;
class TTblData;

// The name of the column a rebuild of aColumn fills beside it: "RB$" and the
// name, or, for a name too long for that, its first 20 characters, "$" and 7
// hex digits of a hash of the whole name (31 characters at most).
std::string RebuildColumnName(const std::string& aColumn);

// How the stored values of a column fit a new type.
struct TColumnFit {
  bool Checked = false;      // the values could be read
  std::string Error;         // why not, when not
  std::int64_t Rows = 0;     // rows of the table
  std::int64_t Misfits = 0;  // values that do not convert
  std::string Example;       // one such row: "the row ID=5", or "row 7 in storage order"
  std::string NewType;       // the new type as the text names it

  bool Fits() const { return Checked && Misfits == 0; }
  // Why the change is refused, in the user's terms: "3 values of 120 rows do
  // not fit VARCHAR(20) (for example the row ID=5)".
  std::string Describe() const;
};

// Rows that a copy statement handles at most.
inline constexpr std::int64_t kRebuildBatchRows = 100000;

// Reads the target column's values (aTarget, through the context's target
// row reader) and counts those that do not convert to aMaster's type.
TColumnFit CheckColumnFit(const TPassContext& aComparer, TFldData* aMaster, TFldData* aTarget);

// Runs aSelect, which returns one row whose first column is a count, on the
// target database; false, with why in aError, when it cannot be read.
bool CountInTarget(const TPassContext& aComparer, const std::string& aSelect, std::int64_t& aCount,
                   std::string& aError);

// The statements of a rebuild of aTarget into aMaster (aTable: the master
// table); aRows is the number of rows the check counted.
void RebuildField(const TPassContext& aComparer, TTblData* aTable, TFldData* aMaster,
                  TFldData* aTarget, std::int64_t aRows);

// Before the tables are paired: a target column found only under its rebuild
// name (the run that rebuilt it stopped between dropping the old column and
// renaming the new one) is taken for the column itself; its rename is
// written by WritePendingRebuildRenames.
void ResumeFieldRebuilds(const TPassContext& aComparer);
// The renames ResumeFieldRebuilds found owing, before any column is created.
void WritePendingRebuildRenames(const TPassContext& aComparer);
