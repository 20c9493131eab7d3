// Execution of the statement list by the Firebird executor: the CONNECT text,
// connecting and disconnecting, one statement outside a run, SET NAMES, and
// descriptions by the target's server.
#include <exception>
#include <utility>

#include "engine/model/dbcClasses.h"
#include "engine/script/dbcIBSQLExec.h"
#include "platform/StrUtils.h"

// ---------------------------------------------------------------------------
// Execution

namespace {

// Reads the single-quoted string that starts at s[pos] (pos at the opening
// quote, or at the first character inside when opened is true); a doubled
// quote inside stands for one. pos ends after the closing quote (or at the end
// of an unclosed string).
std::string ReadQuoted(const std::string& s, size_t& pos, bool opened) {
  if (!opened) ++pos;
  std::string r;
  while (pos < s.size()) {
    const char c = s[pos++];
    if (c != '\'') {
      r += c;
    } else if (pos < s.size() && s[pos] == '\'') {
      r += '\'';
      ++pos;
    } else {
      break;
    }
  }
  return r;
}

// "'name'" for COMMENT ON: quoted in SQL dialect 3 (any name, keywords and
// mixed case included), bare in dialect 1, which has no quoted names (but
// quoted all the same when it is no plain word, so that it is never read as SQL).
std::string CommentName(const std::string& name, int dialect) {
  if (dialect < 3) return QuoteIdent(name, dbInterBase, st_Firebird_30, dialect);
  std::string r = "\"";
  for (char c : name) {
    r += c;
    if (c == '"') r += '"';
  }
  return r + "\"";
}

// The system-table update that stores a description, and its name parameters.
struct TSysTableUpdate {
  const char* lines;  // the SQL lines, joined by CR LF
  const char* objParam;
  const char* ownParam;
};

bool SysTableUpdate(TDbObject kind, TSysTableUpdate& u) {
  switch (kind) {
    case dboTable:
    case dboView:
      u = {
          "update rdb$relations\r\nset rdb$description = :DESCRIPTION\r\n"
          "where Rdb$relation_name = :TBLNAME",
          "TBLNAME", nullptr};
      return true;
    case dboProcedure:
      u = {
          "update rdb$procedures\r\nset rdb$description = :DESCRIPTION\r\n"
          "where Rdb$procedure_name = :OBJNAME",
          "OBJNAME", nullptr};
      return true;
    case dboTrigger:
      u = {
          "update rdb$triggers\r\nset rdb$description = :DESCRIPTION\r\n"
          "where Rdb$trigger_name = :OBJNAME",
          "OBJNAME", nullptr};
      return true;
    case dboFunction:
      u = {
          "update rdb$functions\r\nset rdb$description = :DESCRIPTION\r\n"
          "where Rdb$function_name = :OBJNAME",
          "OBJNAME", nullptr};
      return true;
    case dboException:
      u = {
          "update rdb$exceptions\r\nset rdb$description = :DESCRIPTION\r\n"
          "where Rdb$exception_name = :OBJNAME",
          "OBJNAME", nullptr};
      return true;
    case dboIndex:
      u = {
          "update rdb$indices\r\nset rdb$description = :DESCRIPTION\r\n"
          "where Rdb$index_name = :OBJNAME",
          "OBJNAME", nullptr};
      return true;
    case dboDomain:
      u = {
          "update rdb$fields\r\nset rdb$description = :DESCRIPTION\r\n"
          "where Rdb$field_name = :OBJNAME",
          "OBJNAME", nullptr};
      return true;
    case dboGenerator:
      u = {
          "update Rdb$Generators\r\nset rdb$description = :DESCRIPTION\r\n"
          "where Rdb$Generator_name = :OBJNAME",
          "OBJNAME", nullptr};
      return true;
    case dboField:
      u = {
          "update rdb$relation_fields\r\nset rdb$description = :DESCRIPTION\r\n"
          "where Rdb$relation_name = :TBLNAME\r\nand Rdb$field_name = :FLDNAME",
          "FLDNAME", "TBLNAME"};
      return true;
    case dboParam:
      u = {
          "update rdb$procedure_parameters\r\nset rdb$description = :DESCRIPTION\r\n"
          "where Rdb$procedure_name = :OBJNAME\r\nand Rdb$parameter_name = :FLDNAME",
          "FLDNAME", "OBJNAME"};
      return true;
    case dboDatabase:
      u = {"update rdb$database\r\nset rdb$description = :DESCRIPTION", nullptr, nullptr};
      return true;
    case dboRole:
      u = {
          "update rdb$Roles\r\nset rdb$description = :DESCRIPTION\r\n"
          "where Rdb$Role_name = :OBJNAME",
          "OBJNAME", nullptr};
      return true;
    default:
      return false;
  }
}

}  // namespace

void TIBSQLExec::ParseConnect(const std::string& Str) {
  TConnectionOptions& co = ConnectionOptions();
  co.SetDatabaseName("");
  co.SetUserName("");
  co.SetPassword("");
  co.SetRoleName("");
  const std::string& s = Str;
  // The database: the string that follows CONNECT, or (blanks or a line break
  // between the keyword and the quote) the first quoted string.
  size_t pos = upz::UpperCase(s).find("CONNECT '");
  if (pos != std::string::npos) {
    pos += 9;
    co.SetDatabaseName(ReadQuoted(s, pos, true));
  } else if ((pos = s.find('\'')) != std::string::npos) {
    co.SetDatabaseName(ReadQuoted(s, pos, false));
  } else {
    pos = s.size();
  }
  // User, password and role: the next three quoted strings, in this order.
  std::string values[3];
  for (std::string& v : values) {
    pos = s.find('\'', pos);
    if (pos == std::string::npos) break;
    v = ReadQuoted(s, pos, false);
  }
  co.SetUserName(values[0]);
  co.SetPassword(values[1]);
  co.SetRoleName(values[2]);
}

void TIBSQLExec::ConnectToDatabase() {
  if (!fConnection) {
    DoErrorMessage(ClassName() + "(" + Name() + "): Connection property not assigned.");
    return;
  }
  if (!DisconnectConnection()) return;
  if (ConnectConnection(true)) LogConnected(false);
}

void TIBSQLExec::DisconnectFromDatabase() {
  if (!fConnection || !fConnection->Connected()) return;
  DoLogNextLine("Disconnect: \"" + fConnection->ConnectionOptions().DatabaseName() + "\"");
  DisconnectConnection();
}

bool TIBSQLExec::ExecuteScript() {
  return TSQLExec::ExecuteScript();
}

bool TIBSQLExec::ExecStatement(TStatement* Statement) {
  fStatement = Statement;
  // SET NAMES sets the character set of the next connect; the rest of its
  // handling (nothing is sent) is TSQLExec's.
  if (Statement && Statement->Typ == stSetNames) IBServerOptions().SetDBCharSet(Statement->ObjName);
  return TSQLExec::ExecStatement(Statement);
}

void TIBSQLExec::ExecuteStatement(TStatement* st) {
  if (!st) return;
  if (!fConnection) {
    DoErrorMessage(ClassName() + "(" + Name() + "): Connection property not assigned.");
    return;
  }
  fStatement = st;
  if (!SendsToDatabase(st->Typ)) {
    fQuery.reset();
    return;
  }
  if (!fConnection->Connected()) {
    DoErrorMessage("Disconnected from database...");
    return;
  }
  {
    TRunLockWait lockWait(*this);
    try {
      // The transaction the connection holds started with its own settings.
      if (fConnection->InTransaction()) fConnection->Commit();
      fConnection->StartTransaction();
      if (!fQuery) fQuery = fConnection->CreateQuery(this);
      ClearQuery();
      fQuery->SetParamCheck(false);
      fQuery->SQL()->SetCrLfText(st->Text.Text());
      if (ShowFullLog()) {
        DoLogNextLine("< Exec SQL >:");
        DoLogNextLine(WithoutPasswords(st->TrimmedText()));
      } else {
        DoLogNextLine(st->Caption());
      }
      fQuery->ExecSQL();
      fQuery->SetParamCheck(true);
      ClearQuery();
      fConnection->Commit();
      st->Disabled = true;
    } catch (const std::exception& e) {
      DoErrorMessage(ExecErrorText(e));  // stores it in st->ErrMsg too
      ClearQuery();
      if (fQuery) fQuery->SetParamCheck(true);
      RollbackQuietly();
    }
  }
  try {
    // The connection is left in a transaction, as it was found.
    if (fConnection && fConnection->Connected() && !fConnection->InTransaction())
      fConnection->StartTransaction();
  } catch (const std::exception& e) {
    DoErrorMessage(ExecErrorText(e));
  }
  fQuery.reset();
}

std::string TIBSQLExec::CommentOnSQL(const TStatement& st, int aSQLDialect) {
  auto name = [aSQLDialect](const std::string& n) { return CommentName(n, aSQLDialect); };
  std::string target;
  switch (st.ObjType) {
    case dboDatabase:
      target = "DATABASE";
      break;
    case dboDomain:
      target = "DOMAIN " + name(st.ObjName);
      break;
    case dboTable:
      target = "TABLE " + name(st.ObjName);
      break;
    case dboView:
      target = "VIEW " + name(st.ObjName);
      break;
    case dboProcedure:
      target = "PROCEDURE " + name(st.ObjName);
      break;
    case dboTrigger:
      target = "TRIGGER " + name(st.ObjName);
      break;
    case dboFunction:
      target = "EXTERNAL FUNCTION " + name(st.ObjName);
      break;
    case dboException:
      target = "EXCEPTION " + name(st.ObjName);
      break;
    case dboGenerator:
      target = "GENERATOR " + name(st.ObjName);
      break;
    case dboIndex:
      target = "INDEX " + name(st.ObjName);
      break;
    case dboRole:
      target = "ROLE " + name(st.ObjName);
      break;
    case dboField:
      target = "COLUMN " + name(st.OwnName) + "." + name(st.ObjName);
      break;
    case dboParam:
      target = "PARAMETER " + name(st.OwnName) + "." + name(st.ObjName);
      break;
    default:
      return {};
  }
  return "COMMENT ON " + target + " IS " + QuoteSqlLiteral(st.Description, dbInterBase);
}

bool TIBSQLExec::DeferReconnect() const {
  return fConnection &&
         FirebirdServerMajor(fConnection->IBServerOptions().IBDatabaseOptions()) >= 3;
}

bool TIBSQLExec::UpdateDescription() {
  TStatement& st = *fStatement;
  if (!fConnection || !fConnection->Connected() || !fQuery) {
    DoErrorMessage("Disconnected from database...");
    return false;
  }
  // A Firebird 3 (or later) server refuses updates of its system tables: the
  // description goes through COMMENT ON, which such a server takes.
  const bool commentOn =
      FirebirdServerMajor(fConnection->IBServerOptions().IBDatabaseOptions()) >= 3;
  return ExecCommitted(true, [&] {
    fQuery->SetParamCheck(!commentOn);
    if (IBServerOptions().IBCompareOptions().UpdateDescriptionMode() == udComment) {
      fQuery->SQL()->SetCrLfText(st.Text.Text());
    } else if (commentOn) {
      const std::string sql = CommentOnSQL(st, fConnection->IBServerOptions().SQLDialect());
      if (sql.empty())
        throw Exception("No COMMENT ON statement for the description of \"" + st.Caption() + "\"");
      fQuery->SQL()->SetText(sql);
    } else {
      TSysTableUpdate u;
      if (!SysTableUpdate(st.ObjType, u))
        throw Exception("No system table holds the description of \"" + st.Caption() + "\"");
      fQuery->SQL()->SetText(u.lines);
      fQuery->ParamByName("DESCRIPTION")->SetAsString(st.Description);
      if (u.objParam) fQuery->ParamByName(u.objParam)->SetAsString(st.ObjName);
      if (u.ownParam) fQuery->ParamByName(u.ownParam)->SetAsString(st.OwnName);
    }
    return true;
  });
}

bool TIBSQLExec::ExecCreateDatabase() {
  if (!fKeepDatabase) return TSQLExec::ExecCreateDatabase();
  DoErrorMessage(
      "CREATE DATABASE is refused: the script runs on the database it was given, and creates "
      "none.");
  return false;
}
