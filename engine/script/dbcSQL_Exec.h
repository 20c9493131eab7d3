// The script executor's statement list: one TStatement per script statement,
// the operations that append to the list, and the rendering of the list as
// script text. TCustomSQLExec holds the list and the dialect-independent part;
// TSQLExec adds the option objects and the script text layout.
#pragma once

#include <cstdint>
#include <exception>
#include <fstream>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/dbcDBEngine.h"
#include "engine/model/dbcClasses.h"
#include "engine/model/dbcDBOptions.h"
#include "engine/model/dbcMsgMngr.h"
#include "engine/model/dbcTypes.h"
#include "platform/Classes.h"

class TCustomSQLExec;
class TDBCFbConnection;
class TDbObj;

// The check of the target's rows a statement needs before it may run.
enum class THazardCheck : std::uint8_t {
  None,
  NullsInColumn,  // it makes Change.Column NOT NULL: a NULL in it makes the server refuse it
};

// What a statement changes, filled by the pass that writes it. The plan, the
// row gate, the format budget and the JSON plan read these fields, never the
// statement's text.
struct TStatementChange {
  std::string Table;    // the table the statement changes (or whose column it changes)
  std::string Column;   // the column, for a column change
  std::string OldType;  // the column's type on the target, when the statement changes it
  std::string NewType;  // the type it gets (or has, when added)
  // "ALTER TABLE <table> " when the statement is that prefix and one ADD
  // clause of a stored column: it may be joined with the ADD clauses of the
  // statements that follow it.
  std::string AddClausePrefix;
  bool LosesRows = false;        // it drops stored values
  std::int64_t TargetRows = -1;  // the target's rows at stake, when counted
  THazardCheck Hazard = THazardCheck::None;
  // Why it is held back (set by the plan's policies; a held statement is
  // also Disabled and never runs), or empty.
  std::string Refusal;
};

// One statement of a script.
class TStatement : public TObject {
 public:
  explicit TStatement(TCustomSQLExec* aSQLExec = nullptr) : fSQLExec(aSQLExec) {}

  // The executor that owns the statement.
  TCustomSQLExec* SQLExec() const { return fSQLExec; }
  void SetSQLExec(TCustomSQLExec* aSQLExec) { fSQLExec = aSQLExec; }

  // Short display name: object name and operation, "owner (field): alter" for a
  // field, else the first line of the text (without a PASSWORD clause).
  std::string Caption() const;

  // The text's lines joined, each followed by CR LF.
  std::string SQLText() const;
  // SQLText without leading and trailing white space and line breaks.
  std::string TrimmedText() const;

 private:
  TCustomSQLExec* fSQLExec;

 public:
  TStringList Text;           // one entry per line, without terminator
  TStatType Typ = stConnect;  // kind of statement (set by Add)
  std::int32_t Line = 0;      // first line in the last script rendered with renumbering
  std::int32_t Len = 0;       // number of lines of Text when the statement was added
  bool Disabled = false;      // skipped by rendering and execution
  TDbObject ObjType = dboUnknown;
  TDbOperation Operation = odbUnknown;
  std::string ObjName;      // object name; character set, dialect or blob file for SET statements
  std::string OwnName;      // table or view of a field, procedure of a parameter
  std::string Shema;        // schema name (other dialects)
  std::string Description;  // description text of a stDescription statement
  bool Select = false;      // selection flag for callers
  std::string ErrMsg;       // message of the last error while executing it
  std::string Term;         // terminator appended when rendered
  TStatementChange Change;  // what it changes, for the plan
};

// The statement kinds an executor sends to the database: the update kinds
// and EXECUTE BLOCK. It connects for them; other kinds send nothing.
constexpr bool SendsToDatabase(TStatType t) {
  return IsUpdateStatType(t) || t == stExecuteBlock;
}

// An exception's text as the executors report it ("Unknown error" when it
// has none).
std::string ExecErrorText(const std::exception& e);

// Where WithoutPasswords looks for PASSWORD clauses: in SQL only where the
// word is code (outside quoted strings, quoted names and comments), in a
// message (which may quote a statement, or hold an apostrophe that opens no
// string) wherever it stands.
enum class TPasswordsIn { Sql, Message };

// The text with every PASSWORD [=] '...' clause taken out, with the blanks
// before it, for showing statement texts and messages: CONNECT 'db' USER 'U'
// PASSWORD 'p' becomes CONNECT 'db' USER 'U'.
std::string WithoutPasswords(const std::string& text, TPasswordsIn aIn = TPasswordsIn::Sql);

// A reason a loaded script is not run: where it is and why.
struct TScriptProblem {
  std::int32_t Line = 0;  // 1-based line of the script; 0: the script as a whole
  std::string Text;       // that line of the script (its first 80 characters), or empty
  std::string Reason;     // what is wrong, in the user's terms
};

// Event types of the executor.
using TStatementCreateEvent =
    std::function<void(TObject* Sender, std::unique_ptr<TStatement>& Statement)>;
using TStatementAddEvent = std::function<void(TStatement* st, bool& Accept)>;
using TStatementExecuteEvent = std::function<void(TObject* Sender, int index)>;
// Supplies the value of a statement parameter that is no blob-file reference.
using TGetParamValueEvent = std::function<void(TObject* Sender, TDBCParam* Param)>;

// Holds the statement list and the dialect-independent part of execution.
class TCustomSQLExec : public TComponent, public TStatementSink {
 public:
  explicit TCustomSQLExec(TComponent* AOwner = nullptr);
  ~TCustomSQLExec() override;

  // Events: log line, progress and error (sender first).
  virtual void DoLogNextLine(const std::string& aText);
  virtual void DoProgressUpdate(std::int32_t aValue, std::int32_t aMaxValue);
  // Raises OnErrorMessage, or shows the text when no handler is assigned;
  // counts the error in Errors either way.
  virtual void DoErrorMessage(const std::string& aText);
  virtual bool ShowFullLog() const { return fShowFullLog; }
  virtual void DoStatementAdd(TStatement* st, bool& Accept);
  virtual void DoBeforeStatementExecute(int index);
  virtual void DoAfterStatementExecute(int index);
  // The statement object for Add: OnStatementCreate's, or a new TStatement.
  virtual std::unique_ptr<TStatement> CreateStatement();
  void SetCurrentSchema(const std::string& aSchema) override { fCurrentSchema = aSchema; }
  virtual void ConnectToDatabase() {}
  virtual void DisconnectFromDatabase() {}
  virtual void ExecuteIxStatement(int /*index*/) {}
  virtual void ExecuteStatement(TStatement* /*st*/) {}
  // Loads a script through OnLoadScript, or reads the file; reports
  // "File not found: " + name when it does not exist.
  virtual void LoadFromFile(const std::string& aFileName);
  // Reads the stream's bytes (nothing when null) and hands them to LoadScriptBytes.
  virtual void LoadFromStream(std::istream* aStream);
  virtual void LoadScript(const TStringList& /*aScript*/) {}
  // The script-loading entry point for a script's bytes: UTF-8 (with or
  // without a byte order mark) or UTF-16 with a byte order mark is handed to
  // LoadScript; any other text empties the list and is a load problem naming
  // its line, reported once through the error event.
  virtual void LoadScriptBytes(const std::string& aBytes);
  // What keeps the last loaded script from being run: every statement that
  // could not be read (or that the executor would not run), with its line.
  // Empty when it loaded cleanly. A script with problems must not be run.
  const std::vector<TScriptProblem>& LoadProblems() const { return fLoadProblems; }

  // Appends a statement; returns it, or nullptr when nothing was added (an empty
  // non-comment text, or a statement refused by OnStatementAdd). An empty aTerm
  // means the dialect's default terminator (none for a comment).
  TStatement* Add(const std::string& aText, TStatType aTyp, const std::string& aObjName = "",
                  TDbObject aObjType = dboUnknown, TDbOperation aOperation = odbUnknown,
                  const std::string& aOwnName = "", const std::string& aTerm = "") override;
  virtual TStatement* AddComment(const std::string& /*Comment*/) { return nullptr; }
  virtual void AddReConnect() {}
  virtual void ParseConnect(const std::string& /*Str*/) {}
  // Empties the list, Line := 0, IsUpdateScript := false.
  virtual void Clear();
  // Frees the statement at index and removes it.
  virtual void Delete(int index);
  virtual void Add_Commit() {}
  // Appends the statement that stores dbObj's description (DescriptionDef);
  // a field or parameter of a table, view or procedure names its owner.
  // Nothing for a null object or an empty text.
  TStatement* AddDescription(TDbObj* dbObj) override;
  // Appends the rendered script to sList.
  virtual void GetScript(TStringList& /*sList*/, bool /*LineReNumber*/) {}
  // Runs the list; the base only resets Errors.
  virtual bool ExecuteScript();

  // The statement at ix; raises an Exception for an index outside the list.
  TStatement* GetStatement(int ix) const;
  int StatementsCount() const { return static_cast<int>(StatSeq.size()); }

  TMsgManager* MsgManager() const { return fMsgMngr.get(); }
  bool BreakOnError() const { return fBreakOnError; }
  void SetBreakOnError(bool v) { fBreakOnError = v; }
  TDatabaseType DatabaseType() const { return fDatabaseType; }
  void SetDatabaseType(TDatabaseType v) { fDatabaseType = v; }
  void SetShowFullLog(bool v) { fShowFullLog = v; }
  bool IsUpdateScript() const { return fIsUpdate; }
  bool AutoDDL() const { return fAutoDDL; }
  void SetAutoDDL(bool v) { fAutoDDL = v; }
  std::int32_t Errors() const { return fErrors; }
  TdbcEncode Encode() const { return fEncode; }
  void SetEncode(TdbcEncode v) { fEncode = v; }
  const std::string& CurrentSchema() const { return fCurrentSchema; }
  const std::string& ScriptFileName() const { return fScriptFileName; }
  void SetScriptFileName(const std::string& v) { fScriptFileName = v; }

  const TLogNextLineEvent& OnLogNextLine() const override { return fOnLogNextLine; }
  TCustomSQLExec* Executor() override { return this; }
  void SetOnLogNextLine(TLogNextLineEvent e) { fOnLogNextLine = std::move(e); }
  const TProgressUpdateEvent& OnProgressUpdate() const { return fOnProgressUpdate; }
  void SetOnProgressUpdate(TProgressUpdateEvent e) { fOnProgressUpdate = std::move(e); }
  const TErrorMessageEvent& OnErrorMessage() const { return fOnErrorMessage; }
  void SetOnErrorMessage(TErrorMessageEvent e) { fOnErrorMessage = std::move(e); }
  const TStatementExecuteEvent& OnBeforeStatementExecute() const {
    return fOnBeforeStatementExecute;
  }
  void SetOnBeforeStatementExecute(TStatementExecuteEvent e) {
    fOnBeforeStatementExecute = std::move(e);
  }
  const TStatementExecuteEvent& OnAfterStatementExecute() const { return fOnAfterStatementExecute; }
  void SetOnAfterStatementExecute(TStatementExecuteEvent e) {
    fOnAfterStatementExecute = std::move(e);
  }
  const TStatementCreateEvent& OnStatementCreate() const { return fOnStatementCreate; }
  void SetOnStatementCreate(TStatementCreateEvent e) { fOnStatementCreate = std::move(e); }
  const TStatementAddEvent& OnStatementAdd() const { return fOnStatementAdd; }
  void SetOnStatementAdd(TStatementAddEvent e) { fOnStatementAdd = std::move(e); }
  const TLoadScriptEvent& OnLoadScript() const { return fOnLoadScript; }
  void SetOnLoadScript(TLoadScriptEvent e) { fOnLoadScript = std::move(e); }

 protected:
  std::string fCurrentSchema;
  std::string fScriptFileName;  // file of the loaded script, empty if none
  std::vector<std::unique_ptr<TStatement>> StatSeq;

 public:
  std::int32_t Line = 0;  // running line count

 protected:
  bool fIsUpdate = false;
  bool fBreakOnError = false;
  TLogNextLineEvent fOnLogNextLine;
  TProgressUpdateEvent fOnProgressUpdate;
  TErrorMessageEvent fOnErrorMessage;
  TStatementExecuteEvent fOnBeforeStatementExecute;
  TStatementExecuteEvent fOnAfterStatementExecute;
  TStatementCreateEvent fOnStatementCreate;
  TStatementAddEvent fOnStatementAdd;
  bool fAutoDDL = true;
  std::int32_t fErrors = 0;
  TDatabaseType fDatabaseType = dbAbstract;
  bool fShowFullLog = false;
  std::unique_ptr<TMsgManager> fMsgMngr;
  TLoadScriptEvent fOnLoadScript;
  TdbcEncode fEncode = encDefault;
  std::vector<TScriptProblem> fLoadProblems;
};

// The generic executor: owns the connection and server options that the
// script's statements and the comparer set, and renders the list as script text.
class TSQLExec : public TCustomSQLExec, public TDialectOptions<TIBSQLExecOptions> {
 public:
  explicit TSQLExec(TComponent* AOwner = nullptr);
  ~TSQLExec() override;

  // Also stores the text in ErrMsg of the statement being executed, if any.
  void DoErrorMessage(const std::string& aText) override;
  // Adds the comment (it carries its own delimiters) as a stComment statement.
  TStatement* AddComment(const std::string& Comment) override;
  // Firebird: RECONNECT with UseRECONNECT, else the CONNECT text of the options.
  void AddReConnect() override;
  // Resets the owned options, then empties the list.
  void Clear() override;
  // Frees the statement at index; the statement being executed is forgotten first.
  void Delete(int index) override;
  // Adds "COMMIT WORK;" as a st_Commit statement.
  void Add_Commit() override;
  // Appends the script text of the enabled statements, CR LF separated lines,
  // with SET TERM blocks around procedures and triggers for Firebird.
  void GetScript(TStringList& sList, bool LineReNumber) override;

  // --- execution --------------------------------------------------------------
  //
  // ExecuteScript runs the list in order through DBCConnection: script-control
  // statements (SET NAMES, SET SQL DIALECT, SET AUTODDL, COMMIT, comments) are
  // taken by the executor and never sent; every other statement runs in a
  // transaction of its own, committed at once, or rolled back when it fails.
  // A failure is reported through OnErrorMessage, stored in the statement's
  // ErrMsg and counted in Errors, and the run goes on (unless BreakOnError,
  // or a FatalError, which ends the run at once).
  // During a run the connection's transactions wait at most LockTimeout
  // seconds for a lock held by another attachment.

  // The identifier quoted as the executor's server version and dialect ask.
  virtual std::string QuoteIdent(const std::string& Ident) const;
  TDBCCustomConnection* DBCConnection() const { return fConnection; }
  // The connection is not owned; it is forgotten when it is destroyed.
  virtual void SetDBCConnection(TDBCCustomConnection* Value);
  // Stores the current statement's description (here: runs it as DDL).
  virtual bool UpdateDescription();
  // Fills the query's parameters: blob-file references (H<offset>_<length>,
  // 8 hex digits each) from the open blob file, the others by OnGetParamValue.
  virtual bool AssignParams();
  bool ExecConnect();
  // Whether a CONNECT statement names the database the executor attaches to
  // (true); false: it attaches to its own database again, whatever it names.
  virtual bool ConnectNamesDatabase() const { return true; }
  // RECONNECT: a new attachment for what follows, so that nothing the old
  // one holds (compiled requests, its metadata) keeps an object in use. Where
  // DeferReconnect says so, the new attachment is made only when a later
  // statement fails because an object is in use; that statement then runs
  // once more on it.
  virtual bool ExecReconnect();
  // Whether RECONNECT may wait for a statement that needs it (here: never).
  virtual bool DeferReconnect() const { return false; }
  virtual bool ExecCreateDatabase();
  virtual bool ExecDescription();
  virtual bool ExecSetBlobFile();
  // INSERT, UPDATE, DELETE of a loaded script, with parameters; committed at once.
  virtual bool ExecDML();
  // Runs the current statement as written (parameter scanning off) and commits it.
  virtual bool ExecDDL();
  virtual void DoGetParamValue(TDBCParam* Param);
  // Runs one statement by its type; false when it failed.
  virtual bool ExecStatement(TStatement* Statement);
  // True when every statement ran and no error was reported (also for an
  // empty list).
  bool ExecuteScript() override;
  // One statement outside a run: connects when needed and disconnects again.
  void ExecuteStatement(TStatement* st) override;

  const std::string& BlobFileName() const { return fBlobFileName; }
  // Seconds a statement waits for a lock held by another attachment before it
  // fails (0: it fails at once). Default kDefaultLockTimeout.
  static constexpr int kDefaultLockTimeout = 5;
  int LockTimeout() const { return fLockTimeout; }
  void SetLockTimeout(int seconds) { fLockTimeout = seconds < 0 ? 0 : seconds; }
  // The statement being executed (set until the next run starts).
  TStatement* CurrentStatement() const { return fStatement; }
  // The run stopped on an error after which neither the database nor the
  // connection can be trusted (an I/O error, a full disk, a damaged page, a
  // lost or shut down connection): its text; empty when the last run did not
  // stop so. Such a run tries no further statement: it rolls back, detaches,
  // and its result is false.
  const std::string& FatalError() const { return fFatalError; }
  // Whether an error is of that kind, by Firebird's error codes.
  static bool IsFatalError(const std::exception& e);

  const TGetParamValueEvent& OnGetParamValue() const { return fOnGetParamValue; }
  void SetOnGetParamValue(TGetParamValueEvent e) { fOnGetParamValue = std::move(e); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // For its life, the connection's transactions wait at most LockTimeout
  // seconds for another attachment's lock; the connection's own settings come
  // back at its end.
  class TRunLockWait {
   public:
    explicit TRunLockWait(TSQLExec& exec);
    ~TRunLockWait();
    TRunLockWait(const TRunLockWait&) = delete;
    TRunLockWait& operator=(const TRunLockWait&) = delete;

   private:
    TSQLExec& fExec;
    TDBCFbConnection* fAdapter = nullptr;  // the connection whose settings changed
    TStringList fSaved;
  };

  // Connects the connection (after copying the executor's options into it when
  // copyOptions); the connection's own error reports go to the executor's
  // error event meanwhile. False, with the reason reported, when it is not
  // connected afterwards.
  bool ConnectConnection(bool copyOptions);
  // Steps through the list of a run: statements, skipped statements, progress,
  // the statement events and the message pump. result: the run's so far.
  bool RunStatements(int count, bool result);
  // Disconnects; a failure is reported and gives false.
  bool DisconnectConnection();
  // Copies the executor's connection and server options into the connection.
  void CopyOptionsToConnection();
  // Rolls back the connection's open transaction, if any; a failure is reported.
  void RollbackQuietly();
  // Runs the query that aPrepare sets up in a transaction of its own (started
  // here when aStartTransaction) and commits it at once, so that a later
  // statement that fails and is rolled back cannot take it along. A failure,
  // or aPrepare returning false after reporting its own error, is rolled back
  // and gives false.
  bool ExecCommitted(bool aStartTransaction, const std::function<bool()>& aPrepare);
  // Closes the query and clears its SQL text.
  void ClearQuery();
  // The connection's "Connect: ..." log line, and for Firebird the dialect line.
  void LogConnected(bool withDialect);
  // Frees the blob buffer and closes the blob file.
  void CloseBlobFile();

  std::unique_ptr<TDBCQuery> fQuery;  // made at the start of a run, freed at its end
  std::string fBlobFileName;
  std::unique_ptr<std::ifstream> fBlobStream;   // the open blob file, or none
  std::unique_ptr<std::string> fMemStream;      // one blob parameter's bytes, or none
  TDBCCustomConnection* fConnection = nullptr;  // not owned
  TStatement* fStatement = nullptr;             // the statement being executed; not owned
  TGetParamValueEvent fOnGetParamValue;
  int fLockTimeout = kDefaultLockTimeout;
  // A RECONNECT was deferred and no new attachment was made since.
  bool fReconnectPending = false;
  // SET NAMES or SET SQL DIALECT ran since the last connect of the run.
  bool fConnectSettingsChanged = false;
  std::string fFatalError;  // see FatalError
};

// The major version of the Firebird server that reported these database facts
// ("LI-V3.0.11.33637 Firebird 3.0" gives 3; without a version text the on-disk
// structure decides: 12 is 3, 13 is 4); 0 for an InterBase server or when
// nothing is known.
int FirebirdServerMajor(const TIBDatabaseOptions& facts);
