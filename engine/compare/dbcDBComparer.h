// The comparer: turns two extracted database structures (the master, holding
// the wanted state, and the target, holding the actual one) into the script
// that makes the target like the master. It pairs the objects of both
// structures, writes the script header and runs the comparison passes in a
// fixed order; every pass appends its statements to the script executor.
//
// Passes. A pass handles one kind of object and one kind of change. It is a
// free function of its kind's module (engine/objects/dbcComp_*.h), in one of
// two forms:
//
//   void CreateDomains(const TPassContext& aComparer);
//       the comparer form: the pass reads everything through the context the
//       comparer makes for it (engine/objects/dbcCompPass.h: MObjs(),
//       TgtObjs(), SQLExec(), CompareObjects(), IBServerOptions(), QuoteIdent,
//       DoLogNextLine, AddWarning, AddRefusal, Hold, the target's rows). Domains, tables and
//       fields, constraints, indices, generators, roles, grants, procedures, and CreateViews take
//       this form.
//
//   void DropTriggers(TCustomObjs& aMObjs, TCustomObjs& aTObjs,
//                     TCustomSQLExec& aSQLExec, TCmpObjSetType aCompareObjects);
//       the collection form: master collection, target collection, executor
//       and compared kinds. Triggers, exceptions, functions, AlterViews and
//       DropViews take this form.
//
// The order of the passes is the table ComparePasses() in dbcDBComparer.cpp:
// one row per pass with the kinds it needs, the log line written before it and
// the pass itself. The driver writes each row's log line; a pass writes no
// log line of its own beyond its per-object lines (MarkTables writes
// "Đang kiểm tra table:" + name for each master table, not the row's line).
// Each pass writes its own section heading and section end, and nothing when
// it finds nothing to do. A row whose operation is empty belongs to another
// dialect (nothing to do for Firebird).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/model/dbcDBOptions.h"
#include "engine/model/dbcMsgMngr.h"
#include "engine/model/dbcTypes.h"
#include "engine/objects/dbcCompPass.h"
#include "platform/Classes.h"

class TCustomDBStructure;
class TDbObj;
class TCustomExtract;
class TCustomObjs;
class TCustomSQLExec;
class TStatement;
class TDBCCustomConnection;

// The target's rows read through aConnection, connected for each read when
// it is not and left as it was found.
TTargetRows TargetRowsOf(TDBCCustomConnection& aConnection);

class TCustomDBComparer;

// ---------------------------------------------------------------------------
// The order of passes.

// The two forms of a pass (see the head of this file), and the comparer's
// own steps (the script header, the database's settings, ...).
using TComparerPass = void (*)(const TPassContext& aComparer);
using TOwnPass = void (*)(TCustomDBComparer& aComparer);
using TObjsPass = void (*)(TCustomObjs& aMObjs, TCustomObjs& aTObjs, TCustomSQLExec& aSQLExec,
                           TCmpObjSetType aCompareObjects);

// The operation of a row: a pass of either form, or nothing (a pass of
// another dialect, or one whose kind is not built yet). Name is the pass's
// name, for tests and reports.
struct TPassOp {
  explicit TPassOp(const char* aName) : Name(aName) {}
  TPassOp(TComparerPass aPass, const char* aName) : Pass(aPass), Name(aName) {}
  TPassOp(TObjsPass aPass, const char* aName) : ObjsPass(aPass), Name(aName) {}
  TPassOp(TOwnPass aPass, const char* aName) : OwnPass(aPass), Name(aName) {}
  bool Empty() const { return !Pass && !ObjsPass && !OwnPass; }
  // Runs the pass; the collection form needs both collections and an executor.
  void Run(TCustomDBComparer& aComparer) const;

  TComparerPass Pass = nullptr;
  TObjsPass ObjsPass = nullptr;
  TOwnPass OwnPass = nullptr;
  const char* Name;
};

// One row of the order of passes. The row runs when CompareObjects holds any
// kind of AnyOf (an empty AnyOf: always) and, when AlsoAnyOf is not empty, also
// one of AlsoAnyOf. LogLine (nullptr: none) is written just before the pass.
// Guarded: an exception leaving the pass is reported as an error and the
// comparison goes on with the next row.
struct TComparePass {
  int Row;  // the row's number; a row with two passes has two entries
  TCmpObjSetType AnyOf;
  const char* LogLine;
  TPassOp Op;
  TCmpObjSetType AlsoAnyOf = {};
  bool Guarded = false;

  bool Applies(TCmpObjSetType aCompareObjects) const;
};

// The rows in the order they run, for a Firebird comparison.
const std::vector<TComparePass>& ComparePasses();

// Kind sets of the rows: the key kinds and the grant kinds.
TCmpObjSetType KeyCmpObjs();    // coPrimaryKey, coForeignKey, coUnique, coCheck
TCmpObjSetType GrantCmpObjs();  // coGrant, coRoleGrant, coUserGrant

// ---------------------------------------------------------------------------
// The comparer.

class TCustomDBComparer : public TComponent, public TDialectOptions<TIBComparerOptions> {
 public:
  explicit TCustomDBComparer(TComponent* AOwner = nullptr);
  ~TCustomDBComparer() override;

  // What a pass sees of this comparison; it refers to this comparer's lists
  // (the warnings, refusals and held objects a pass adds to are the record of
  // a comparison, not the comparer's settings: a const comparer hands them
  // out too). Made once per comparison, when its executor and script version
  // are set, and kept till it ends; outside a comparison made when asked,
  // after a change of the structures or the executor.
  const TPassContext& PassContext() const;
  operator const TPassContext&() const { return PassContext(); }

  // Virtual operations, in slot order.
  // The base extracts nothing and returns false.
  virtual bool ExtractDatabases() { return false; }
  // The base does nothing.
  virtual void CompareDatabases() {}
  // CompareDatabases when ExtractDatabases returns true.
  virtual void ExtractAndCompareDatabases();

  // Events, raised with the comparer as sender. An error without a handler
  // goes to ShowEngineMessage.
  virtual void DoLogNextLine(const std::string& aText);
  virtual void DoErrorMessage(const std::string& aText);

  // The identifier as the passes write it: for Firebird in SQL dialect 3 (of
  // the comparer's options) in double quotes when the quoting rule of the
  // comparer's server version asks for it; unchanged otherwise.
  std::string QuoteIdent(const std::string& Ident) const;

  // The master's and the target's object collections; nullptr without a
  // structure.
  TCustomObjs* MObjs() const;
  TCustomObjs* TgtObjs() const;

  // The assigned executor, else the internal one (nullptr before the first
  // comparison without an assigned executor).
  TCustomSQLExec* SQLExec() const;
  void SetSQLExec(TCustomSQLExec* Value);

  // The warnings of the last comparison or extraction, in the order found.
  const TScriptWarnings& WrnScript() const { return fWrnScript; }
  void AddWarning(const std::string& aText, TStatement* aStatement);
  void ClearWarnings() {
    fWrnScript.clear();
    fRefusals.clear();
  }

  // The differences of the last comparison that its script leaves in place.
  const TScriptRefusals& Refusals() const { return fRefusals; }
  void AddRefusal(const std::string& aObject, const std::string& aReason,
                  TRefusalKind aKind = TRefusalKind::Refused, std::int64_t aRows = -1) {
    fRefusals.push_back(TScriptRefusal{aObject, aReason, aKind, aRows});
  }
  // The Firebird major version the script is written for: the later of the
  // server version option's (3, 4 or 5) and, when its server decides, the
  // target's (by its on-disk structure: 12 is 3, 13.0 is 4, 13.1 is 5, a
  // later one 6); 0 for an older Firebird or an InterBase. What the script
  // may hold is decided from it alone (WritesForFirebird3, WritesForFirebird).
  int ScriptFirebirdMajor() const;
  // The script is written for a Firebird 3 server: the server version option
  // says so, or the target is on one and its server decides.
  bool WritesForFirebird3() const { return ScriptFirebirdMajor() >= 3; }
  // For what only a Firebird 3 server can hold (an identity column, a BOOLEAN,
  // a PSQL function, a package, a DDL trigger...): true when the script is
  // written for one; otherwise aObject ("COLUMN T.ID", "FUNCTION F") is listed
  // among the refusals, reason "needs Firebird 3" (with aWhat after it when
  // given: "needs Firebird 3: identity"), and the caller writes nothing of it.
  bool RequireFb3(const std::string& aObject, const std::string& aWhat = {});
  // The script is written for a Firebird aMajor (4 or 5) server: the target
  // is on one (on-disk structure 13.0 for 4, 13.1 for 5) and its server
  // decides.
  bool WritesForFirebird(int aMajor) const { return ScriptFirebirdMajor() >= aMajor; }
  // RequireFb3 for what only a Firebird 4 or 5 server holds (INT128,
  // GENERATED ALWAYS, a partial index...): reason "needs Firebird <aMajor>",
  // with ": <aWhat>" when given.
  bool RequireFirebird(int aMajor, const std::string& aObject, const std::string& aWhat = {});

  // The way to the target's rows: the row gate's and the plan's counts and
  // the values the passes check. Unset: the connection of the target's
  // extractor (ExtractorTarget, else the target structure's), connected for
  // each read when it is not; a target read from a script has no rows to
  // look at. A caller that keeps its own connection open gives it here.
  TTargetRows TargetRows() const;
  void SetTargetRows(TTargetRows aRows) { fTargetRows = std::move(aRows); }
  // False (the default): a table or column the master lacks that holds rows
  // (or values) is kept and listed among the refusals. True: they are
  // dropped with their rows, each named in the log with its count. Every
  // caller says which it wants (the update run: SetUpdateRunComparison).
  bool AllowDataLoss() const { return fAllowDataLoss; }
  void SetAllowDataLoss(bool v) { fAllowDataLoss = v; }
  // What the refusal of a table or column kept for its rows adds, after "; ",
  // to say how the caller drops it anyway (empty: nothing). The caller words
  // it: the engine knows no command line.
  const std::string& KeptForRowsHint() const { return fKeptForRowsHint; }
  void SetKeptForRowsHint(std::string v) { fKeptForRowsHint = std::move(v); }
  // Objects a comparison marked left out (CompExclude) because of a hazard or
  // a kept drop; unmarked when the comparison ends.
  std::vector<TDbObj*>& HeldObjects() { return fHeld; }
  // What the row gate (GateRowDrops, dbcPlan.h) decided of the drops of one
  // comparison: the drops of stored values that go, with the rows at stake
  // (-1: not counted), and the target tables and columns kept for their
  // rows. Cleared with the held objects.
  struct TRowDrops {
    struct TDrop {
      std::string Table;
      std::string Column;  // empty: the table
      std::int64_t Rows = -1;
    };
    std::vector<TDrop> Going;
    std::unordered_set<const TDbObj*> Kept;
  };
  TRowDrops& RowDrops() { return fRowDrops; }
  const TRowDrops& RowDrops() const { return fRowDrops; }
  // Marks an object left out and holds it till the comparison ends; one left
  // out already (or none) is not held again.
  void Hold(TDbObj* aObj);
  // Holds an object of the target that is the customer's own and stays as
  // the target has it (a three-way comparison's kept objects). No statement
  // of the comparison may drop, alter, empty or make it: FinishPlan holds
  // back any that would (dbcPlan.h). Unmarked with the held objects.
  void Keep(TDbObj* aObj);
  const std::vector<TDbObj*>& KeptObjects() const { return fKept; }
  void ClearKept() { fKept.clear(); }

  // The target database is on a Firebird 3 or later server (on-disk structure
  // 12 and up), which refuses updates of system tables. Always false while the
  // target's server does not decide (below).
  bool TargetIsFirebird3() const { return TargetFirebirdMajor() >= 3; }
  // True (the default): the target's own server decides what the script may
  // hold, whatever the server version option says. False: the script is
  // written for the server version option alone, for a reader of the script
  // or another server.
  bool TargetServerDecides() const { return fTargetServerDecides; }
  void SetTargetServerDecides(bool v) { fTargetServerDecides = v; }

  TDatabaseType DatabaseType() const { return fDatabaseType; }
  void SetDatabaseType(TDatabaseType Value) { fDatabaseType = Value; }
  TCmpObjSetType CompareObjects() const { return fCompareObjects; }
  void SetCompareObjects(TCmpObjSetType Value) { fCompareObjects = Value; }
  // Assigning a structure: free-notification, the extractor's ShowFullLog and
  // DatabaseType, the collection's compare role, and, when both are set, the
  // link between the two collections.
  TCustomDBStructure* DBStructureMaster() const { return fDBMaster; }
  void SetDBStructureMaster(TCustomDBStructure* Value);
  TCustomDBStructure* DBStructureTarget() const { return fDBTarget; }
  void SetDBStructureTarget(TCustomDBStructure* Value);
  TCustomExtract* ExtractorMaster() const { return fExtractorMaster; }
  void SetExtractorMaster(TCustomExtract* Value);
  TCustomExtract* ExtractorTarget() const { return fExtractorTarget; }
  void SetExtractorTarget(TCustomExtract* Value);
  bool ShowFullLog() const { return fShowFullLog; }
  // Also sets it on both structures' extractors.
  void SetShowFullLog(bool Value);
  // Reading the master on a second thread while the target is read (on by
  // default; where it cannot, the two are read one after the other).
  bool ParallelExtract() const { return fParallelExtract; }
  void SetParallelExtract(bool Value) { fParallelExtract = Value; }
  bool AllowExtractMaster() const { return fAllowExtractMaster; }
  void SetAllowExtractMaster(bool v) { fAllowExtractMaster = v; }
  bool AllowExtractTarget() const { return fAllowExtractTarget; }
  void SetAllowExtractTarget(bool v) { fAllowExtractTarget = v; }
  bool AllowCompare() const { return fAllowCompare; }
  void SetAllowCompare(bool v) { fAllowCompare = v; }
  TdbcEncode Encode() const { return fEncode; }
  void SetEncode(TdbcEncode v) { fEncode = v; }
  std::int32_t ProgressMaxValue() const { return fProgressMaxValue; }
  std::int32_t ProgressValue() const { return fProgressValue; }

  const TLogNextLineEvent& OnLogNextLine() const { return fOnLogNextLine; }
  void SetOnLogNextLine(TLogNextLineEvent e) { fOnLogNextLine = std::move(e); }
  const TProgressUpdateEvent& OnProgressUpdate() const { return fOnProgressUpdate; }
  void SetOnProgressUpdate(TProgressUpdateEvent e) { fOnProgressUpdate = std::move(e); }
  const TErrorMessageEvent& OnErrorMessage() const { return fOnErrorMessage; }
  void SetOnErrorMessage(TErrorMessageEvent e) { fOnErrorMessage = std::move(e); }

 protected:
  // The target's Firebird major version by its on-disk structure (see
  // ScriptFirebirdMajor), 0 while its server does not decide.
  int TargetFirebirdMajor() const;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The class and component name in front of an error about a property:
  // "TDBComparer(DBComparer1): property " + aProperty + " not assigned."
  std::string PropertyError(const std::string& aProperty) const;
  // Links the two collections to each other when both structures are set.
  void LinkCollections();
  void SetStructure(TCustomDBStructure*& aField, TCustomDBStructure* Value, TCompareRoleType aRole);

  TLogNextLineEvent fOnLogNextLine;
  TProgressUpdateEvent fOnProgressUpdate;
  TErrorMessageEvent fOnErrorMessage;
  std::int32_t fProgressMaxValue = 0;
  std::int32_t fProgressValue = 0;
  std::unique_ptr<TCustomSQLExec> fInternalSQLExec;
  TCustomSQLExec* fSQLExec = nullptr;  // not owned
  TDatabaseType fDatabaseType = dbAbstract;
  TCmpObjSetType fCompareObjects = AllCmpObjs;
  TCustomDBStructure* fDBMaster = nullptr;  // not owned
  TCustomDBStructure* fDBTarget = nullptr;  // not owned
  bool fShowFullLog = true;
  bool fParallelExtract = true;
  TScriptWarnings fWrnScript;
  TScriptRefusals fRefusals;
  TCustomExtract* fExtractorMaster = nullptr;  // not owned
  TCustomExtract* fExtractorTarget = nullptr;  // not owned
  bool fAllowExtractMaster = false;
  bool fAllowExtractTarget = false;
  bool fAllowCompare = false;
  bool fTargetServerDecides = true;
  TdbcEncode fEncode = encDefault;
  TTargetRows fTargetRows;
  bool fAllowDataLoss = false;
  std::string fKeptForRowsHint;
  std::vector<TDbObj*> fHeld;
  std::vector<TDbObj*> fKept;
  TRowDrops fRowDrops;
  // The pass context (PassContext); fComparing: made for the running
  // comparison, not to be made again till it ends.
  mutable std::optional<TPassContext> fPassContext;
  bool fComparing = false;

 protected:
  TPassContext MakePassContext() const;
  // Makes the context of the comparison that starts (after its executor and
  // script version are set), or lets it go when it ends.
  void BeginPassContext();
  void EndPassContext();
};

class TDBComparer : public TCustomDBComparer {
 public:
  explicit TDBComparer(TComponent* AOwner = nullptr);
  ~TDBComparer() override;

  // Extracts target and master through the assigned extractors, then pairs
  // and marks; true when no error message was collected.
  bool ExtractDatabases() override;
  // Builds the script into the executor's list.
  void CompareDatabases() override;
  // Also records the error in the message manager.
  void DoErrorMessage(const std::string& aText) override;

  // The script header: database information comment, SET NAMES, SET SQL
  // DIALECT, CONNECT and SET AUTODDL ON.
  virtual void AddScriptHeader();
  // With DbCharsetCompare: the statements that give the target the master's
  // database character set.
  virtual void SyncDatabaseCharSet();
  // The database's LINGER (a target before Firebird 3 has none: refused),
  // its own collations (created or made again), and, with DbCharsetCompare,
  // the character sets' default collations.
  virtual void SyncDatabaseSettings();
  // The target's own collations that the master lacks, after the domains
  // and columns that used them are gone.
  virtual void DropCollations();

  // Preparation, in the order CompareDatabases runs it.
  // Pairs master and target objects (RefObj both ways).
  void LinkObjects();
  // Snapshots the definitions of both collections.
  void SetSourceDefinition();
  // A master object exists in the target when it is paired; every target
  // object exists.
  void MarkExisting();

  TMsgManager* MsgManager() const { return fMsgMngr.get(); }

  const TNotifyEvent& OnBeforeExtract() const { return fBeforeExtract; }
  void SetOnBeforeExtract(TNotifyEvent e) { fBeforeExtract = std::move(e); }
  const TNotifyEvent& OnAfterExtract() const { return fAfterExtract; }
  void SetOnAfterExtract(TNotifyEvent e) { fAfterExtract = std::move(e); }
  const TNotifyEvent& OnBeforeExtractMaster() const { return fBeforeExtractMaster; }
  void SetOnBeforeExtractMaster(TNotifyEvent e) { fBeforeExtractMaster = std::move(e); }
  const TNotifyEvent& OnAfterExtractMaster() const { return fAfterExtractMaster; }
  void SetOnAfterExtractMaster(TNotifyEvent e) { fAfterExtractMaster = std::move(e); }
  const TNotifyEvent& OnBeforeExtractTarget() const { return fBeforeExtractTarget; }
  void SetOnBeforeExtractTarget(TNotifyEvent e) { fBeforeExtractTarget = std::move(e); }
  const TNotifyEvent& OnAfterExtractTarget() const { return fAfterExtractTarget; }
  void SetOnAfterExtractTarget(TNotifyEvent e) { fAfterExtractTarget = std::move(e); }
  const TNotifyEvent& OnBeforeCompare() const { return fBeforeCompare; }
  void SetOnBeforeCompare(TNotifyEvent e) { fBeforeCompare = std::move(e); }
  const TNotifyEvent& OnAfterCompare() const { return fAfterCompare; }
  void SetOnAfterCompare(TNotifyEvent e) { fAfterCompare = std::move(e); }

 protected:
  // Clears warnings and messages, pairs, snapshots and marks, then raises
  // OnBeforeCompare.
  void PrepareComparison();
  // Makes the internal executor when none is assigned, empties the list and
  // hands the target's options and the executor to both collections.
  void PrepareSQLExec();
  // Runs the rows of ComparePasses() whose kinds are compared.
  void RunPasses();

 private:
  bool ExtractOne(bool aMaster);

  std::unique_ptr<TMsgManager> fMsgMngr;
  TNotifyEvent fBeforeExtractMaster, fBeforeExtractTarget;
  TNotifyEvent fAfterExtractMaster, fAfterExtractTarget;
  TNotifyEvent fBeforeCompare, fAfterCompare;
  TNotifyEvent fBeforeExtract, fAfterExtract;
};
