// Alteration of a column that exists in both databases but differs: the
// server's own DDL where it can make the change (ALTER COLUMN ... TYPE, SET
// DEFAULT, DROP DEFAULT, and on a Firebird 3 server SET/DROP NOT NULL), direct
// updates of the system tables where an older server allows them, and where
// neither can make the change without rebuilding the column, a comment in the
// script and a warning, and no statement.
//
// Every risky change is listed in the comparer's warnings with the statement
// that makes it.
#pragma once

#include <string>

class TPassContext;
class TFldData;
class TTblData;

// The whole alteration of the target column aTarget into aMaster of aTable;
// sets aAdded when it made a comment or statement that the caller closes with
// an empty comment line. Declared with the table passes.
// void AlterField(const TPassContext&, TTblData*, TFldData*, bool&, TFldData*);

// The ALTER COLUMN ... TYPE path.
void AlterFieldType(const TPassContext& aComparer, TTblData* aTable, TFldData* aMaster,
                    TFldData* aTarget);
// The system-table path. Where the target's server refuses updates of system
// tables, the change is not made: the script gets a comment saying why and the
// warnings a line for it.
void ConvertFieldBySystemTables(const TPassContext& aComparer, TTblData* aTable, TFldData* aMaster,
                                TFldData* aTarget);
// 1 when converting aTarget's type into aMaster's is safe (widening or
// compatible), 0 when the types are the same, -1 when it is unsafe.
int CompareFieldTypes(const TFldData* aMaster, const TFldData* aTarget);
// True when data-type conversion is allowed and the server the script is
// written for takes updates of system tables: not a Firebird 3 server, neither
// by the comparer's version option nor by the target's own on-disk structure.
bool SystemTableUpdateAllowed(const TPassContext& aComparer);
// True when the script is written for a Firebird 3 or later server: the
// comparer's version option says so, or the target database is on one.
bool WritesForFirebird3(const TPassContext& aComparer);

// True when a Firebird 3 server cannot turn aTarget into aMaster without
// rebuilding the column: a narrower string, a conversion the server refuses or
// that would round, a change between BLOB and another type, of a BLOB's
// sub-type or segment size, and (with character sets compared) of character
// set or collation.
bool NeedsFieldRebuild(const TPassContext& aComparer, const TFldData* aMaster,
                       const TFldData* aTarget);

// The comment and warning for a change that no statement of the target's
// server makes without rebuilding the column: names the column, the old and
// the new type and the reason, and records the refusal in the comparer's list.
// Adds no statement and touches no data.
void RefuseFieldChange(const TPassContext& aComparer, TTblData* aTable, TFldData* aMaster,
                       TFldData* aTarget, const std::string& aReason);
