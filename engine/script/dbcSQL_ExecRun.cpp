// Execution of the statement list by TSQLExec: the run, the dispatch by
// statement type, and the connection, DDL, DML, description and blob-file
// statements.
#include <ibase.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <utility>

#include "engine/access/dbcConnection_FIB.h"
#include "engine/model/dbcClasses.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/AnsiText.h"
#include "platform/FbAccess.h"
#include "platform/FbCharsets.h"
#include "platform/StrUtils.h"

namespace {

// A blob-file parameter name: "H", 8 hex digits (offset), "_", 8 hex digits
// (length), in either case.
bool ParseBlobParamName(const std::string& name, std::uint32_t& offset, std::uint32_t& length) {
  if (name.size() != 18 || (name[0] != 'H' && name[0] != 'h') || name[9] != '_') return false;
  auto hex = [&name](size_t from, std::uint32_t& out) {
    out = 0;
    for (size_t i = from; i < from + 8; ++i) {
      const char c = name[i];
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
      out = out * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                      ? c - '0'
                                                      : std::toupper(c) - 'A' + 10);
    }
    return true;
  };
  return hex(1, offset) && hex(10, length);
}

// The number of characters of a UTF-8 text.
size_t ExecUtf8CharCount(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  }));
}

// Whether a statement to run holds a name or text that the character set
// aCharSet, or a set a SET NAMES of the script names, cannot write as it is.
// A set of one byte a character that needs more bytes than the text has
// characters writes a letter as two: WIN1258's conversion sends a precomposed
// "ứ" as "ư" and a combining accent, which the server stores (in comments and
// sources) and reads back as two characters, so the text would not be stored
// as the master holds it. Without a set (NONE), every byte beyond ASCII is
// one the server cannot keep in a comment or source (below).
bool NeedsUtf8(const std::vector<std::unique_ptr<TStatement>>& statements,
               const std::string& aCharSet) {
  std::vector<std::unique_ptr<fbclient::TTextCodec>> codecs;
  auto addSet = [&codecs](const std::string& cs) {
    auto c = std::make_unique<fbclient::TTextCodec>(cs);
    if (!c->Passthrough()) codecs.push_back(std::move(c));
  };
  const bool setsNames = std::any_of(statements.begin(), statements.end(), [](const auto& st) {
    return st->Typ == stSetNames || st->Typ == stCharSet;
  });
  if (!setsNames && (aCharSet.empty() || upz::SameText(aCharSet, "NONE"))) {
    // A database of set NONE keeps names and sources in UNICODE_FSS: a
    // source sent in NONE keeps only its ASCII letters (a view's text reads
    // "V????" for the name of the view it selects from). Statements that are
    // all UTF-8 text, some beyond ASCII, go in UTF8.
    bool beyondAscii = false;
    for (const auto& st : statements) {
      if (st->Disabled || !SendsToDatabase(st->Typ)) continue;
      for (const std::string& t : {st->SQLText(), st->Description}) {
        if (!IsValidUtf8(t)) return false;
        for (unsigned char ch : t) beyondAscii = beyondAscii || ch >= 0x80;
      }
    }
    return beyondAscii;
  }
  addSet(aCharSet);
  for (const auto& st : statements)
    if (st->Typ == stSetNames || st->Typ == stCharSet) addSet(st->ObjName);
  if (codecs.empty()) return false;
  for (const auto& st : statements) {
    if (st->Disabled || !SendsToDatabase(st->Typ)) continue;
    for (const auto& c : codecs) {
      const bool singleByte = fbclient::TTextCodec::MaxBytesPerChar(c->CharSet()) == 1;
      try {
        for (const std::string& text : {st->SQLText(), st->Description}) {
          const std::string sent = c->FromUtf8(text, "");
          if (singleByte && sent.size() != ExecUtf8CharCount(text)) return true;
        }
      } catch (const EFbError&) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

int FirebirdServerMajor(const TIBDatabaseOptions& facts) {
  const std::string& v = facts.ServerVersion;
  if (!v.empty()) {
    // "LI-V3.0.11.33637 Firebird 3.0" (a remote attachment adds "/tcp ..." lines).
    const size_t p = v.find("Firebird ");
    if (p == std::string::npos) return 0;  // InterBase, or a text we do not know
    int major = 0;
    size_t i = p + 9;
    if (i >= v.size() || !std::isdigit(static_cast<unsigned char>(v[i]))) return 0;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])))
      major = major * 10 + (v[i++] - '0');
    return major;
  }
  if (facts.ODSMajorVersion >= 12) return facts.ODSMajorVersion - 9;
  return 0;
}

// ---------------------------------------------------------------------------
// TSQLExec::TRunLockWait
//
// The Firebird adapters start their transactions with "nowait": a lock held by
// another attachment for a moment (a user saving a voucher) would fail a
// statement at once. During a run the transactions wait instead, but at most
// the executor's lock timeout, so that a lock that is never released (a
// workstation left in an open transaction) fails the statement with Firebird's
// lock time-out error instead of holding the unattended run for ever. The
// isolation of the adapter stays.

TSQLExec::TRunLockWait::TRunLockWait(TSQLExec& exec) : fExec(exec) {
  auto* adapter = dynamic_cast<TDBCFbConnection*>(exec.fConnection);
  if (!adapter) return;
  fAdapter = adapter;
  TStringList& p = adapter->Transaction().TRParams();
  fSaved.Assign(&p);
  TStringList run;
  for (const std::string& line : p) {
    const std::string t = upz::UpperCase(upz::Trim(line));
    if (t == "WAIT" || t == "NOWAIT" || upz::StartsText(t, "LOCK_TIMEOUT")) continue;
    run.Add(line);
  }
  if (exec.fLockTimeout > 0) {
    run.Add("wait");
    run.Add("lock_timeout=" + std::to_string(exec.fLockTimeout));
  } else {
    run.Add("nowait");
  }
  p.Assign(&run);
}

TSQLExec::TRunLockWait::~TRunLockWait() {
  // The connection may have gone meanwhile (free notification).
  if (fAdapter && fExec.fConnection == fAdapter) fAdapter->Transaction().TRParams().Assign(&fSaved);
}

// ---------------------------------------------------------------------------
// TSQLExec: connection and helpers

std::string TSQLExec::QuoteIdent(const std::string& Ident) const {
  const TIBSQLExecOptions& o = IBServerOptions();
  return ::QuoteIdent(Ident, fDatabaseType, o.SQLServerVersion(), o.SQLDialect());
}

void TSQLExec::SetDBCConnection(TDBCCustomConnection* Value) {
  if (Value == fConnection) return;
  if (fConnection) fConnection->RemoveFreeNotification(this);
  fConnection = Value;
  if (fConnection) fConnection->FreeNotification(this);
}

void TSQLExec::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomSQLExec::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == fConnection) {
    fConnection = nullptr;
    fQuery.reset();  // its statement belongs to the connection's database
  }
}

void TSQLExec::CopyOptionsToConnection() {
  fConnection->SetConnectionOptions(ConnectionOptions());
  fConnection->SetIBServerOptions(IBServerOptions());
  fConnection->MSSQLServerOptions().Assign(&MSSQLServerOptions());
  fConnection->MySQLServerOptions().Assign(&MySQLServerOptions());
}

bool TSQLExec::ConnectConnection(bool copyOptions) {
  if (!fConnection) return false;
  // The adapters report a failed connect through their own error event; while
  // the executor connects it takes those reports, so that they are counted and
  // reach the executor's handler instead of a message box.
  std::vector<std::string> reports;
  TErrorMessageEvent saved =
      std::exchange(fConnection->OnErrorMessage,
                    [&reports](TObject*, const std::string& text) { reports.push_back(text); });
  std::string failure;
  try {
    if (copyOptions) CopyOptionsToConnection();
    fConnection->SetConnected(true);
  } catch (const std::exception& e) {
    failure = ExecErrorText(e);
  }
  if (fConnection) fConnection->OnErrorMessage = std::move(saved);
  for (const std::string& r : reports) DoErrorMessage(r);
  if (!failure.empty()) DoErrorMessage(failure);
  if (fConnection && fConnection->Connected()) return true;
  if (reports.empty() && failure.empty())
    DoErrorMessage("Cannot connect to \"" +
                   (fConnection ? fConnection->ConnectionOptions().DatabaseName() : "") + "\".");
  return false;
}

bool TSQLExec::DisconnectConnection() {
  if (!fConnection || !fConnection->Connected()) return true;
  try {
    fConnection->SetConnected(false);
    return true;
  } catch (const std::exception& e) {
    DoErrorMessage(ExecErrorText(e));
    return false;
  }
}

void TSQLExec::RollbackQuietly() {
  if (!fConnection) return;
  try {
    if (fConnection->InTransaction()) fConnection->Rollback();
  } catch (const std::exception& e) {
    DoErrorMessage("Rollback failed: " + ExecErrorText(e));
  }
}

void TSQLExec::ClearQuery() {
  if (!fQuery) return;
  try {
    fQuery->Close();
  } catch (const std::exception&) {
    // A cursor that cannot be closed goes with the transaction's end.
  }
  if (TStringList* sql = fQuery->SQL()) sql->Clear();
}

void TSQLExec::LogConnected(bool withDialect) {
  DoLogNextLine("Connect: \"" + fConnection->ConnectionOptions().DatabaseName() + "\"");
  if (!withDialect || fDatabaseType != dbInterBase) return;
  const TIBEngineOptions& o = fConnection->IBServerOptions();
  std::string line = "Dialect: " + std::to_string(o.SQLDialect()) + ".";
  if (!o.DBCharSet().empty()) line += " DBCharSet: " + o.DBCharSet() + ".";
  DoLogNextLine(line);
}

void TSQLExec::CloseBlobFile() {
  fMemStream.reset();
  fBlobStream.reset();
}

bool TSQLExec::IsFatalError(const std::exception& e) {
  const auto* fb = dynamic_cast<const EFbError*>(&e);
  if (!fb) return false;
  // A write or read of the database file failed (a full disk, an I/O error),
  // a page is damaged, the connection is gone or being shut down, or the
  // engine stopped on an internal consistency check (after which it answers
  // every statement with "can't continue after bugcheck"). Opening or
  // creating another file (an external table's) is no such error.
  static constexpr ISC_STATUS kFatal[] = {isc_io_write_err,
                                          isc_io_read_err,
                                          isc_io_32bit_exceeded_err,
                                          isc_db_corrupt,
                                          isc_badpage,
                                          isc_bad_checksum,
                                          isc_page_type_err,
                                          isc_network_error,
                                          isc_net_read_err,
                                          isc_net_write_err,
                                          isc_lost_db_connection,
                                          isc_conn_lost,
                                          isc_att_shutdown,
                                          isc_shutdown,
                                          isc_shutinprog,
                                          isc_unavailable,
                                          isc_bug_check};
  for (ISC_STATUS code : kFatal)
    if (fb->HasGdsCode(code)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// TSQLExec: the run

bool TSQLExec::RunStatements(int count, bool result) {
  for (int i = 0; i < count && i < StatementsCount(); ++i) {
    if (!fFatalError.empty()) {
      DoLogNextLine("< Run stopped: the database or its connection can no longer be trusted >");
      break;
    }
    if (!result && fBreakOnError) {
      DoLogNextLine("< Break on Error! >");
      break;
    }
    DoBeforeStatementExecute(i);
    if (i >= StatementsCount()) break;  // the handler shortened the list
    TStatement* st = GetStatement(i);
    if (!st->Disabled) {
      result = ExecStatement(st) && result;
    } else if (ShowFullLog()) {
      DoLogNextLine("< Skipping statement >:");
      TStringList shown;
      shown.SetText(WithoutPasswords(st->Text.Text()));
      for (const std::string& line : shown) DoLogNextLine("// " + line);
    } else {
      DoLogNextLine("< Skipping statement >: " + st->Caption());
    }
    DoProgressUpdate(i, count - 1);
    DoAfterStatementExecute(i);
    ProcessPendingMessages();
  }
  return result;
}

bool TSQLExec::ExecuteScript() {
  fErrors = 0;
  fFatalError.clear();
  fStatement = nullptr;
  fReconnectPending = false;
  fConnectSettingsChanged = false;
  bool result = true;
  const int count = StatementsCount();
  if (count == 0) {
    DoLogNextLine("Update script is empty.");
    return true;
  }
  if (!fConnection) {
    DoErrorMessage(ClassName() + "(" + Name() + "): Connection property not assigned.");
    return false;
  }

  const bool wasConnected = fConnection->Connected();
  TRunLockWait lockWait(*this);
  // A transaction the connection started before the run (at its connect) has
  // the old lock settings: end it, so that the first statement runs with the
  // run's own. The run would commit it with the first statement anyway.
  if (wasConnected && fConnection->InTransaction()) {
    try {
      fConnection->Commit();
    } catch (const std::exception& e) {
      DoErrorMessage(ExecErrorText(e));
      RollbackQuietly();
      result = false;
    }
  }
  // A name or text that the database's own character set cannot write (a
  // table "ĄČĘ" in a WIN1252 database) is sent in UTF8: the run's connects
  // attach in UTF8. Otherwise they attach in that set, as they always have.
  const bool utf8 = fDatabaseType == dbInterBase &&
                    NeedsUtf8(StatSeq, fConnection->IBServerOptions().DBCharSet());
  if (utf8 != fConnection->AttachInUtf8) {
    fConnection->AttachInUtf8 = utf8;
    if (utf8 && fConnection->Connected()) {
      DoLogNextLine("ReConnect in UTF8 (names beyond the database's character set)...");
      if (!DisconnectConnection() || !ConnectConnection(false)) result = false;
    }
  }
  try {
    fQuery = fConnection->CreateQuery(this);
    DoLogNextLine("Updating target database...");
    DoProgressUpdate(0, count - 1);
    result = RunStatements(count, result);
  } catch (...) {
    // Something that is no statement failure (an event handler that raised):
    // nothing half-done is kept, and the connection is left as it was found.
    CloseBlobFile();
    RollbackQuietly();
    if (!wasConnected) DisconnectConnection();
    fQuery.reset();
    throw;
  }

  CloseBlobFile();
  if (fConnection && !fFatalError.empty()) {
    // Nothing more is committed: rolled back and detached, whatever fails on
    // the way (already said once).
    try {
      if (fConnection->InTransaction()) fConnection->Rollback();
    } catch (const std::exception&) {
    }
    try {
      fConnection->SetConnected(false);
    } catch (const std::exception&) {
    }
    DoLogNextLine("< Script stopped: " + std::to_string(fErrors) + " errors... >");
    fQuery.reset();
    return false;
  }
  if (fConnection) {
    try {
      if (fConnection->Connected() && fConnection->InTransaction()) fConnection->Commit();
    } catch (const std::exception& e) {
      DoErrorMessage(ExecErrorText(e));
      RollbackQuietly();
    }
    if (!wasConnected) DisconnectConnection();
  }
  if (fErrors > 0) {
    DoLogNextLine("< Script executed: " + std::to_string(fErrors) + " errors... >");
    result = false;
  } else {
    DoLogNextLine("< Script executed succesfully! >");
  }
  fQuery.reset();
  return result;
}

bool TSQLExec::ExecStatement(TStatement* Statement) {
  fStatement = Statement;
  if (!Statement) return true;
  // The character set and dialect reach the server with the next connect: a
  // RECONNECT after them is made at once.
  if (Statement->Typ == stSetNames || Statement->Typ == stCharSet || Statement->Typ == stSqlDialect)
    fConnectSettingsChanged = true;
  if (fConnection && !fConnection->Connected() && SendsToDatabase(Statement->Typ))
    ConnectConnection(false);
  switch (Statement->Typ) {
    case stConnect:
      return ExecConnect();
    case stReconnect:
      return ExecReconnect();
    case stCreateDb:
      return ExecCreateDatabase();
    case stSetBlobFile:
      return ExecSetBlobFile();
    case stStatement:
    case stProcedure:
    case stTrigger:
    case stExecuteBlock:  // runs and commits as it stands, like a procedure
      return ExecDDL();
    case stDescription:
      return ExecDescription();
    case stInsert:
    case stUpdate:
    case stDelete:
      return ExecDML();
    default:
      // stSet (only another dialect sends it), COMMIT (the executor commits by
      // itself), comments, SET NAMES, character set, SQL dialect, selects and
      // packages of a loaded script: nothing to send.
      return true;
  }
}

void TSQLExec::ExecuteStatement(TStatement* st) {
  if (!st) return;
  if (!fConnection) {
    DoErrorMessage(ClassName() + "(" + Name() + "): Connection property not assigned.");
    return;
  }
  const bool wasConnected = fConnection->Connected();
  TRunLockWait lockWait(*this);
  if (!wasConnected) ConnectConnection(false);
  if (!fQuery && fConnection) fQuery = fConnection->CreateQuery(this);
  ExecStatement(st);
  if (fConnection && !wasConnected) DisconnectConnection();
  fQuery.reset();
}

// ---------------------------------------------------------------------------
// TSQLExec: the statements

bool TSQLExec::ExecDDL() {
  TStatement& st = *fStatement;
  if (!fConnection || !fConnection->Connected() || !fQuery) {
    DoErrorMessage("Disconnected from database...");
    return false;
  }
  if (ShowFullLog()) {
    DoLogNextLine("< Exec SQL >:");
    DoLogNextLine(WithoutPasswords(st.TrimmedText()));
  } else {
    DoLogNextLine("< Exec SQL >: " + st.Caption());
  }
  return ExecCommitted(fDatabaseType != dbMSSQL && fDatabaseType != dbSybaseASE, [&] {
    // A colon in a procedure or trigger body is a variable, not a parameter.
    fQuery->SetParamCheck(false);
    fQuery->SQL()->SetCrLfText(st.Text.Text());
    return true;
  });
}

bool TSQLExec::ExecCommitted(bool aStartTransaction, const std::function<bool()>& aPrepare) {
  bool result = true;
  try {
    if (aStartTransaction && !fConnection->InTransaction()) fConnection->StartTransaction();
    if (aPrepare()) {
      fQuery->ExecSQL();
      ClearQuery();
      if (fConnection->InTransaction()) fConnection->Commit();
    } else {
      ClearQuery();
      RollbackQuietly();
      result = false;
    }
  } catch (const std::exception& e) {
    const std::string text = ExecErrorText(e);
    ClearQuery();
    if (IsFatalError(e)) {
      // No roll-back report, no retry: the run ends with this one error.
      try {
        if (fConnection->InTransaction()) fConnection->Rollback();
      } catch (const std::exception&) {
      }
      fFatalError = text;
      DoErrorMessage(text);
      if (fQuery) fQuery->SetParamCheck(true);
      return false;
    }
    RollbackQuietly();
    // Firebird's "object ... is in use" after a deferred RECONNECT: the new
    // attachment now, and the statement once more on it.
    if (fReconnectPending && text.find(" is in use") != std::string::npos) {
      fReconnectPending = false;
      DoLogNextLine("ReConnect (an object is in use)...");
      if (DisconnectConnection() && ConnectConnection(true))
        return ExecCommitted(aStartTransaction, aPrepare);
    }
    DoErrorMessage(text);
    result = false;
  }
  ClearQuery();
  if (fQuery) fQuery->SetParamCheck(true);
  return result;
}

bool TSQLExec::ExecDML() {
  TStatement& st = *fStatement;
  if (!fConnection || !fConnection->Connected() || !fQuery) {
    DoErrorMessage("Disconnected from database...");
    return false;
  }
  // Committed at once like every other statement.
  return ExecCommitted(true, [&] {
    fQuery->SetParamCheck(true);
    fQuery->SQL()->SetCrLfText(st.Text.Text());
    TDBCParams* params = fQuery->Params();
    // A failed blob parameter is reported and counted by AssignParams.
    return !(params && params->Count() > 0) || AssignParams();
  });
}

bool TSQLExec::AssignParams() {
  TDBCParams* params = fQuery ? fQuery->Params() : nullptr;
  if (!params || params->Count() == 0) return true;
  bool result = true;
  for (int i = 0; i < params->Count(); ++i) {
    TDBCParam* p = (*params)[i];
    std::uint32_t offset = 0, length = 0;
    if (!fBlobStream || !ParseBlobParamName(p->Name(), offset, length)) {
      DoGetParamValue(p);
      continue;
    }
    try {
      std::string& buf = *fMemStream;
      buf.assign(length, '\0');
      fBlobStream->clear();
      fBlobStream->seekg(offset);
      if (length > 0) fBlobStream->read(buf.data(), length);
      if (!*fBlobStream ||
          (length > 0 && static_cast<std::uint32_t>(fBlobStream->gcount()) != length))
        throw EFileError("Cannot read " + std::to_string(length) + " bytes at offset " +
                         std::to_string(offset) + " of the blob file \"" + fBlobFileName +
                         "\" for the parameter " + p->Name());
      auto* fb = dynamic_cast<TDBCFbParam*>(p);
      if (!fb)
        throw Exception("The parameter " + p->Name() + " cannot take blob data (" +
                        fQuery->ClassName() + ")");
      fb->Param().SetAsBytes(buf);
    } catch (const std::exception& e) {
      DoErrorMessage(ExecErrorText(e));
      result = false;
      break;  // counted once
    }
  }
  return result;
}

void TSQLExec::DoGetParamValue(TDBCParam* Param) {
  Param->Clear();
  if (fOnGetParamValue) fOnGetParamValue(this, Param);
}

bool TSQLExec::ExecConnect() {
  if (!fConnection) {
    DoErrorMessage(ClassName() + "(" + Name() + "): Connection property not assigned.");
    return false;
  }
  fReconnectPending = false;
  fConnectSettingsChanged = false;
  if (!DisconnectConnection()) return false;
  if (ConnectNamesDatabase()) ParseConnect(fStatement->Text.Text());
  if (!ConnectConnection(true)) return false;
  LogConnected(true);
  return true;
}

bool TSQLExec::ExecReconnect() {
  if (!fConnection) {
    DoErrorMessage(ClassName() + "(" + Name() + "): Connection property not assigned.");
    return false;
  }
  DoLogNextLine("ReConnect...");
  if (!fConnectSettingsChanged && DeferReconnect()) {
    fReconnectPending = true;
    return true;
  }
  fReconnectPending = false;
  fConnectSettingsChanged = false;
  if (!DisconnectConnection()) return false;
  return ConnectConnection(true);
}

bool TSQLExec::ExecCreateDatabase() {
  if (!fConnection) {
    DoErrorMessage(ClassName() + "(" + Name() + "): Connection property not assigned.");
    return false;
  }
  if (!DisconnectConnection()) return false;
  try {
    fConnection->SetConnectionOptions(ConnectionOptions());
    fConnection->SetIBServerOptions(IBServerOptions());
  } catch (const std::exception& e) {
    DoErrorMessage(ExecErrorText(e));
    return false;
  }
  // The connection reports why it could not create the database through its
  // own error event: taken here like a failed connect.
  std::vector<std::string> reports;
  TErrorMessageEvent saved =
      std::exchange(fConnection->OnErrorMessage,
                    [&reports](TObject*, const std::string& text) { reports.push_back(text); });
  bool created = false;
  std::string failure;
  try {
    created = fConnection->CreateDatabase();
  } catch (const std::exception& e) {
    failure = ExecErrorText(e);
  }
  if (fConnection) fConnection->OnErrorMessage = std::move(saved);
  if (!created || !failure.empty()) {
    // One failure, with the server's reason.
    std::string why;
    for (const std::string& r : reports) why += (why.empty() ? "" : "\n") + r;
    if (!failure.empty()) why += (why.empty() ? "" : "\n") + failure;
    DoErrorMessage("Cannot create the database \"" + ConnectionOptions().DatabaseName() + "\"" +
                   (why.empty() ? std::string(".") : ":\n" + why));
    return false;
  }
  for (const std::string& r : reports) DoErrorMessage(r);
  // The adapter leaves the new database attached but without its transaction
  // and its facts: attach it again the ordinary way.
  if (!DisconnectConnection()) return false;
  return ConnectConnection(false);
}

bool TSQLExec::ExecSetBlobFile() {
  CloseBlobFile();
  fBlobFileName = fStatement->ObjName;
  std::filesystem::path name(fBlobFileName);
  if (!name.has_parent_path()) {
    if (fScriptFileName.empty()) {
      DoErrorMessage("ScriptFileName not specified (for BlobFile).");
      return false;
    }
    fBlobFileName = (std::filesystem::path(fScriptFileName).parent_path() / name).string();
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fBlobFileName, ec)) {
    DoErrorMessage("BlobFile not found: " + fBlobFileName);
    return false;
  }
  auto f = std::make_unique<std::ifstream>(fBlobFileName, std::ios::binary);
  if (!*f) {
    DoErrorMessage("Cannot open the blob file \"" + fBlobFileName + "\"");
    return false;
  }
  fBlobStream = std::move(f);
  fMemStream = std::make_unique<std::string>();
  return true;
}

bool TSQLExec::ExecDescription() {
  if (ShowFullLog()) {
    DoLogNextLine("< Update Description >:");
    DoLogNextLine(WithoutPasswords(fStatement->TrimmedText()));
  } else {
    DoLogNextLine("<Update Description>");
  }
  return UpdateDescription();
}

bool TSQLExec::UpdateDescription() {
  return ExecDDL();
}
