// Firebird access components over the Firebird 3 client library (libfbclient):
// a database, transactions, a statement, a forward-only dataset and a stored
// procedure call.
//
//   TFbDatabase     one attachment: DBName, DBParams ("user_name=SYSDBA",
//                   "lc_ctype=UTF8", ...), LibraryName, SQLDialect; Open/Close,
//                   CreateDatabase, DatabaseFacts. Knows its transactions and
//                   datasets, in the order they were bound to it.
//   TFbTransaction  a transaction of one database with its parameter lines
//                   ("concurrency", "nowait", "read_committed", ...).
//   TFbStatement    runs any statement (ExecQuery), optionally starting the
//                   transaction before and committing it after.
//   TFbDataSet      a row-returning query read forward (Open, First, Next, Eof).
//   TFbStoredProc   EXECUTE PROCEDURE by name with named input parameters.
//
// Names and credentials:
// - A database name without a host ("/data/ZEM.FDB", "C:\DATA\ZEM.FDB") is opened
//   in this process by the embedded engine, never through a server, even when a
//   server runs on this machine; "host:path", "host/port:path" and "inet://..."
//   names go to a server over TCP.
// - The environment variables ISC_USER and ISC_PASSWORD, when set and not empty,
//   override the user name and password of DBParams.
// - No error text of this layer carries a password.
// - A database name holding a control character (a NUL byte, a line break, ...)
//   is refused before anything is sent: the character is named in the error.
// - File names reach Firebird as UTF-8 (isc_dpb_utf8_filename), locally and on
//   a server, whatever the system's locale.
// - An embedded attach that fails because this user may not use Firebird's
//   lock folder (Debian: /tmp/firebird, firebird:firebird 0770) says so, and
//   how to grant it: membership of the group that owns the folder.
//
// Text: every string is UTF-8. Text travels to and from the server in the
// connection's character set (lc_ctype) and is converted here; columns and
// blobs of the character sets NONE and OCTETS pass unchanged.
//
// Errors: every failure raises EFbError. Errors of the server carry Firebird's
// complete error text (every line of its status vector, continuation lines
// starting with "-"); failures to connect say which database and user failed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Classes.h"

class TFbDatabase;
class TFbTransaction;
class TFbCustomQuery;
class TFbDataSet;

// A failure of the database access. GdsCode is Firebird's first error code
// (isc_... in iberror.h) and SqlCode the SQLCODE, both 0 when the error did not
// come from the server or client library.
class EFbError : public Exception {
 public:
  explicit EFbError(const std::string& msg, std::intptr_t gdsCode = 0, int sqlCode = 0,
                    std::vector<std::intptr_t> codes = {})
      : Exception(msg), fGdsCode(gdsCode), fSqlCode(sqlCode), fCodes(std::move(codes)) {}
  std::intptr_t GdsCode() const { return fGdsCode; }
  int SqlCode() const { return fSqlCode; }
  // Every error code of the status vector, in its order (the first is
  // GdsCode); empty when the error did not come from the client library.
  const std::vector<std::intptr_t>& GdsCodes() const { return fCodes; }
  // True when one of the codes is code.
  bool HasGdsCode(std::intptr_t code) const;

 private:
  std::intptr_t fGdsCode;
  int fSqlCode;
  std::vector<std::intptr_t> fCodes;
};

// Facts about an attached database, as the server reports them.
struct TFbDatabaseFacts {
  std::string ServerVersion;  // e.g. "LI-V3.0.11.33637 Firebird 3.0"
  std::int32_t ODSMajorVersion = 0;
  std::int32_t ODSMinorVersion = 0;
  std::int32_t PageSize = 0;
  std::int32_t ForcedWrites = 0;  // 1 when writes are synchronous
  std::int32_t SweepInterval = 0;
  std::int32_t ReadOnly = 0;  // 1 when the database is read-only
  std::int32_t NumBuffers = 0;
  std::int32_t DBImplementationNo = 0;
  std::int32_t DBImplementationClass = 0;
  std::int32_t DBSQLDialect = 0;
};

// True when the database name names a server ("host:path", "host/port:path",
// "inet://host/path", ...); false for a local file name, including Windows
// drive paths.
bool FbIsRemoteName(const std::string& name);

// ---------------------------------------------------------------------------

// One database attachment.
class TFbDatabase : public TComponent {
 public:
  explicit TFbDatabase(TComponent* AOwner = nullptr);
  ~TFbDatabase() override;

  // The database: a local file or "host:path" / "host/port:path".
  const std::string& DBName() const { return fDBName; }
  void SetDBName(const std::string& v);

  // Connection parameters, one per line, "name=value" (name without regard to
  // case): user_name, password, sql_role_name, lc_ctype, num_buffers,
  // connect_timeout, and cache_pages (the page cache of a local database
  // when this attachment is its first in the process; a remote one ignores
  // it). The spellings "user name", "user", "character set",
  // "charset", "role" and "sql role" are read as user_name, lc_ctype and
  // sql_role_name. CreateDatabase further reads page_size and
  // set_db_charset, and clause lines in the CREATE DATABASE style:
  // USER 'name', PASSWORD 'secret', PAGE_SIZE 8192, DEFAULT CHARACTER SET UTF8.
  // Open ignores page_size and set_db_charset (and those clauses). Changing the
  // lines of an open database takes effect at the next Open.
  TStringList& DBParams() { return fDBParams; }
  const TStringList& DBParams() const { return fDBParams; }
  // The value of the parameter (any spelling, either line form), or "".
  std::string DBParam(const std::string& name) const;
  // Sets the parameter: its first line becomes "name=value" and further lines
  // of it go; an empty value removes every line of it.
  void SetDBParam(const std::string& name, const std::string& value);

  // The client library to use: loaded when that file exists, otherwise the
  // system's libfbclient is used.
  const std::string& LibraryName() const { return fLibraryName; }
  void SetLibraryName(const std::string& v) { fLibraryName = v; }

  // The SQL dialect of the connection and its statements (1 or 3; default 3).
  int SQLDialect() const { return fSQLDialect; }
  void SetSQLDialect(int v) { fSQLDialect = v; }

  // Seconds a connect to a server may take before it fails (default 15): the
  // server must answer the network connection within this time (checked here
  // before Firebird's client connects, whose own wait for a host that drops
  // the connection attempts is the system's, over two minutes), and Firebird's
  // handshake must end within it (isc_dpb_connect_timeout). A server that did
  // not answer in time is not tried again by this component for the same
  // name: the next Open fails at once with the same error, so that a run does
  // not wait twice. A new name or timeout tries again.
  int ConnectTimeout() const { return fConnectTimeout; }
  void SetConnectTimeout(int seconds);

  // Kept for the settings of the window; nobody is asked for a login here. A
  // user name or password missing in DBParams is taken from ISC_USER and
  // ISC_PASSWORD by the client library.
  bool UseLoginPrompt() const { return fUseLoginPrompt; }
  void SetUseLoginPrompt(bool v) { fUseLoginPrompt = v; }

  // For an attachment that reads the catalogue and nothing else: a UTF8
  // connection attaches as UNICODE_FSS, the character set the catalogue keeps
  // its names and texts in. Over UTF8 the engine copies every text blob of a
  // fetched row into a temporary blob through a transliteration filter, read
  // or not (with two signal-handler changes per call and locks); over
  // UNICODE_FSS it hands the stored blob on. The values arrive as the same
  // UTF-8, and a character the catalogue holds beyond UNICODE_FSS's range
  // (stored all the same) is kept where UTF8 would drop it. Other character
  // sets are left as they are. Takes effect at the next Open; default off.
  bool CatalogueReads() const { return fCatalogueReads; }
  void SetCatalogueReads(bool v) { fCatalogueReads = v; }

  bool Connected() const;
  void SetConnected(bool v);
  // Attaches; nothing happens when connected already.
  void Open();
  // Detaches: closes every dataset and cursor of the database, ends every
  // active transaction by its EndAction, then detaches. Raises (after the
  // detach) when a transaction could not be committed. Nothing happens when
  // not connected.
  void Close();
  // Rolls back every active transaction and detaches, whatever fails on the
  // way (the attachment is released all the same); never raises. The way out
  // when the work is stopped.
  void Abandon() noexcept;

  // Creates the database DBName with the SQL dialect SQLDialect and the
  // DBParams (see above) and leaves it connected. Disconnects first.
  void CreateDatabase();
  // Drops the connected database (its file goes) and disconnects.
  void DropDatabase();

  // Reads the facts of the connected database from the server.
  TFbDatabaseFacts DatabaseFacts();

  // The character set of the open connection (upper case; "NONE" when no
  // lc_ctype was given; UNICODE_FSS for CatalogueReads over UTF8); "" when
  // not connected.
  const std::string& ConnectionCharSet() const { return fConnectionCharSet; }

  // Transactions whose DefaultDatabase is this database, and datasets bound to
  // it, in the order they were bound.
  int TransactionCount() const { return static_cast<int>(fTransactions.size()); }
  TFbTransaction* Transactions(int i) const { return fTransactions.at(static_cast<size_t>(i)); }
  int DataSetCount() const;
  TFbDataSet* DataSets(int i) const;

  struct Impl;
  Impl& impl() const { return *fImpl; }

 private:
  friend class TFbTransaction;
  friend class TFbCustomQuery;
  void Attach(bool create);
  void EndConnection(bool dropDatabase);
  void ProbeServer(const std::string& context, int timeout);

  std::string fDBName;
  TStringList fDBParams;
  std::string fLibraryName;
  int fSQLDialect = 3;
  bool fCatalogueReads = false;
  int fConnectTimeout = 15;
  std::string fUnansweredName;   // the name whose server did not answer in time
  std::string fUnansweredError;  // and the error it gave
  bool fUseLoginPrompt = false;
  std::string fConnectionCharSet;
  std::vector<TFbTransaction*> fTransactions;  // not owned
  std::vector<TFbCustomQuery*> fQueries;       // not owned
  std::unique_ptr<Impl> fImpl;
};

// ---------------------------------------------------------------------------

// How an active transaction ends when it is not ended explicitly: when its
// database disconnects, when it is set inactive, or when it is destroyed.
enum class TFbEndAction { Commit, Rollback };

// A transaction of one database.
class TFbTransaction : public TComponent {
 public:
  explicit TFbTransaction(TComponent* AOwner = nullptr);
  ~TFbTransaction() override;

  TFbDatabase* DefaultDatabase() const { return fDatabase; }
  // Binds the transaction to a database; an active transaction is ended first
  // by its EndAction.
  void SetDefaultDatabase(TFbDatabase* db);

  // Parameter lines, each one word of the transaction parameter block without
  // its isc_tpb_ prefix: concurrency, consistency, read_committed,
  // rec_version, no_rec_version, wait, nowait, read, write, autocommit,
  // no_auto_undo, ignore_limbo, and lock_timeout=N. No lines: the server's
  // default (concurrency, wait, write). Read at StartTransaction.
  TStringList& TRParams() { return fTRParams; }
  const TStringList& TRParams() const { return fTRParams; }

  TFbEndAction EndAction() const { return fEndAction; }
  void SetEndAction(TFbEndAction v) { fEndAction = v; }

  bool Active() const;
  // true: StartTransaction when inactive; false: ends an active transaction by
  // its EndAction.
  void SetActive(bool v);
  void StartTransaction();
  // Commit and Rollback close the cursors of every query on the transaction
  // (datasets become inactive) and end it.
  void Commit();
  void Rollback();
  // Commits and goes on in a new transaction of the same kind; open cursors stay.
  void CommitRetaining();

  struct Impl;
  Impl& impl() const { return *fImpl; }

 private:
  friend class TFbDatabase;
  friend class TFbCustomQuery;
  void EndTransaction(bool commit);
  void CloseCursors();

  TFbDatabase* fDatabase = nullptr;  // not owned
  TStringList fTRParams;
  TFbEndAction fEndAction = TFbEndAction::Rollback;
  std::vector<TFbCustomQuery*> fQueries;  // not owned
  std::unique_ptr<Impl> fImpl;
};

// ---------------------------------------------------------------------------

// A parameter value of a query.
class TFbParam {
 public:
  enum class TKind { Null, Text, Integer, Float, Bytes };

  explicit TFbParam(std::string name = "") : fName(std::move(name)) {}

  // The name as written in the text, upper case unless it was quoted; "" for a
  // "?" placeholder.
  const std::string& Name() const { return fName; }

  TKind Kind() const { return fKind; }
  bool IsNull() const { return fKind == TKind::Null; }
  void Clear() { fKind = TKind::Null; }

  void SetAsString(const std::string& v) { fKind = TKind::Text, fText = v; }
  void SetAsInteger(std::int32_t v) { SetAsInt64(v); }
  void SetAsInt64(std::int64_t v) { fKind = TKind::Integer, fInt = v; }
  void SetAsDouble(double v) { fKind = TKind::Float, fFloat = v; }
  // Raw bytes: stored as they are into a blob (or a text column), without any
  // character set conversion.
  void SetAsBytes(const std::string& v) { fKind = TKind::Bytes, fText = v; }
  // Reads the file's bytes as SetAsBytes does; raises EFbError when it cannot.
  void LoadFromFile(const std::string& fileName);

  // The value as set (text or bytes for Text/Bytes; the number otherwise).
  const std::string& TextValue() const { return fText; }
  std::int64_t IntValue() const { return fInt; }
  double FloatValue() const { return fFloat; }
  // Takes the value of another parameter; the name stays.
  void AssignValue(const TFbParam& other);

 private:
  std::string fName;
  TKind fKind = TKind::Null;
  std::string fText;
  std::int64_t fInt = 0;
  double fFloat = 0;
};

// A column of the current row of a query.
class TFbField {
 public:
  // What the column holds, by its SQL type.
  enum class TKind {
    Integer,
    Scaled,
    Float,
    Text,
    Blob,
    TextBlob,
    Date,
    Time,
    Timestamp,
    Boolean,
    Null
  };

  TFbField(TFbCustomQuery* query, int index) : fQuery(query), fIndex(index) {}

  int Index() const { return fIndex; }
  const std::string& FieldName() const;  // the column's alias
  TKind Kind() const;
  // The column's length in bytes as the statement describes it (a text's
  // longest, a number's size).
  unsigned Length() const;

  bool IsNull() const;
  // Numbers as numbers (scaled values rounded half away from zero), text parsed
  // as an integer, booleans as 0/1; null gives 0. Raises EFbError for values
  // that are no number or do not fit.
  std::int32_t AsInteger() const;
  std::int64_t AsInt64() const;
  double AsDouble() const;
  // Text as stored (CHAR padded to its length), numbers in decimal, dates as
  // YYYY-MM-DD, times as HH:MM:SS[.ffff], booleans as TRUE/FALSE, blobs by
  // their content; null gives "".
  std::string AsString() const;

 private:
  TFbCustomQuery* fQuery;
  int fIndex;
};

// The common part of statements, datasets and stored procedures: database,
// transaction, SQL text, parameters, prepared statement and current row.
class TFbCustomQuery : public TComponent {
 public:
  explicit TFbCustomQuery(TComponent* AOwner = nullptr);
  ~TFbCustomQuery() override;

  TFbDatabase* Database() const { return fDatabase; }
  void SetDatabase(TFbDatabase* db);
  TFbTransaction* Transaction() const { return fTransaction; }
  void SetTransaction(TFbTransaction* tr);

  // The statement text. Changing it unprepares the statement and makes new
  // parameters at the next use.
  TStringList& SQL() { return fSQL; }
  const TStringList& SQL() const { return fSQL; }
  // Byte for byte: a line break inside a literal is part of its value.
  void SetSQLText(const std::string& text) { fSQL.SetCrLfText(text); }

  // On: ":NAME" (and ":"quoted"") in the text are named parameters, "?" are
  // unnamed ones. Off: only "?" placeholders. Either way parameters are never
  // looked for in a procedure, trigger or function body (DDL statements) or
  // after the AS of an EXECUTE BLOCK, where ":x" is a variable. Default on.
  bool ParamCheck() const { return fParamCheck; }
  void SetParamCheck(bool v);

  // Starts the transaction when it is inactive at the start of a run.
  bool AutoStartTransaction() const { return fAutoStart; }
  void SetAutoStartTransaction(bool v) { fAutoStart = v; }

  // Parameters in order of their first appearance in the text (one entry per
  // distinct name, one per "?").
  int ParamCount();
  TFbParam& Params(int i);
  // Raises EFbError when the text has no parameter of that name (case ignored).
  TFbParam& ParamByName(const std::string& name);
  TFbParam* FindParam(const std::string& name);

  // Prepares the text on the database in the transaction (starting it when
  // AutoStartTransaction is on). Raises on SQL errors.
  virtual void Prepare();
  bool Prepared() const;
  // Frees the prepared statement (and its cursor).
  void Unprepare();

  // Columns of the statement's result (known once prepared) and the current
  // row. A TFbField reference stays valid until the query is unprepared (a new
  // text, a disconnect).
  int FieldCount() const;
  TFbField& Fields(int i);
  // Letter case ignored; the first of equal names. A look-up copies nothing.
  TFbField& FieldByName(std::string_view name);  // raises when missing
  TFbField* FindField(std::string_view name);

  bool Eof() const { return fEof; }
  // Rows changed by the last execution (insert, update, delete).
  std::int64_t RowsAffected() const { return fRowsAffected; }

  struct Impl;
  Impl& impl() const { return *fImpl; }

 protected:
  friend class TFbDatabase;
  friend class TFbTransaction;
  friend class TFbField;

  // Executes the prepared statement: opens a cursor and reads the first row for
  // a select, reads the single result row of EXECUTE PROCEDURE or RETURNING.
  void Execute();
  // Reads the next row; sets Eof after the last.
  void FetchNext();
  void CloseCursor();
  bool CursorOpen() const;
  // The query's cursor was closed from outside (its transaction ended, its
  // database disconnected).
  virtual void Deactivated() {}
  // Called before the parameters are read or looked up.
  virtual void BeforeParamAccess() {}
  void EnsureTransaction();
  // Takes a changed text (or ParamCheck): unprepares, deactivates and makes
  // the parameters anew.
  void SyncText();
  std::string Describe() const;  // class and name, for error texts

  TFbDatabase* fDatabase = nullptr;        // not owned
  TFbTransaction* fTransaction = nullptr;  // not owned
  TStringList fSQL;
  bool fParamCheck = true;
  bool fAutoStart = false;
  bool fEof = true;
  std::int64_t fRowsAffected = 0;
  std::unique_ptr<Impl> fImpl;
};

// Runs one statement of any kind.
class TFbStatement : public TFbCustomQuery {
 public:
  explicit TFbStatement(TComponent* AOwner = nullptr) : TFbCustomQuery(AOwner) {}

  // Commit the transaction after each successful ExecQuery.
  bool AutoCommit() const { return fAutoCommit; }
  void SetAutoCommit(bool v) { fAutoCommit = v; }

  // Prepares when needed and executes. A select leaves its cursor open on its
  // first row (Eof, Next, Fields); EXECUTE PROCEDURE and RETURNING leave their
  // row in Fields.
  void ExecQuery();
  void Next() { FetchNext(); }
  // Closes the cursor of a select.
  void Close() { CloseCursor(); }

 private:
  bool fAutoCommit = false;
};

// A row-returning query read forward.
class TFbDataSet : public TFbCustomQuery {
 public:
  explicit TFbDataSet(TComponent* AOwner = nullptr);
  ~TFbDataSet() override;

  bool Active() const { return fActive; }
  void SetActive(bool v) { v ? Open() : Close(); }
  // Runs the query and stands on its first row (Eof when there is none).
  // Nothing happens when the dataset is open already.
  void Open();
  void Close();
  // Back to the first row: runs the query again unless it stands there.
  void First();
  void Next();
  // Reads to the end and stands on the last row; Eof is then true.
  void Last();
  // Runs the text as a statement, without opening the dataset (any cursor is
  // closed at once); for statements that return no rows.
  void ExecSQL();

 private:
  void Deactivated() override { fActive = false; }
  bool fActive = false;
  std::int64_t fRowNo = 0;  // 1 on the first row
};

// Calls a stored procedure by name with named input parameters.
class TFbStoredProc : public TFbCustomQuery {
 public:
  explicit TFbStoredProc(TComponent* AOwner = nullptr) : TFbCustomQuery(AOwner) {}

  // The procedure: upper-cased unless written in double quotes.
  const std::string& StoredProcName() const { return fProcName; }
  void SetStoredProcName(const std::string& v);

  bool AutoCommit() const { return fAutoCommit; }
  void SetAutoCommit(bool v) { fAutoCommit = v; }

  // Reads the procedure's input parameters from the catalogue and prepares
  // EXECUTE PROCEDURE with one parameter per input, named as in the procedure.
  void Prepare() override;
  // Prepares when needed, executes, and commits when AutoCommit is on. The
  // output parameters are the Fields afterwards.
  void ExecProc();
  void Close() { CloseCursor(); }

 protected:
  // The parameters come from the catalogue: prepares first when needed.
  void BeforeParamAccess() override;

 private:
  std::string fProcName;
  bool fAutoCommit = false;
};
