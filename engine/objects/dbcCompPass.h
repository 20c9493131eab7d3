// What a comparison pass of the object kinds works on: the master and target
// collections, the executor that collects the statements, the compared kinds
// and the quoting of the names that a pass writes itself (the comparer's).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/model/dbcDBOptions.h"
#include "engine/model/dbcTypes.h"

class TCustomObjs;
class TCustomSQLExec;
class TDBCFields;
class TDbObj;
class TStatement;

// One warning of a comparison: a risky data conversion (a type change between
// date, time and timestamp, a change of scale or precision, ...). Text names
// the object and the conversion; Statement is the statement that performs it,
// owned by the executor's list (valid while that list holds it).
struct TScriptWarning {
  std::string Text;
  TStatement* Statement = nullptr;
};
using TScriptWarnings = std::vector<TScriptWarning>;

// A difference the comparison found and will not script, or scripts only in
// part: a change the target's server or its rows refuse, a drop held back
// because rows would go. Object names the object ("TABLE T", "COLUMN T.C"),
// Reason says why in the user's terms. A target with a refusal still differs
// from the master after its script has run.
// Kind says why the change was left: the server or the engine cannot make it
// (Refused), dropping it would lose rows and data loss was not allowed (Gated),
// or the target's rows would make it fail (Hazard). Rows counts the rows at
// stake where they were counted (-1: not counted).
enum class TRefusalKind { Refused, Gated, Hazard };
struct TScriptRefusal {
  std::string Object;
  std::string Reason;
  TRefusalKind Kind = TRefusalKind::Refused;
  std::int64_t Rows = -1;
};
using TScriptRefusals = std::vector<TScriptRefusal>;

// Reads the first row of a SELECT on the target database: aRead gets its
// fields; false with aError when the target cannot be read or the SELECT
// returned nothing.
using TTargetRowReader =
    std::function<bool(const std::string& aSelect, const std::function<void(TDBCFields&)>& aRead,
                       std::string& aError)>;

// The one way a comparison reads the target's rows: the counts of the row
// gate and of the plan's hazards, and the values a pass checks against a new
// type. Empty: the target is no database (a script, a dump) and holds no
// rows to look at.
class TTargetRows {
 public:
  TTargetRows() = default;
  explicit TTargetRows(TTargetRowReader aRead) : fRead(std::move(aRead)) {}

  bool LooksAtRows() const { return static_cast<bool>(fRead); }
  // The first row of aSelect handed to aRead; false with aError when the
  // target cannot be read or the SELECT returned nothing.
  bool ReadRow(const std::string& aSelect, const std::function<void(TDBCFields&)>& aRead,
               std::string& aError) const;
  // The first column of the first row of aSelect (a SELECT COUNT(*)), a NULL
  // as 0; nullopt with *aError when it cannot be read.
  std::optional<std::int64_t> Count(const std::string& aSelect, std::string* aError) const;

 private:
  TTargetRowReader fRead;
};

// What a pass of the comparer form sees of the comparison: the two
// collections, the executor, the options and compared kinds, the quoting of
// names, the warnings, refusals and held objects it adds to, the log and the
// target's rows. The comparer makes one for each pass it runs; it refers to
// the comparer's own lists, which outlive it.
class TPassContext {
 public:
  struct TParts {
    // The comparison the context belongs to (its comparer), for what a pass
    // keeps from one comparison to the next.
    const void* Comparison = nullptr;
    TCustomObjs* Master = nullptr;
    TCustomObjs* Target = nullptr;
    TCustomSQLExec* Exec = nullptr;
    const TIBComparerOptions* Options = nullptr;
    TDatabaseType DatabaseType = dbAbstract;
    TCmpObjSetType Kinds;
    // The Firebird major version the script is written for, and the target's
    // when its server decides (0: older, or not deciding).
    int ScriptMajor = 0;
    int TargetMajor = 0;
    TScriptWarnings* Warnings = nullptr;
    TScriptRefusals* Refusals = nullptr;
    std::vector<TDbObj*>* Held = nullptr;
    // The target tables and columns the row gate keeps for their rows.
    const std::unordered_set<const TDbObj*>* RowGateKept = nullptr;
    std::function<void(const std::string&)> Log;
    TTargetRows Rows;
  };
  explicit TPassContext(TParts aParts) : f(std::move(aParts)) {}

  const void* Comparison() const { return f.Comparison; }
  // The master's and the target's object collections; nullptr without one.
  TCustomObjs* MObjs() const { return f.Master; }
  TCustomObjs* TgtObjs() const { return f.Target; }
  // The executor that receives the statements; nullptr without one.
  TCustomSQLExec* SQLExec() const { return f.Exec; }
  const TIBComparerOptions& IBServerOptions() const { return *f.Options; }
  TCmpObjSetType CompareObjects() const { return f.Kinds; }
  // The identifier as the passes write it: for Firebird in SQL dialect 3 in
  // double quotes when the quoting rule of the server version asks for it.
  std::string QuoteIdent(const std::string& Ident) const;
  void DoLogNextLine(const std::string& aText) const {
    if (f.Log) f.Log(aText);
  }

  void AddWarning(const std::string& aText, TStatement* aStatement) const {
    f.Warnings->push_back(TScriptWarning{aText, aStatement});
  }
  void AddRefusal(const std::string& aObject, const std::string& aReason,
                  TRefusalKind aKind = TRefusalKind::Refused, std::int64_t aRows = -1) const {
    f.Refusals->push_back(TScriptRefusal{aObject, aReason, aKind, aRows});
  }
  const TScriptRefusals& Refusals() const { return *f.Refusals; }
  // See TCustomDBComparer: the version the script is written for, and the
  // refusals of what only a later server holds.
  int ScriptFirebirdMajor() const { return f.ScriptMajor; }
  bool WritesForFirebird3() const { return ScriptFirebirdMajor() >= 3; }
  bool WritesForFirebird(int aMajor) const { return ScriptFirebirdMajor() >= aMajor; }
  bool TargetIsFirebird3() const { return f.TargetMajor >= 3; }
  bool RequireFb3(const std::string& aObject, const std::string& aWhat = {}) const;
  bool RequireFirebird(int aMajor, const std::string& aObject, const std::string& aWhat = {}) const;

  // Objects left out (CompExclude) till the comparison ends.
  std::vector<TDbObj*>& HeldObjects() const { return *f.Held; }
  // Marks an object left out and holds it; one left out already (or none) is
  // not held again.
  void Hold(TDbObj* aObj) const;

  // The row gate kept the target table or column: a drop pass leaves it.
  bool RowGateKeeps(const TDbObj* aObject) const {
    return f.RowGateKept && f.RowGateKept->contains(aObject);
  }

  // Reads the first row of aSelect on the target (see TTargetRows);
  // false with aError when there is no way to the target's rows.
  bool ReadTargetRow(const std::string& aSelect, const std::function<void(TDBCFields&)>& aRead,
                     std::string& aError) const {
    return f.Rows.ReadRow(aSelect, aRead, aError);
  }

 private:
  TParts f;
};

struct TPassArgs {
  TCustomObjs& M;        // master: the wanted state
  TCustomObjs& T;        // target: the database that is changed
  TCustomSQLExec& Exec;  // receives the statements
  TCmpObjSetType Kinds;  // the compared kinds
  // The comparer's identifier quoting; names are written unchanged without it.
  std::function<std::string(const std::string&)> Quote;

  std::string Q(const std::string& aIdent) const { return Quote ? Quote(aIdent) : aIdent; }
};

// A section of a pass: its heading comment goes out just before the first
// statement of the section, the closing line break only when it was opened.
class TPassSection {
 public:
  TPassSection(TCustomSQLExec& aExec, std::string aHeading)
      : fExec(aExec), fHeading(std::move(aHeading)) {}
  // Writes the heading the first time (nothing for an empty heading).
  void Open();
  // A comment statement of CR LF alone, when the section was opened.
  void Close();
  bool Opened() const { return fOpened; }

 private:
  TCustomSQLExec& fExec;
  std::string fHeading;
  bool fOpened = false;
};

// The row gate kept the target table or column: the drop pass leaves it.
inline bool RowGateKeeps(const TPassContext& aComparer, const TDbObj* aObject) {
  return aComparer.RowGateKeeps(aObject);
}

// Runs aPass on the comparer's collections, executor, compared kinds and
// quoting; nothing when a collection or the executor is missing.
void RunPass(const TPassContext& aComparer, const std::function<void(const TPassArgs&)>& aPass);
// Runs aPass on the collections, executor and kinds of the collection form.
void RunPass(TCustomObjs& aMObjs, TCustomObjs& aTObjs, TCustomSQLExec& aSQLExec,
             TCmpObjSetType aKinds, const std::function<void(const TPassArgs&)>& aPass);

// True when aObj (a check, a domain, an expression index) calls a PSQL
// function or a packaged routine. Such a domain check is added only once the
// routine is declared, and such an index is built only once the routine's
// real body is in place: building it over a stub would store wrong keys.
bool CallsPsqlRoutine(const TDbObj& aObj);
