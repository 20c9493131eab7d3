/*
 * Holds the statements of a script and turns them back into script text. TStatement keeps one
 * statement's lines, kind, object and terminator, and gives a caption with passwords removed.
 * TCustomSQLExec fills its statement list from a load handler, a file, a stream or raw bytes, and
 * records load problems. Each added statement passes through the creation handler and then the add
 * handler, which may refuse it. TSQLExec adds connect, reconnect and commit statements and resets
 * its dialect options. GetScript writes the list out, and for InterBase it wraps procedure and
 * trigger bodies in SET TERM blocks.
 */
#include "engine/script/dbcSQL_Exec.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>

#include "engine/model/dbcClasses.h"
#include "engine/script/dbcScriptBytes.h"
#include "platform/SqlScanner.h"
#include "platform/StrUtils.h"

namespace {

// The suffix Caption puts after the object name: for example "EMP" with odbDrop gives "EMP: drop".
// Any operation not listed here gives an empty suffix.
const char* OperationText(TDbOperation op) {
  switch (op) {
    case odbCreate:
      return ": create";
    case odbAlter:
      return ": alter";
    case odbDrop:
      return ": drop";
    case odbEmpty:
      return ": empty body";
    case odbRestore:
      return ": restore body";
    case odbEmptyCreate:
      return ": create empty";
    case odbEmptyDrop:
      return ": empty before drop";
    case odbDescription:
      return ": description";
    case odbInsert:
      return ": insert";
    case odbUpdate:
      return ": update";
    case odbDelete:
      return ": delete";
    default:
      return "";
  }
}

// Appends text to sList cut at every CR LF pair; the piece after the last pair
// is always appended, so a text ending in a line break adds an empty line.
void AppendLines(TStringList& sList, const std::string& text) {
  // For example, "SET TERM ^ ;\r\n" appends "SET TERM ^ ;" and then "", and text with no CR LF
  // appends one line.
  size_t start = 0;
  for (;;) {
    size_t p = text.find("\r\n", start);
    if (p == std::string::npos) {
      sList.Add(text.substr(start));
      return;
    }
    sList.Add(text.substr(start, p - start));
    start = p + 2;
  }
}

// Procedures and triggers are the kinds that GetScript wraps in a terminator switch.
bool IsBlockType(TStatType t) {
  return t == stProcedure || t == stTrigger;
}

}  // namespace

// ---------------------------------------------------------------------------
// TStatement

std::string TStatement::Caption() const {
  std::string r;
  if (ObjType == dboField)
    r = OwnName + " (" + ObjName + ")" + ": alter";
  else
    r = ObjName + OperationText(Operation);
  // The caption is empty only when the object name and the suffix are both empty, as with a
  // commit. The first line of text stands in then, with any password clause cut.
  if (r.empty() && Text.Count() > 0) r = WithoutPasswords(Text[0]);
  return r;
}

std::string ExecErrorText(const std::exception& e) {
  // An exception with empty what() text still yields a readable message.
  std::string s = e.what();
  return s.empty() ? "Unknown error" : s;
}

namespace {

// Past the PASSWORD [=] 'secret' clause whose word starts at i; i when none
// starts there.
size_t PasswordClauseEnd(std::string_view text, size_t i) {
  static constexpr std::string_view kWord = "PASSWORD";
  const size_t n = text.size();
  size_t j = i + kWord.size();
  // The word must match case-insensitively and stand alone: in "MYPASSWORD" or "PASSWORDS" it does
  // not start a clause.
  if (j > n || !upz::SameText(text.substr(i, kWord.size()), kWord) ||
      (i > 0 && upz::IsSqlWordPart(text[i - 1])) || (j < n && upz::IsSqlWordPart(text[j])))
    return i;
  while (j < n && upz::IsTrimByte(text[j])) ++j;
  if (j < n && text[j] == '=') ++j;
  while (j < n && upz::IsTrimByte(text[j])) ++j;
  // Only a quoted secret counts: "PASSWORD = 'pw'" is cut, but "PASSWORD x" is kept.
  if (j >= n || (text[j] != '\'' && text[j] != '"')) return i;
  upz::TSqlScanner sc(text);
  sc.SetPos(j);
  upz::TSqlToken secret;
  sc.Next(secret);  // a doubled quote inside stays in it
  // The position just past the closing quote of the secret, so the caller resumes there.
  return secret.End();
}

}  // namespace

// For example, "CONNECT 'db' USER 'u' PASSWORD 'p';" becomes "CONNECT 'db' USER 'u';".
std::string WithoutPasswords(const std::string& text, TPasswordsIn aIn) {
  std::string r;
  // The clause goes with the blanks before it.
  auto cut = [&r] {
    while (!r.empty() && (r.back() == ' ' || r.back() == '\t')) r.pop_back();
  };
  if (aIn == TPasswordsIn::Message) {
    // Every byte position is tried, so a clause is cut even inside quoted text or a comment.
    for (size_t i = 0; i < text.size();) {
      const size_t e = PasswordClauseEnd(text, i);
      if (e != i) {
        cut();
        i = e;
      } else {
        r += text[i++];
      }
    }
    return r;
  }
  // Quoted strings and names, and comments, are copied as they are.
  upz::TSqlScanner sc(text);
  upz::TSqlToken t;
  while (sc.Next(t)) {
    // Only a word token can start a clause; any other token keeps e equal to its position and is
    // copied.
    const size_t e = t.Kind == upz::TSqlTokenKind::Word ? PasswordClauseEnd(text, t.Pos) : t.Pos;
    if (e != t.Pos) {
      cut();
      // The scanner skips over the secret, so its token is never copied.
      sc.SetPos(e);
    } else {
      r += sc.Text(t);
    }
  }
  return r;
}

std::string TStatement::SQLText() const {
  return Text.Text();
}

std::string TStatement::TrimmedText() const {
  return upz::Trim(SQLText());
}

// ---------------------------------------------------------------------------
// TCustomSQLExec

TCustomSQLExec::TCustomSQLExec(TComponent* AOwner)
    : TComponent(AOwner), fMsgMngr(std::make_unique<TMsgManager>()) {}

TCustomSQLExec::~TCustomSQLExec() {
  // Not the virtual Clear: a descendant's part is already gone here.
  TCustomSQLExec::Clear();
}

void TCustomSQLExec::DoLogNextLine(const std::string& aText) {
  if (fOnLogNextLine) fOnLogNextLine(this, aText);
}

void TCustomSQLExec::DoProgressUpdate(std::int32_t aValue, std::int32_t aMaxValue) {
  if (fOnProgressUpdate) fOnProgressUpdate(this, aValue, aMaxValue);
}

void TCustomSQLExec::DoErrorMessage(const std::string& aText) {
  // Counted first, so a handler that throws still leaves the error counted.
  ++fErrors;
  // With no handler set, the message goes to the engine's message display.
  if (fOnErrorMessage)
    fOnErrorMessage(this, aText);
  else
    ShowEngineMessage(aText);
}

void TCustomSQLExec::DoStatementAdd(TStatement* st, bool& Accept) {
  if (fOnStatementAdd) fOnStatementAdd(st, Accept);
}

void TCustomSQLExec::DoBeforeStatementExecute(int index) {
  if (fOnBeforeStatementExecute) fOnBeforeStatementExecute(this, index);
}

void TCustomSQLExec::DoAfterStatementExecute(int index) {
  if (fOnAfterStatementExecute) fOnAfterStatementExecute(this, index);
}

std::unique_ptr<TStatement> TCustomSQLExec::CreateStatement() {
  std::unique_ptr<TStatement> st;
  // A creation handler may supply its own statement object; the default kind is built only when it
  // leaves st empty.
  if (fOnStatementCreate) fOnStatementCreate(this, st);
  if (!st) st = std::make_unique<TStatement>(this);
  // Whoever made it, the statement belongs to this executor's list.
  st->SetSQLExec(this);
  return st;
}

void TCustomSQLExec::LoadFromFile(const std::string& aFileName) {
  fLoadProblems.clear();
  // With a load handler, the handler fills the list and the file is not opened here.
  if (fOnLoadScript) {
    fScriptFileName = aFileName;
    TStringList script;
    bool loaded = false;
    fOnLoadScript(this, aFileName, script, loaded);
    LoadScript(script);
    return;
  }
  // The name is set only once the file opens, so a failed load leaves no stale name behind.
  fScriptFileName.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(aFileName, ec)) {
    fLoadProblems.push_back({0, "", "File not found: " + aFileName});
    DoErrorMessage("File not found: " + aFileName);
    return;
  }
  std::ifstream f(aFileName, std::ios::binary);
  if (!f)
    throw EFileError("Cannot open script file \"" + aFileName + "\": " + std::strerror(errno));
  fScriptFileName = aFileName;
  LoadFromStream(&f);
}

void TCustomSQLExec::LoadFromStream(std::istream* aStream) {
  std::string bytes;
  // A null stream loads as empty bytes.
  if (aStream) {
    bytes.assign(std::istreambuf_iterator<char>(*aStream), std::istreambuf_iterator<char>());
    // Only bad() is an error, because reaching the end of the stream sets eof and fail as normal.
    if (aStream->bad()) throw EFileError("Cannot read the script stream");
  }
  LoadScriptBytes(bytes);
}

void TCustomSQLExec::LoadScriptBytes(const std::string& aBytes) {
  std::string text;
  TScriptBytesError error;
  if (!DecodeScriptBytes(aBytes, text, &error)) {
    // Nothing of a text that cannot be read is kept: not one statement runs.
    Clear();
    fLoadProblems.clear();
    TScriptProblem p;
    p.Line = error.Line;
    p.Reason = error.Line > 0 ? "column " + std::to_string(error.Column) + ": " + error.Reason
                              : error.Reason;
    fLoadProblems.push_back(p);
    const std::string where = fScriptFileName.empty() ? std::string("The script") : fScriptFileName;
    DoErrorMessage(where + (p.Line > 0 ? ", line " + std::to_string(p.Line) : std::string()) +
                   ": " + p.Reason);
    return;
  }
  // Line breaks are kept as the file has them: inside a literal they are
  // part of its value.
  TStringList script;
  script.SetCrLfText(text);
  LoadScript(script);
}

TStatement* TCustomSQLExec::Add(const std::string& aText, TStatType aTyp,
                                const std::string& aObjName, TDbObject aObjType,
                                TDbOperation aOperation, const std::string& aOwnName,
                                const std::string& aTerm) {
  // Empty text is refused and nullptr returned, except for comments, which may be empty.
  if (aText.empty() && aTyp != stComment) return nullptr;

  std::unique_ptr<TStatement> st = CreateStatement();
  // Split at CR LF only, so that line breaks inside literals, bodies and
  // descriptions reach the server as they are.
  st->Text.SetCrLfText(aText);
  // An empty comment still renders as one empty line: give it that line.
  if (st->Text.Count() == 0) st->Text.Add("");
  st->Typ = aTyp;
  st->ObjName = aObjName;
  st->OwnName = aOwnName;
  st->ObjType = aObjType;
  st->Operation = aOperation;
  st->Len = st->Text.Count();
  // An explicit terminator wins. Otherwise a non-comment gets the dialect default and a comment
  // gets none.
  if (!aTerm.empty())
    st->Term = aTerm;
  else if (aTyp != stComment)
    st->Term = DefaultStatementTerminator(fDatabaseType);
  else
    st->Term.clear();

  bool accept = true;
  DoStatementAdd(st.get(), accept);
  if (!accept) return nullptr;  // the refused statement is freed here

  StatSeq.push_back(std::move(st));
  TStatement* added = StatSeq.back().get();
  // The counter advances by the line count plus one: a 3-line statement moves Line by 4.
  Line += added->Len + 1;
  // The handler may have changed the kind: the accepted statement's counts.
  if (IsUpdateStatType(added->Typ)) fIsUpdate = true;
  return added;
}

TStatement* TCustomSQLExec::AddDescription(TDbObj* dbObj) {
  if (!dbObj) return nullptr;
  std::string owner;
  // An owner name is given only to fields and parameters of tables, views, procedures and
  // functions; every other object gets an empty owner.
  if (dbObj->ObjType() == dboField || dbObj->ObjType() == dboParam) {
    if (const TDbObj* own = dbObj->OwnerObj()) {
      const TDbObject ownKind = own->ObjType();
      if (ownKind == dboTable || ownKind == dboView || ownKind == dboProcedure ||
          ownKind == dboFunction)
        owner = dbObj->OwnerName();
    }
  }
  TStatement* st = Add(dbObj->DescriptionDef(), stDescription, dbObj->ObjName(), dbObj->ObjType(),
                       odbDescription, owner, "");
  // The description is set only when the statement was accepted.
  if (st) st->Description = dbObj->Description();
  return st;
}

void TCustomSQLExec::Clear() {
  // Every owned statement is freed, and the line counter and update flag start over.
  StatSeq.clear();
  Line = 0;
  fIsUpdate = false;
}

void TCustomSQLExec::Delete(int index) {
  GetStatement(index);  // range check
  StatSeq.erase(StatSeq.begin() + index);
}

// The base class only resets the error count and reports success.
bool TCustomSQLExec::ExecuteScript() {
  fErrors = 0;
  return true;
}

TStatement* TCustomSQLExec::GetStatement(int ix) const {
  // Valid indexes run from 0 to the count minus 1.
  if (ix < 0 || ix >= StatementsCount())
    throw Exception("Statement index out of bounds (" + std::to_string(ix) + "), the list has " +
                    std::to_string(StatementsCount()) + " statements");
  return StatSeq[static_cast<size_t>(ix)].get();
}

// ---------------------------------------------------------------------------
// TSQLExec

TSQLExec::TSQLExec(TComponent* AOwner) : TCustomSQLExec(AOwner) {}

TSQLExec::~TSQLExec() = default;

void TSQLExec::DoErrorMessage(const std::string& aText) {
  // The error is kept on the statement being executed, if any, and then counted by the base.
  if (fStatement) fStatement->ErrMsg = aText;
  TCustomSQLExec::DoErrorMessage(aText);
}

TStatement* TSQLExec::AddComment(const std::string& Comment) {
  return Add(Comment, stComment, "/*  */", dboUnknown, odbComment, "", "");
}

void TSQLExec::AddReConnect() {
  // Only InterBase scripts get a reconnect. With the RECONNECT option a plain RECONNECT is added;
  // otherwise a CONNECT built from the connection options is added, or nothing when that text is
  // empty.
  if (fDatabaseType != dbInterBase) return;
  if (fIBServerOptions->IBCompareOptions().UseRECONNECT()) {
    Add("RECONNECT", stReconnect, "", dboUnknown, odbUnknown, "", "");
    return;
  }
  std::string connect = fIBServerOptions->ConnectDatabaseDef(*fConnectionOptions);
  if (!connect.empty()) Add(connect, stConnect, "", dboUnknown, odbUnknown, "", "");
}

void TSQLExec::Clear() {
  fConnectionOptions->Clear();
  fIBServerOptions->Clear();
  // The other dialects' option objects hold nothing that a reset would change.
  fStatement = nullptr;  // it is about to be freed with the list
  TCustomSQLExec::Clear();
}

void TSQLExec::Delete(int index) {
  // Forget the statement being executed before it is freed.
  if (fStatement && fStatement == GetStatement(index)) fStatement = nullptr;
  TCustomSQLExec::Delete(index);
}

void TSQLExec::Add_Commit() {
  // The text carries its own semicolon: GetScript writes commits without appending a terminator.
  Add("COMMIT WORK;", st_Commit, "COMMIT WORK", dboUnknown, odbCommit, "", "");
}

void TSQLExec::GetScript(TStringList& sList, bool LineReNumber) {
  const bool ib = fDatabaseType == dbInterBase;
  const std::string DT = DefaultStatementTerminator(fDatabaseType);
  const bool generateCommit = ib && fIBServerOptions->IBCompareOptions().GenerateCOMMIT();

  // Line records where this script starts in sList. With LineReNumber, each statement's Line
  // becomes its first output line, including disabled ones.
  Line = sList.Count();
  bool inBlock = false;  // inside a SET TERM ^ block
  for (const auto& owned : StatSeq) {
    TStatement& st = *owned;
    if (LineReNumber) st.Line = sList.Count();
    if (st.Disabled) continue;

    // The first procedure or trigger opens a block, and for InterBase that block switches the
    // terminator to "^". Renumbering then points past the SET TERM line.
    if (IsBlockType(st.Typ) && !inBlock) {
      if (ib) {
        AppendLines(sList, "SET TERM ^ ;\r\n");
        if (LineReNumber) st.Line = sList.Count();
      }
      inBlock = true;
    } else if (!IsBlockType(st.Typ) && st.Typ != stComment && inBlock) {
      if (ib) {
        AppendLines(sList, "SET TERM ; ^\r\n");
        if (LineReNumber) st.Line = sList.Count();
      }
      inBlock = false;
    }

    // A statement that ends in a "--" comment takes its terminator on the next line.
    const std::string trimmed =
        st.Typ == stComment ? st.TrimmedText() : WithLineCommentClosed(st.TrimmedText());
    if (IsBlockType(st.Typ) ||
        (st.Typ == stStatement && st.ObjType == dboPackage && st.Operation == odbCreate)) {
      // Bodies keep their untrimmed text. InterBase ends them with "^", Oracle with "/" on its own
      // line, and other dialects with the default terminator.
      if (ib)
        AppendLines(sList, st.SQLText() + "^\r\n");
      else if (fDatabaseType == dbOracle)
        AppendLines(sList, st.SQLText() + "/\r\n");
      else
        AppendLines(sList, trimmed + DT);
    } else if (st.Typ == stDescription) {
      AppendLines(sList, trimmed + ";\r\n");
    } else if (st.ObjType == dboView) {
      // A one-line InterBase view takes the terminator on the same line. Otherwise the terminator
      // goes on a line of its own, so it cannot fall inside a trailing comment.
      if (ib && trimmed.find("\r\n") == std::string::npos) {
        AppendLines(sList, trimmed + DT);
      } else {
        AppendLines(sList, trimmed);
        AppendLines(sList, DT);
      }
    } else {
      switch (st.Typ) {
        case stConnect:
        case stCreateDb:
        case stSet:
        case stStatement:
        case stSetNames:
        case stCharSet:
        case stSqlDialect:
          AppendLines(sList, trimmed + st.Term);
          break;
        case stReconnect:
        case stSetBlobFile:
        case stInsert:
        case stUpdate:
        case stDelete:
          AppendLines(sList, trimmed + DT);
          break;
        default:  // st_Commit, stComment, stSelect, stExecuteBlock, stPackage
          AppendLines(sList, trimmed);
          break;
      }
    }

    // With the GenerateCOMMIT option, a COMMIT follows each statement, body and description.
    // Inside a block it uses the "^" terminator.
    if (generateCommit && (st.Typ == stStatement || st.Typ == stProcedure || st.Typ == stTrigger ||
                           st.Typ == stDescription))
      AppendLines(sList, inBlock ? "COMMIT WORK ^" : "COMMIT WORK;");
  }
  // A block still open at the end is closed, so the script always ends with ";" restored.
  if (inBlock && ib) AppendLines(sList, "SET TERM ; ^\r\n");
}
