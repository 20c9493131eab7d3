// Data maintenance of the customer database around the structure update: the
// DMPB clean-up before the target's metadata is read, and afterwards the fixed
// repairs (procedure and trigger sources, skins, account group codes), the
// re-alignment of the key sequence G_ID with the keys in use, and the opening
// of the current and the previous accounting year through the stored
// procedures PNAMMOI and PCHECKCHUAN.
//
// Everything runs on the window's target components (CnnD and the statement,
// datasets and stored procedure on its transaction trans). Nothing here catches
// an exception: a failing connect, statement or procedure call raises EFbError
// with Firebird's complete error text, after a first line that names the
// statement (its text), the query or the procedure (with its arguments) that
// failed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/FbAccess.h"

// The fixed SQL texts of the target components.
namespace maint_sql {
// sql as stored in the window: deletes every DMPB row when DMPB has no column ID.
TStringList DmpbCleanup();
// qGetMaxID: the highest key value in use, one row with the column MAXID: the
// largest maximum over the primary-key columns of domain DM_ID, not in a
// foreign key, of the user tables that have a column NAM and whose names do
// not begin with IBE$, IMP_, UNIDAC or TMP; 0 when there is none.
TStringList GetMaxID();
// qMAXIDSEQDB: the current value of G_ID, column MAXID.
extern const char* const MaxIDSeqDB;
// q: the accounting years present, column NAM.
extern const char* const Years;
extern const char* const ProcedureSourceRemoval;
extern const char* const TriggerSourceRemoval;
extern const char* const SkinReset;
extern const char* const Group1Blanking;
extern const char* const Group2Blanking;
extern const char* const Group3Blanking;
// Followed by the new value in decimal.
extern const char* const SequenceRepair;
}  // namespace maint_sql

// The window's components for the customer database. Not owned.
struct TTargetComponents {
  TFbDatabase& CnnD;
  TFbTransaction& trans;
  TFbStatement& sql;
  TFbDataSet& qGetMaxID;
  TFbDataSet& qMAXIDSEQDB;
  TFbStoredProc& sp;
  TFbDataSet& q;
};

// Whether the local customer database file is there, the sign that the run has
// database work. False only when it does not exist (ENOENT). A name that
// cannot be looked up (a folder on its way that cannot be entered, a loop of
// links, DATA being no folder), a folder in the file's place, or, when
// mustRead, a file that this user cannot read, raises EFbError naming the file
// and the reason, and how to fix a missing permission.
bool LocalDatabasePresent(const std::string& path, bool mustRead);

// Gives the components their fixed settings and texts: CnnD's parameters
// (lc_ctype=UTF8, password, user_name), dialect 3 and a connect timeout of 15
// seconds; trans bound to CnnD,
// committing when it ends without an explicit end; sql and sp with auto-commit
// and start-transaction; the datasets bound to CnnD and trans with their
// texts; sql holding the DMPB clean-up.
void SetupTargetComponents(const TTargetComponents& c);

// Commits every active transaction of the database, in the order they were
// bound to it, then closes every dataset of the database.
void CommitAll(TFbDatabase& db);

// Start of the structure phase, with CnnD connected: runs sql with its stored
// text (the DMPB clean-up), then commits all.
void CleanUpBeforeExtraction(const TTargetComponents& c);

// Where the maintenance phase runs and how it reports its lines.
struct TMaintenanceContext {
  int Year = 0;            // year of the run's local date
  std::string AppPath;     // program folder, ending in a delimiter
  std::string ServerPath;  // database folder, ending in a delimiter
  std::function<void(const std::string&)> Log;
};

// The maintenance phase after the structure update: connects CnnD, repairs the
// data, re-aligns G_ID, opens the current and the previous year where DM has
// rows for them, disconnects CnnD and logs "Đã thực hiện xong!". Raises on the
// first failure (CnnD is then left to the caller to disconnect).
void RunDataMaintenance(const TTargetComponents& c, const TMaintenanceContext& ctx);
