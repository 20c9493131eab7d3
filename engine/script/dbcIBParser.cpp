/*
 * Parses an InterBase or Firebird script statement by statement. ParseText calls ParseStatement
 * repeatedly, and ParseStatement dispatches on the first word to readers for CREATE, ALTER, DROP,
 * SET, DESCRIBE and other statements. Each reader builds or updates the data of a domain, index,
 * exception, generator, procedure, trigger, view, role or external function. It finishes with
 * EndStatement, which records the statement and steps past the terminator, and only then hands the
 * new object to AddObj. ReadSymbol extends the base scanner with charset introducers, hexadecimal
 * and q'...' literals for newer servers, and dialect-3 quoted identifiers, and SET TERM changes
 * the terminator. Link_Depend then classifies grants, drops indices that duplicate key constraints
 * and adds domain dependencies.
 */
#include "engine/script/dbcIBParser.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/model/dbcDBStructure.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Exc.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"

namespace {

// Looks up the spelling of a keyword symbol in the keyword table at its offset from
// syFirstResWord. The symbol must lie in the table's range.
std::string_view KwWord(TSymbol aKw) {
  return kIBKeywordTable[static_cast<size_t>(aKw - syFirstResWord)];
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Requires a hexadecimal digit; letters go through uppercase, so 'c' gives 'C' - 'A' + 10 = 12.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return upz::AsciiUpper(c) - 'A' + 10;
}

}  // namespace

// The server options start at dialect 1; a script or a FixedSQLDialect can change this later.
TIbParser::TIbParser(TCustomExtract* aExtractor)
    : TCustomSQLParser(aExtractor), fIBServerOptions(std::make_unique<TIBServerOptions>()) {
  fResWordList->Clear();
  AddResWords();  // the base constructor filled only its own words
  fIBServerOptions->SetSQLDialect(1);
  SetDatabaseType(dbInterBase);
}

TIbParser::~TIbParser() = default;

// Each keyword is registered with its table index as its token, which FindResWord checks against
// the server version.
void TIbParser::AddResWords() {
  TCustomSQLParser::AddResWords();
  for (int t = 0; t < kIBKeywordCount; ++t)
    fResWordList->AddResWord(std::string(kIBKeywordTable[static_cast<size_t>(t)]),
                             static_cast<TSymbol>(syFirstResWord + IBKeywordBaseToken(t)), t);
  fResWordList->AddResWord("_<charset>", syCharsetIntro);
}

// Lookup is by uppercased text. A word that is not listed, or that is not a keyword in the current
// server version, is returned as a plain identifier.
TSymbol TIbParser::FindResWord() {
  std::string w = upz::UpperCase(Ident);
  int i = fResWordList->IndexOf(w);
  if (i < 0) return syIdent;
  int token = fResWordList->Token(i);
  if (token < 0 || !IsIBKeywordToken(token, ServerVersion())) return syIdent;
  return fResWordList->Symbol(i);
}

// Also accepts an identifier spelled like the keyword, because FindResWord turns a keyword of
// another server version into syIdent.
bool TIbParser::IsKw(TSymbol aKw) const {
  return Sy == aKw || (Sy == syIdent && Ident == KwWord(aKw));
}

void TIbParser::ReadSymbol() {
  // ch is the character at ix - 1, so a symbol starts there.
  SyBegPos = ix - 1;
  if (CheckTerm()) return;
  // A charset introducer such as _UTF8 before a string; the name is kept uppercased in Ident.
  if (ch == '_' && IsIdentChar(PeekChar())) {
    ReadIdent();
    upz::UpperCaseInPlace(Ident);
    Sy = syCharsetIntro;
    return;
  }
  TIBSQLServerVersionType v = ServerVersion();
  // These literal forms are read only for Firebird 2.5 and 3 or later; older servers use the base
  // scanner.
  if (v == st_Firebird_25 || IsFirebird3Up(v)) {
    // Example: 0x1F gives StrVal "0x1F" and IntVal 31. A value too large for 32 bits makes
    // from_chars fail, and IntVal becomes 0. 0xFFFFFFFF converts to the int32 -1.
    if (ch == '0' && (PeekChar() == 'x' || PeekChar() == 'X') && IsHexDigit(PeekChar2())) {
      NextChar();
      NextChar();
      std::string digits;
      while (!AtEnd() && IsHexDigit(ch)) {
        digits += ch;
        NextChar();
      }
      StrVal = "0x" + digits;
      // Up to 8 digits an INTEGER, up to 16 a BIGINT (its value is not kept).
      std::uint32_t value = 0;
      auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
      IntVal = r.ec == std::errc() ? static_cast<std::int32_t>(value) : 0;
      Sy = syInteger;
      return;
    }
    // PeekChar2 must not be 0, so that a delimiter character follows the quote.
    if ((ch == 'q' || ch == 'Q') && PeekChar() == '\'' && PeekChar2() != 0) {
      ReadQuotedLiteral();
      return;
    }
    // X'...' gives a byte string: each pair of hex digits becomes one byte, so X'4142' yields the
    // bytes 0x41 and 0x42. A lone last digit is not converted.
    if ((ch == 'x' || ch == 'X') && PeekChar() == '\'') {
      NextChar();
      NextChar();
      std::string digits;
      while (!AtEnd() && ch != '\'') {
        digits += ch;
        NextChar();
      }
      if (AtEnd()) ErrMsg("Missing: closing quote ' of a string literal.");
      NextChar();
      StrVal.clear();
      for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        if (!IsHexDigit(digits[i]) || !IsHexDigit(digits[i + 1])) {
          ErrMsg("Invalid hexadecimal digit in X'...' literal.");
          break;
        }
        StrVal += static_cast<char>(HexValue(digits[i]) * 16 + HexValue(digits[i + 1]));
      }
      StrQuoteCh = '\'';
      Sy = syString;
      return;
    }
  }
  TCustomSQLParser::ReadSymbol();
  // In dialect 3, "..." is a delimited identifier and keeps its exact text; a "" with no text
  // stays a string.
  if (Sy == syString && StrQuoteCh == '"' && !StrVal.empty() &&
      fIBServerOptions->SQLDialect() == 3) {
    Sy = syIdent;
    Ident = StrVal;
  }
}

// Example: q'{a'b}' opens with '{', so the closing delimiter is '}'. The quote inside is kept, and
// StrVal becomes a'b.
void TIbParser::ReadQuotedLiteral() {
  // q'<open>text<close>': the text ends at the closing delimiter followed by
  // a quote; brackets close with their partner, any other character with itself.
  NextChar();  // q
  NextChar();  // '
  char open = ch;
  char close = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : open == '<' ? '>' : open;
  NextChar();
  StrVal.clear();
  while (!AtEnd() && !(ch == close && PeekChar() == '\'')) {
    StrVal += ch;
    NextChar();
  }
  // At the end of the input the text read so far is kept, and an error is reported.
  if (AtEnd()) {
    ErrMsg(std::string("Missing: closing ") + close + "' of a q'...' string literal.");
  } else {
    NextChar();  // the closing delimiter
    NextChar();  // '
  }
  StrQuoteCh = '\'';
  Sy = syString;
}

std::string TIbParser::QuoteIdent(const std::string& aIdent) const {
  return ::QuoteIdent(aIdent, dbInterBase, ServerVersion(), fIBServerOptions->SQLDialect());
}

// Adds the table and field only when both are set.
std::string TIbParser::GetScriptInfo() const {
  std::string s = TCustomSQLParser::GetScriptInfo();
  if (!TableName.empty() && !FieldName.empty())
    s += " Table:" + TableName + " Field:" + FieldName + " ";
  return s;
}

// Resets the per-script state before each script. A FixedSQLDialect overrides the start dialect,
// and the terminator starts as ";". The options gathered while parsing are copied to Objs at the
// end.
void TIbParser::ParseScript(const TStringList& aScript, TCustomObjs* aObjs) {
  AutoDDL = true;
  SQLDialectSet = CharSetSet = false;
  DeclaredSQLDialect = 0;
  fIBServerOptions->SetSQLDialect(
      static_cast<TIBSQLDialectType>(FixedSQLDialect > 0 ? FixedSQLDialect : 1));
  SetTermStr(";");
  TCustomSQLParser::ParseScript(aScript, aObjs);
  if (Objs) Objs->SetIBServerOptions(*fIBServerOptions);
}

// Accepts an identifier as written, a keyword uppercased, or a double-quoted string, which is how
// a quoted name reads in dialect 1. On anything else it reports an error, returns an empty name
// and does not advance.
std::string TIbParser::ReadName() {
  std::string name;
  if (Sy == syIdent) {
    name = Ident;
  } else if (Sy >= syFirstResWord && Sy != syCharsetIntro) {
    name = upz::UpperCase(Ident);
  } else if (Sy == syString && StrQuoteCh == '"') {
    name = StrVal;  // a quoted name read in dialect 1
  } else {
    Expect(syIdent);
    return {};
  }
  NextSymbol();
  return name;
}

// When the cursor is not on the terminator, it reports the error and skips to the terminator. A
// statement is recorded only when aHandOver is set; otherwise nullptr is returned. fStatementEnded
// tells ParseText not to skip again. The final NextSymbol steps past the terminator.
TStatement* TIbParser::EndStatement(bool aHandOver, TStatType aTyp, const std::string& aObjName,
                                    TDbObject aObjType, TDbOperation aOperation,
                                    const std::string& aOwnName) {
  if (Sy != syTerm) {
    Expect(syTerm);
    SkipTo({syTerm});
  }
  TStatement* st = nullptr;
  if (aHandOver) st = fStatement = DoAddStatement(aTyp, aObjName, aObjType, aOperation, aOwnName);
  fStatementEnded = true;
  NextSymbol();
  return st;
}

TStatement* TIbParser::SkipStatement(bool aHandOver, TStatType aTyp, const std::string& aObjName,
                                     TDbObject aObjType, TDbOperation aOperation) {
  SkipTo({syTerm});
  return EndStatement(aHandOver, aTyp, aObjName, aObjType, aOperation);
}

// StBegPos marks where each statement begins; GRANT uses it to copy the statement's text.
void TIbParser::ParseText() {
  NextSymbol();
  while (Sy != syEOF) {
    StBegPos = SyBegPos;
    std::int32_t before = SyBegPos;
    const size_t messages = fMsgMngr->Messages().size();
    fStatementEnded = false;
    ParseStatement();
    // New messages without a reached EndStatement mean the reader stopped somewhere inside the
    // statement.
    if (fMsgMngr->Messages().size() != messages && !fStatementEnded && Sy != syEOF) {
      // The rest of a statement that could not be read goes with it, so
      // that it is one error and not the start of the next statement.
      SkipTo({syTerm});
      if (Sy == syTerm) NextSymbol();
    }
    // If not even one symbol was consumed, one is skipped, so that the loop cannot stay in place.
    if (Sy != syEOF && SyBegPos == before) NextSymbol();  // always move on
  }
}

void TIbParser::ParseStatement() {
  if (Sy == syTerm) {  // an empty statement
    NextSymbol();
    return;
  }
  if (IsIdent("CONNECT")) {
    NextSymbol();
    if (IsKw(Kw("DATABASE"))) NextSymbol();
    ParseDatabaseDecl(stConnect);
  } else if (IsIdent("RECONNECT")) {
    NextSymbol();
    EndStatement(true, stReconnect, "", dboUnknown, odbUnknown);
  } else if (IsKw(Kw("CREATE"))) {
    NextSymbol();
    ParseCreate(false);
  } else if (IsKw(Kw("RECREATE"))) {
    NextSymbol();
    ParseCreate(true);
  } else if (IsKw(Kw("ALTER"))) {
    NextSymbol();
    ParseAlter();
  } else if (IsKw(Kw("DROP"))) {
    NextSymbol();
    ParseDrop();
  } else if (IsKw(Kw("SET"))) {
    NextSymbol();
    ParseSet();
  } else if (IsKw(Kw("COMMIT"))) {
    NextSymbol();
    if (IsKw(Kw("WORK"))) NextSymbol();
    // COMMIT is read but not recorded as a statement.
    EndStatement(false);
  } else if (IsKw(Kw("DECLARE"))) {
    NextSymbol();
    if (IsKw(Kw("EXTERNAL"))) {
      NextSymbol();
      ParseExternalFunction();
    } else {
      ErrMsg("Missing: EXTERNAL FUNCTION (" + GetSymbolName(Sy) + ")");
      SkipStatement(false);
    }
  } else if (IsKw(Kw("GRANT"))) {
    // Kept in the script so that running a loaded script grants what it
    // says; named by its text, as the comparer names the grants it writes.
    SkipTo({syTerm});
    // The statement's text from its start up to the terminator, trimmed, becomes the recorded
    // name.
    const std::string text = upz::Trim(CopySource(StBegPos, SyBegPos - StBegPos));
    EndStatement(true, stStatement, text, dboGrant, odbCreate);
  } else if (IsKw(Kw("REVOKE"))) {
    SkipStatement(true, stStatement, "", dboGrant, odbDrop);
  } else if (IsKw(Kw("DESCRIBE"))) {
    NextSymbol();
    ParseDescribe();
  } else if (IsIdent("COMMENT")) {
    // A description set by the script: run as it stands.
    SkipStatement(true, stStatement, "", dboUnknown, odbDescription);
  } else if (IsKw(Kw("INSERT"))) {
    // INSERT, UPDATE and DELETE record only their table name; the rest is skipped.
    NextSymbol();
    if (IsKw(Kw("INTO"))) NextSymbol();
    std::string t = ReadName();
    SkipStatement(true, stInsert, t, dboTable, odbInsert);
  } else if (IsKw(Kw("UPDATE"))) {
    NextSymbol();
    std::string t = ReadName();
    SkipStatement(true, stUpdate, t, dboTable, odbUpdate);
  } else if (IsKw(Kw("DELETE"))) {
    NextSymbol();
    if (IsKw(Kw("FROM"))) NextSymbol();
    std::string t = ReadName();
    SkipStatement(true, stDelete, t, dboTable, odbDelete);
  } else if (IsKw(Kw("SELECT")) || IsKw(Kw("WITH"))) {
    // A top-level SELECT or WITH is recorded without being parsed.
    SkipStatement(true, stSelect, "", dboUnknown, odbUnknown);
  } else if (IsKw(Kw("EXECUTE"))) {
    NextSymbol();
    if (IsIdent("BLOCK"))
      ParseExecuteBlock();
    else  // EXECUTE PROCEDURE, EXECUTE STATEMENT: run as they stand
      SkipStatement(true, stStatement, "", dboUnknown, odbUnknown);
  } else if (Sy == syIdent) {
    // An unknown statement is reported. ParseText then skips its remainder, because a message was
    // added.
    ErrMsg("Unknown statement: " + GetSymbolName(Sy) + ": " + Ident);
    NextSymbol();
  } else {
    ErrMsg("Missing/unknown: DDL-statement: " + GetSymbolName(Sy));
    NextSymbol();
  }
}

// Shared by CONNECT and CREATE DATABASE. After the file name, options may come in any order up to
// the terminator. An unknown word is reported and ends the loop; EndStatement then skips to the
// terminator.
void TIbParser::ParseDatabaseDecl(TStatType aTyp) {
  std::string name;
  if (Expect(syString)) {
    name = StrVal;
    ConnectionOptions().SetDatabaseName(name);
    DoLogNextLine("Database connect: " + name);
    NextSymbol();
  }
  for (;;) {
    if (Sy == syTerm || Sy == syEOF) break;
    if (IsKw(Kw("PAGE_SIZE"))) {
      NextSymbol();
      if (Sy == syEqual) NextSymbol();
      if (Expect(syInteger)) fIBServerOptions->IBDatabaseOptions().PageSize = IntVal;
      // Advances even when no integer stood there, so a bad value does not stop the option loop.
      NextSymbol();
    } else if (IsKw(Kw("DEFAULT"))) {
      NextSymbol();
      if (IsKw(Kw("CHAR"))) NextSymbol();
      if (IsKw(Kw("SET"))) NextSymbol();
      fIBServerOptions->SetDBCharSet(upz::UpperCase(ReadName()));
      CharSetSet = true;
    } else if (IsIdent("COLLATION")) {
      NextSymbol();
      ReadName();
    } else if (IsKw(Kw("USER")) || IsKw(Kw("PASSWORD")) || IsKw(Kw("ROLE"))) {
      // ROLE leaves what at 0, which selects the role branch below.
      TSymbol what = IsKw(Kw("USER")) ? Kw("USER") : IsKw(Kw("PASSWORD")) ? Kw("PASSWORD") : 0;
      NextSymbol();
      if (Expect(syString)) {
        if (what == Kw("USER"))
          ConnectionOptions().SetUserName(StrVal);
        else if (what == Kw("PASSWORD"))
          ConnectionOptions().SetPassword(StrVal);
        else
          ConnectionOptions().SetRoleName(StrVal);
      }
      NextSymbol();
    } else {
      ErrMsg("Unknown token in DB-declaration.");
      break;
    }
  }
  EndStatement(true, aTyp, name, dboUnknown, odbSet);
}

// SET TERM reads raw characters, because the new terminator need not form a symbol. Example: with
// ";" current, SET TERM ^ ; gives term "^" and stops at the blank. The next symbol must then be
// the old ";" and is read before the switch. With "^" current, SET TERM ;^ stops at '^', so term
// is ";".
void TIbParser::ParseSet() {
  if (IsIdent("TERM")) {
    // The new terminator is the raw text after TERM, up to a blank or the
    // current terminator; the current terminator must follow it.
    while (!AtEnd() && (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n')) NextChar();
    std::string term;
    while (!AtEnd() && ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n' &&
           (fTermStr.empty() || ch != fTermStr[0])) {
      term += ch;
      NextChar();
    }
    NextSymbol();
    if (Sy != syTerm) {
      Expect(syTerm);
      SkipTo({syTerm});
    }
    if (term.empty())
      ErrMsg("Missing: the new terminator after SET TERM.");
    else
      SetTermStr(term);
    NextSymbol();
    return;
  }
  // A FixedSQLDialect wins over the script's dialect, though the declared value is still noted in
  // DeclaredSQLDialect.
  if (IsIdent("SQL")) {
    NextSymbol();
    ExpectIdent("DIALECT");
    NextSymbol();
    if (Sy == syEqual) NextSymbol();
    std::string name;
    if (Expect(syInteger)) {
      if (IntVal == 1 || IntVal == 2 || IntVal == 3) {
        if (FixedSQLDialect == 0)
          fIBServerOptions->SetSQLDialect(static_cast<TIBSQLDialectType>(IntVal));
        SQLDialectSet = true;
        DeclaredSQLDialect = IntVal;
        name = std::to_string(IntVal);
      } else {
        ErrMsg("Invalid SQL dialect: " + StrVal + " (must be 1, 2 or 3).");
      }
      NextSymbol();
    }
    EndStatement(true, stSqlDialect, name, dboUnknown, odbSet);
  } else if (IsKw(Kw("NAMES"))) {
    NextSymbol();
    std::string cs = upz::UpperCase(ReadName());
    fIBServerOptions->SetDBCharSet(cs);
    CharSetSet = true;
    EndStatement(true, stSetNames, cs, dboUnknown, odbSet);
  } else if (IsIdent("AUTODDL")) {
    NextSymbol();
    if (Kw("ON") == Sy || IsKw(Kw("ON"))) {
      AutoDDL = true;
      NextSymbol();
    } else if (IsIdent("OFF")) {
      AutoDDL = false;
      NextSymbol();
    } else {
      ErrMsg("Missing: ON/OFF in \"SET AUTODDL...\"");
    }
    EndStatement(true, stSet, "", dboUnknown, odbSet);
  } else if (IsIdent("BLOBFILE")) {
    NextSymbol();
    std::string f;
    if (Expect(syString)) {
      f = StrVal;
      NextSymbol();
    }
    EndStatement(true, stSetBlobFile, f, dboUnknown, odbSet);
  } else if (IsKw(Kw("GENERATOR"))) {
    NextSymbol();
    std::string g = ReadName();
    DoLogNextLine("Generator: " + g);
    if (IsKw(Kw("TO"))) NextSymbol();
    bool negative = Sy == syMinus;
    if (negative) NextSymbol();
    if (Expect(syInteger) && Objs)
      if (TGnrData* gen = Objs->GetGenerator(g)) gen->Value = negative ? -IntVal : IntVal;
    SkipStatement(true, stStatement, g, dboGenerator, odbAlter);
  } else if (IsKw(Kw("STATISTICS"))) {
    NextSymbol();
    if (IsKw(Kw("INDEX"))) NextSymbol();
    std::string i = ReadName();
    EndStatement(true, stStatement, i, dboIndex, odbSet);
  } else {
    // Not one the executor takes (SET TRANSACTION, isql's SET commands):
    // marked by its unknown operation.
    SkipStatement(true, stSet, "", dboUnknown, odbUnknown);
  }
}

// RECREATE is refused for DATABASE, COLLATION, MAPPING and OR ALTER; those fall through to the
// unknown-statement errors. RECREATE FUNCTION and PACKAGE count as alters.
void TIbParser::ParseCreate(bool aRecreate) {
  if (IsKw(Kw("DATABASE")) && !aRecreate) {
    NextSymbol();
    ParseDatabaseDecl(stCreateDb);
  } else if (IsKw(Kw("TABLE"))) {
    ParseCreateTable(false);
  } else if (IsKw(Kw("GLOBAL"))) {
    TIBSQLServerVersionType v = ServerVersion();
    // GLOBAL TEMPORARY tables are accepted only for the server versions listed.
    bool allowed = v == st_InterBase_7x || IsFirebird3Up(v) || v == st_InterBase_75 ||
                   v == st_Firebird_20 || v == st_Firebird_21 || v == st_Firebird_25;
    if (!allowed) {
      ErrMsg("Unknown CREATE statement.");
      return;
    }
    NextSymbol();
    if (!IsKw(Kw("TEMPORARY"))) {
      ErrMsg("TEMPORARY expected, but " +
             upz::UpperCase(Sy == syIdent ? Ident : GetSymbolName(Sy)) + " found.");
      SkipStatement(false);
      return;
    }
    NextSymbol();
    ParseCreateTable(true);
  } else if (IsKw(Kw("UNIQUE")) || IsKw(Kw("ASC")) || IsKw(Kw("DESC")) || IsKw(Kw("INDEX"))) {
    ParseCreateIndex();
  } else if (IsKw(Kw("DOMAIN"))) {
    ParseCreateDomain();
  } else if (IsKw(Kw("EXCEPTION"))) {
    ParseException(aRecreate);
  } else if (IsKw(Kw("GENERATOR")) || IsIdent("SEQUENCE")) {
    ParseCreateGenerator();
  } else if (IsKw(Kw("ROLE"))) {
    NextSymbol();
    std::string name = ReadName();
    auto rol = std::make_unique<TRolData>(Objs);
    rol->SetObjName(name);
    // Recorded before AddObj takes ownership of the role.
    EndStatement(true, stStatement, name, dboRole, odbCreate);
    AddObj(std::move(rol));
  } else if (IsKw(Kw("PROCEDURE"))) {
    ParseProcedure(aRecreate);
  } else if (IsKw(Kw("TRIGGER"))) {
    ParseTrigger(aRecreate);
  } else if (IsKw(Kw("VIEW"))) {
    ParseView();
  } else if (IsKw(Kw("FUNCTION"))) {
    ParseFunction(aRecreate ? odbAlter : odbCreate);
  } else if (IsIdent("PACKAGE")) {
    ParsePackageDdl(aRecreate ? odbAlter : odbCreate);
  } else if (IsIdent("COLLATION") && !aRecreate) {
    NextSymbol();
    std::string name = ReadName();
    SkipStatement(true, stStatement, name, dboUnknown, odbCreate);
  } else if (IsIdent("MAPPING") && !aRecreate) {  // a database's own mapping, as a dump writes it
    NextSymbol();
    std::string name = ReadName();
    SkipStatement(true, stStatement, name, dboUnknown, odbCreate);
  } else if (IsKw(Kw("OR")) && !aRecreate) {
    NextSymbol();
    if (!IsKw(Kw("ALTER"))) {
      ErrMsg("Unknown CREATE-statement");
      return;
    }
    NextSymbol();
    if (IsKw(Kw("PROCEDURE")))
      ParseProcedure(true);
    else if (IsKw(Kw("FUNCTION")))
      ParseFunction(odbAlter);
    else if (IsKw(Kw("TRIGGER")))
      ParseTrigger(true);
    else if (IsKw(Kw("VIEW")))
      ParseView();
    else if (IsKw(Kw("EXCEPTION")))
      ParseException(true);
    else if (IsIdent("PACKAGE"))
      ParsePackageDdl(odbAlter);
    else if (IsKw(Kw("GENERATOR")) || IsIdent("SEQUENCE"))
      ParseCreateGenerator();
    else
      ErrMsg("Unknown CREATE-statement");
  } else if (Sy == syIdent) {
    ErrMsg("Unknown CREATE statement.");
  } else {
    ErrMsg("Unknown CREATE-statement");
  }
}

void TIbParser::ParseAlter() {
  if (IsKw(Kw("TABLE"))) {
    ParseAlterTable();
  } else if (IsKw(Kw("INDEX"))) {
    NextSymbol();
    std::string name = ReadName();
    bool active = true;
    // A word other than ACTIVE or INACTIVE is reported, and the index is set active.
    if (IsKw(Kw("ACTIVE"))) {
      NextSymbol();
    } else if (IsKw(Kw("INACTIVE"))) {
      active = false;
      NextSymbol();
    } else {
      ErrMsg("Must be: ACTIVE/INACTIVE (ALTER INDEX... declaration)");
    }
    // Only an index already known to Objs is changed.
    if (Objs)
      if (TIdxData* idx = Objs->GetIndex(name)) {
        idx->Active = active;
        DoLogNextLine("Alter index: " + idx->Def());
      }
    EndStatement(true, stStatement, name, dboIndex, odbAlter);
  } else if (IsKw(Kw("DOMAIN"))) {
    NextSymbol();
    std::string name = ReadName();
    SkipStatement(true, stStatement, name, dboDomain, odbAlter);
  } else if (IsKw(Kw("EXCEPTION"))) {
    ParseException(true);
  } else if (IsKw(Kw("PROCEDURE"))) {
    ParseProcedure(true);
  } else if (IsKw(Kw("FUNCTION"))) {
    ParseFunction(odbAlter);
  } else if (IsKw(Kw("TRIGGER"))) {
    ParseTrigger(true);
  } else if (IsIdent("SEQUENCE") || IsKw(Kw("GENERATOR"))) {
    NextSymbol();
    std::string name = ReadName();
    SkipStatement(true, stStatement, name, dboGenerator, odbAlter);
  } else if (IsIdent("PACKAGE")) {
    ParsePackageDdl(odbAlter);
  } else if (IsKw(Kw("DATABASE"))) {  // SET LINGER, DROP LINGER, ...
    SkipStatement(true, stStatement, "", dboDatabase, odbAlter);
  } else if (IsKw(Kw("CHAR")) || IsKw(Kw("CHARACTER"))) {  // CHARACTER SET cs SET DEFAULT COLLATION
    NextSymbol();
    if (IsKw(Kw("SET"))) NextSymbol();
    std::string name = ReadName();
    SkipStatement(true, stStatement, name, dboUnknown, odbAlter);
  } else if (Sy == syIdent) {
    ErrMsg("Unknown ALTER-statement.");
  } else {
    ErrMsg("Unknown ALTER statement.");
  }
}

// The kind word is consumed at the shared NextSymbol below. For DROP EXTERNAL FUNCTION, EXTERNAL
// has been passed already, so that step passes FUNCTION. For PACKAGE, the probe stays past PACKAGE
// only when BODY follows, so that step passes BODY; otherwise it is rewound and passes PACKAGE.
void TIbParser::ParseDrop() {
  TDbObject kind = dboUnknown;
  if (IsKw(Kw("DOMAIN")))
    kind = dboDomain;
  else if (IsKw(Kw("EXTERNAL"))) {
    NextSymbol();
    kind = dboFunction;
  } else if (IsKw(Kw("EXCEPTION")))
    kind = dboException;
  else if (IsKw(Kw("INDEX")))
    kind = dboIndex;
  else if (IsKw(Kw("PROCEDURE")))
    kind = dboProcedure;
  else if (IsKw(Kw("FUNCTION")))
    kind = dboFunction;
  else if (IsKw(Kw("ROLE")))
    kind = dboRole;
  else if (IsKw(Kw("TABLE")))
    kind = dboTable;
  else if (IsKw(Kw("TRIGGER")))
    kind = dboTrigger;
  else if (IsKw(Kw("VIEW")))
    kind = dboView;
  else if (IsKw(Kw("GENERATOR")) || IsIdent("SEQUENCE"))
    kind = dboGenerator;
  else if (IsIdent("PACKAGE")) {
    TSelectContext probe;
    SaveState(probe);
    NextSymbol();
    if (!IsIdent("BODY")) RestoreState(probe);  // DROP PACKAGE BODY name: still the package's
    kind = dboPackage;
  } else if (IsIdent("COLLATION")) {
    NextSymbol();
    std::string name = ReadName();
    SkipStatement(true, stStatement, name, dboUnknown, odbDrop);
    return;
  }
  std::string name;
  if (kind == dboUnknown) {
    // An unknown kind is reported, and the statement is still recorded and skipped with an empty
    // name.
    ErrMsg("Unknown DROP statement");
  } else {
    NextSymbol();
    name = ReadName();
  }
  SkipStatement(true, stStatement, name, kind, odbDrop);
}

// Reads DESCRIBE kind name 'text', or DESCRIBE FIELD f TABLE t, FIELD f VIEW v, or PARAMETER p
// PROCEDURE pr. The text goes to the object when Objs knows it, and onto the recorded statement
// only in that case.
void TIbParser::ParseDescribe() {
  struct TKind {
    TSymbol Kw;
    const char* Word;
    TDbObject Kind;
  };
  static const TKind kinds[] = {{Kw("DOMAIN"), nullptr, dboDomain},
                                {Kw("EXCEPTION"), nullptr, dboException},
                                {Kw("FUNCTION"), nullptr, dboFunction},
                                {Kw("GENERATOR"), nullptr, dboGenerator},
                                {0, "SEQUENCE", dboGenerator},
                                {Kw("INDEX"), nullptr, dboIndex},
                                {Kw("PROCEDURE"), nullptr, dboProcedure},
                                {Kw("ROLE"), nullptr, dboRole},
                                {Kw("TABLE"), nullptr, dboTable},
                                {Kw("TRIGGER"), nullptr, dboTrigger},
                                {Kw("VIEW"), nullptr, dboView}};
  TDbObject kind = dboUnknown;
  std::string name, owner;
  TDbObj* obj = nullptr;
  for (const TKind& k : kinds)
    if (k.Word ? IsIdent(k.Word) : IsKw(k.Kw)) kind = k.Kind;
  if (kind != dboUnknown) {
    NextSymbol();
    name = ReadName();
    if (Objs) {
      switch (kind) {
        case dboDomain:
          obj = Objs->GetDomain(name);
          break;
        case dboException:
          obj = Objs->GetException(name);
          break;
        case dboFunction:
          obj = Objs->GetFunction(name);
          break;
        case dboGenerator:
          obj = Objs->GetGenerator(name);
          break;
        case dboIndex:
          obj = Objs->GetIndex(name);
          break;
        case dboProcedure:
          obj = Objs->GetProcedure(name);
          break;
        case dboRole:
          obj = Objs->GetRole(name);
          break;
        case dboTable:
          obj = Objs->GetTable(name);
          break;
        case dboTrigger:
          obj = Objs->GetTrigger(name);
          break;
        case dboView:
          obj = Objs->GetView(name);
          break;
        default:
          break;
      }
    }
  } else if (IsIdent("FIELD") || IsKw(Kw("PARAMETER"))) {
    bool field = IsIdent("FIELD");
    kind = field ? dboField : dboParam;
    NextSymbol();
    name = ReadName();
    if (field && IsKw(Kw("TABLE"))) {
      NextSymbol();
      owner = ReadName();
      if (Objs) obj = Objs->GetTableField(owner, name);
    } else if (field && IsKw(Kw("VIEW"))) {
      NextSymbol();
      owner = ReadName();
      if (Objs) obj = Objs->GetViewField(owner, name);
    } else if (!field && IsKw(Kw("PROCEDURE"))) {
      NextSymbol();
      owner = ReadName();
      if (Objs) obj = Objs->GetProcParam(owner, name);
    } else {
      ErrMsg("Unknown DESCRIBE statement.");
      SkipStatement(false);
      return;
    }
  } else {
    ErrMsg("Unknown DESCRIBE statement.");
    SkipStatement(false);
    return;
  }
  std::string text;
  if (Expect(syString)) {
    text = StrVal;
    NextSymbol();
  }
  if (obj) obj->SetDescription(text);
  TStatement* st = EndStatement(true, stDescription, name, kind, odbDescription, owner);
  if (st && obj) st->Description = text;
}

// Reads [UNIQUE] [ASC | DESC] INDEX name ON table, then either a column list or COMPUTED [BY]
// (expression), and finally an optional WHERE condition.
void TIbParser::ParseCreateIndex() {
  auto idx = std::make_unique<TIdxData>(Objs);
  if (IsKw(Kw("UNIQUE"))) {
    idx->Unique = true;
    NextSymbol();
  }
  if (IsKw(Kw("ASC"))) {
    NextSymbol();
  } else if (IsKw(Kw("DESC"))) {
    idx->Desc = true;
    NextSymbol();
  }
  if (!IsKw(Kw("INDEX"))) {
    ErrMsg("Bad INDEX definition");
    SkipStatement(false);
    return;
  }
  NextSymbol();
  idx->SetObjName(ReadName());
  ExpectKwNext(Kw("ON"));
  idx->TblName = ReadName();
  if (IsKw(Kw("COMPUTED"))) {
    NextSymbol();
    ReadBody(idx.get(), -1);  // standing on BY, or on the "(" when BY is left out
  } else {
    ReadFieldList(idx->Flds);
  }
  // Taken from the field list; a computed index is read into its body instead.
  idx->SegmentCount = idx->Flds.Count();
  if (IsKw(Kw("WHERE"))) {  // a partial index (Firebird 5)
    NextSymbol();
    ReadIndexCondition(idx.get());
  }
  DoLogNextLine("Index: " + idx->Def());
  std::string name = idx->ObjName();
  EndStatement(true, stStatement, name, dboIndex, odbCreate);
  AddObj(std::move(idx));
}

// The partial-index condition is skipped up to the terminator and not kept.
void TIbParser::ReadIndexCondition(TIdxData* /*aIdx*/) {
  SkipTo({syTerm});
}

// Unlike IsKw, it compares case-insensitively and accepts any keyword symbol whose text matches,
// not only one kind of symbol.
bool TIbParser::IsWord(std::string_view aWord) const {
  return (Sy == syIdent || (Sy >= syFirstResWord && Sy != syCharsetIntro)) &&
         upz::SameText(Ident, aWord);
}

// Does nothing unless SQL stands. A missing SECURITY, DEFINER or INVOKER is reported, and reading
// goes on.
void TIbParser::SkipSqlSecurity() {
  if (!IsWord("SQL")) return;
  NextSymbol();
  if (IsWord("SECURITY"))
    NextSymbol();
  else
    ErrMsg("Must be: SQL SECURITY (" + GetSymbolName(Sy) + ")");
  if (IsWord("DEFINER") || IsWord("INVOKER"))
    NextSymbol();
  else
    ErrMsg("Must be: DEFINER / INVOKER (" + GetSymbolName(Sy) + ")");
}

void TIbParser::ParseCreateDomain() {
  NextSymbol();
  auto dmn = std::make_unique<TDmnData>(Objs);
  std::string name = ReadName();
  dmn->SetObjName(name);
  if (IsKw(Kw("AS"))) NextSymbol();
  // An exception from ReadDataType becomes an error message, so the statement still ends and the
  // domain is still added.
  try {
    ReadDataType(dmn->Data(), dmn.get(), true);
  } catch (const std::exception& e) {
    ErrMsg(e.what());
  }
  DoLogNextLine("Domain: " + name);
  EndStatement(true, stStatement, name, dboDomain, odbCreate);
  AddObj(std::move(dmn));
}

// For an alter, an exception Objs already knows gets its new message in place and no new object is
// made. The operation recorded is always a create.
void TIbParser::ParseException(bool aAlter) {
  NextSymbol();
  std::string name = ReadName();
  TExcData* exc = (aAlter && Objs) ? Objs->GetException(name) : nullptr;
  std::unique_ptr<TExcData> created;
  if (!exc) {
    created = std::make_unique<TExcData>(Objs);
    created->SetObjName(name);
    exc = created.get();
  }
  if (Expect(syString)) {
    exc->Msg = StrVal;
    NextSymbol();
  }
  DoLogNextLine("Exception: " + name);
  EndStatement(true, stStatement, name, dboException, odbCreate);
  if (created) AddObj(std::move(created));
}

void TIbParser::ParseCreateGenerator() {
  NextSymbol();
  auto gen = std::make_unique<TGnrData>(Objs);
  std::string name = ReadName();
  gen->SetObjName(name);
  // From Firebird 3 on, START WITH and INCREMENT BY are skipped. Before that, anything after the
  // name is reported by EndStatement.
  if (IsFirebird3Up(ServerVersion())) {
    while (Sy != syTerm && Sy != syEOF) NextSymbol();  // START WITH, INCREMENT BY
  }
  DoLogNextLine("Generator: " + name);
  EndStatement(true, stStatement, name, dboGenerator, odbCreate);
  AddObj(std::move(gen));
}

// Reads nothing unless it stands on "(". Each parameter may take the description of a parameter of
// the same name that Objs already lists for this procedure.
void TIbParser::ReadParams(TPrcData* aPrc, bool aReturns) {
  if (Sy != syLParen) return;
  NextSymbol();
  while (Sy != syEOF && Sy != syTerm && Sy != syRParen) {
    std::unique_ptr<TFldData> p = ReadFieldDecl(aPrc);
    if (!p) break;
    p->SetObjType(dboParam);
    if (aPrc->Objs() && aPrc->Objs() == Objs)
      if (TFldData* old = Objs->GetProcParam(aPrc->ObjName(), p->ObjName()))
        p->SetDescription(old->Description());
    if (aReturns)
      aPrc->AddReturn(std::move(p));
    else
      aPrc->AddParam(std::move(p));
    if (Sy != syComma) break;
    NextSymbol();
  }
  ExpectNext(syRParen);
}

// ALTER on a known procedure clears its body and parameters and reads them again into the same
// object. Otherwise a new object is read and added after EndStatement. The operation recorded
// follows aAlter, not whether the procedure was found.
void TIbParser::ParseProcedure(bool aAlter) {
  NextSymbol();
  std::string name = ReadName();
  TPrcData* prc = (aAlter && Objs) ? Objs->GetProcedure(name) : nullptr;
  std::unique_ptr<TPrcData> created;
  if (prc) {
    prc->SetBody("");
    prc->Params.Clear();
    prc->Returns.Clear();
  } else {
    created = std::make_unique<TPrcData>(Objs);
    created->SetObjName(name);
    prc = created.get();
  }
  DoLogNextLine("Procedure: " + name);
  ReadParams(prc, false);
  if (IsKw(Kw("RETURNS"))) {
    NextSymbol();
    ReadParams(prc, true);
  }
  SkipSqlSecurity();
  if (IsKw(Kw("EXTERNAL"))) {  // EXTERNAL NAME '...' ENGINE name: declared, no body here
    SkipTo({syTerm});
  } else {
    if (!IsKw(Kw("AS"))) Expect(Kw("AS"));
    ReadBody(prc, -1);
  }
  EndStatement(true, stProcedure, name, dboProcedure, aAlter ? odbAlter : odbCreate);
  if (created) AddObj(std::move(created));
}

void TIbParser::ParseTrigger(bool aAlter) {
  NextSymbol();
  std::string name = ReadName();
  TTrgData* trg = (aAlter && Objs) ? Objs->GetTrigger(name) : nullptr;
  // The statement counts as an alter only when the trigger already exists.
  TDbOperation op = trg ? odbAlter : odbCreate;
  std::unique_ptr<TTrgData> created;
  if (!trg) {
    created = std::make_unique<TTrgData>(Objs);
    created->SetObjName(name);
    // A new trigger is owned by DATABASE until FOR or ON names a table.
    created->SetOwnName("DATABASE");
    trg = created.get();
  }
  // The table or view after FOR, or after ON of BEFORE INSERT ON t.
  auto readOwner = [this, trg] {
    trg->SetOwnName(ReadName());
    if (Objs) trg->SetOwnObj(FindTableOrView(trg->OwnName()));
  };
  if (IsKw(Kw("FOR"))) {
    NextSymbol();
    readOwner();
  }
  bool tableEvents = false;  // BEFORE / AFTER INSERT ...: an ON names the table
  auto endsEvents = [this] {
    return Sy == syTerm || Sy == syEOF || IsKw(Kw("AS")) || IsKw(Kw("POSITION")) ||
           IsKw(Kw("ACTIVE")) || IsKw(Kw("INACTIVE")) || IsKw(Kw("EXTERNAL"));
  };
  // Active state, events, POSITION and SQL SECURITY may come in any order. The loop stops at AS,
  // EXTERNAL, the terminator or any other word.
  for (;;) {
    if (IsKw(Kw("ACTIVE"))) {
      trg->Active = true;
      NextSymbol();
    } else if (IsKw(Kw("INACTIVE"))) {
      trg->Active = false;
      NextSymbol();
    } else if (IsKw(Kw("ON")) && tableEvents) {  // BEFORE INSERT ON table
      NextSymbol();
      readOwner();
    } else if (IsKw(Kw("ON"))) {  // ON CONNECT, ON TRANSACTION COMMIT, ...
      NextSymbol();
      std::string ev;
      while ((Sy == syIdent || Sy >= syFirstResWord) && !endsEvents()) {
        ev += (ev.empty() ? "" : " ") + upz::UpperCase(Ident);
        NextSymbol();
      }
      // The type the catalogue gives it: 8192 and the event's number.
      static const char* const kDbEvents[] = {"CONNECT", "DISCONNECT", "TRANSACTION START",
                                              "TRANSACTION COMMIT", "TRANSACTION ROLLBACK"};
      const auto known = std::find(std::begin(kDbEvents), std::end(kDbEvents), ev);
      if (known == std::end(kDbEvents))
        ErrMsg("Unknown event for database trigger" + (ev.empty() ? "" : ": " + ev));
      else
        trg->Typ = TTrgData::kTypeDatabase + (known - std::begin(kDbEvents));
      trg->EventType = ev;
    } else if (IsKw(Kw("BEFORE")) || IsKw(Kw("AFTER"))) {
      const bool after = IsKw(Kw("AFTER"));
      NextSymbol();
      if (IsKw(Kw("INSERT")) || IsKw(Kw("UPDATE")) || IsKw(Kw("DELETE"))) {
        tableEvents = true;
        // RDB$TRIGGER_TYPE: the events (1 insert, 2 update, 3 delete) two
        // bits each from bit 1 on, less one, plus one after the statement.
        std::int64_t typ = 0;
        int shift = 1;
        while (IsKw(Kw("INSERT")) || IsKw(Kw("UPDATE")) || IsKw(Kw("DELETE")) || IsKw(Kw("OR"))) {
          const int ev = IsKw(Kw("INSERT"))   ? 1
                         : IsKw(Kw("UPDATE")) ? 2
                         : IsKw(Kw("DELETE")) ? 3
                                              : 0;
          // shift <= 5 limits the event list to three events; further events are read past and
          // ignored.
          if (ev && shift <= 5) {
            typ += std::int64_t{ev} << shift;
            shift += 2;
          }
          NextSymbol();
        }
        trg->Typ = typ - 1 + (after ? 1 : 0);
        // Only single-event types from 1 to 6 set BefAft and InsUpdDel; (Typ - 1) / 2 picks the
        // event, so Typ 4 gives update.
        if (trg->Typ >= 1 && trg->Typ <= 6) {
          trg->BefAft = after ? baAfter : baBefore;
          static const TInsUpdDelType kEvents[] = {iudInsert, iudUpdate, iudDelete};
          trg->InsUpdDel = TInsUpdDelSet{kEvents[(trg->Typ - 1) / 2]};
        }
      } else if (IsKw(Kw("CREATE")) || IsKw(Kw("ALTER")) || IsKw(Kw("DROP")) || IsKw(Kw("ANY"))) {
        // DDL events: CREATE TABLE OR ALTER PROCEDURE ..., ANY DDL STATEMENT.
        std::string ev;
        while ((Sy == syIdent || Sy >= syFirstResWord) && !endsEvents()) {
          ev += (ev.empty() ? "" : " ") + upz::UpperCase(Ident);
          NextSymbol();
        }
        // DdlType returns 0 for an event list it does not know.
        trg->Typ = TTrgData::DdlType(after, ev);
        if (trg->Typ == 0) ErrMsg("Unknown DDL event for trigger: " + ev);
        trg->EventType = TTrgData::DdlEvents(trg->Typ);
      } else {
        ErrMsg("Missing: INSERT / UPDATE / DELETE");
      }
    } else if (IsKw(Kw("POSITION"))) {
      NextSymbol();
      if (Expect(syInteger)) trg->Position = IntVal;
      NextSymbol();
    } else if (IsWord("SQL")) {
      SkipSqlSecurity();
    } else {
      break;
    }
  }
  DoLogNextLine("Trigger: " + name);
  // SyBegPos is passed, so the trigger's body text starts with AS itself.
  if (IsKw(Kw("AS")))
    ReadBody(trg, SyBegPos);
  else if (IsKw(Kw("EXTERNAL")))  // EXTERNAL NAME '...' ENGINE name: declared, no body here
    SkipTo({syTerm});
  // The trigger depends on the table or view it was found to belong to.
  if (trg->OwnObj()) AddDepend(trg, trg->OwnObj(), "");
  EndStatement(true, stTrigger, name, dboTrigger, op);
  if (created) AddObj(std::move(created));
}

void TIbParser::ParseView() {
  NextSymbol();
  auto viw = std::make_unique<TViwData>(Objs);
  std::string name = ReadName();
  viw->SetObjName(name);
  // Each name in the bracketed column list becomes a field of the view.
  if (Sy == syLParen)
    ReadNameList({syEOF, syTerm, syRParen}, [&](const std::string& aName) {
      auto f = std::make_unique<TFldData>(Objs);
      f->SetObjName(aName);
      viw->AddField(std::move(f));
    });
  DoLogNextLine("View: " + name);
  if (!IsKw(Kw("AS"))) Expect(Kw("AS"));
  // With -1 the body starts at the character after AS, so AS is not part of the view's text.
  ReadBody(viw.get(), -1);
  EndStatement(true, stStatement, name, dboView, odbCreate);
  AddObj(std::move(viw));
}

// Scans to the terminator, keeping only the ENTRY_POINT and MODULE_NAME strings and the FREE_IT
// flag; parameters and RETURNS are passed over.
void TIbParser::ParseExternalFunction() {
  if (!IsKw(Kw("FUNCTION"))) Expect(Kw("FUNCTION"));
  NextSymbol();
  auto udf = std::make_unique<TUdfData>(Objs);
  std::string name = ReadName();
  udf->SetObjName(name);
  for (; Sy != syTerm && Sy != syEOF; NextSymbol()) {
    if (IsKw(Kw("ENTRY_POINT")) || IsKw(Kw("MODULE_NAME"))) {
      bool entry = IsKw(Kw("ENTRY_POINT"));
      NextSymbol();
      if (Sy == syString) (entry ? udf->EntryPoint : udf->ModuleName) = StrVal;
    } else if (IsKw(Kw("FREE_IT"))) {
      udf->FreeIt = true;
    }
  }
  DoLogNextLine("External function: " + name);
  EndStatement(true, stStatement, name, dboFunction, odbCreate);
  AddObj(std::move(udf));
}

void TIbParser::ParseFunction(TDbOperation aOperation) {
  NextSymbol();
  std::string name = ReadName();
  DoLogNextLine("Function: " + name);
  // Its parameters and body are read for what they use; the function itself
  // is no object of this collection.
  TPrcData params(Objs);
  ReadParams(&params, false);
  TUdfData fnc(Objs);
  fnc.SetObjName(name);
  if (IsKw(Kw("RETURNS"))) {
    NextSymbol();
    TFldData result(Objs);
    ReadDataType(&result, &fnc, false, true);
    SkipNotNull();
  } else {
    Expect(Kw("RETURNS"));
  }
  // DETERMINISTIC is accepted both before and after SQL SECURITY.
  if (IsIdent("DETERMINISTIC")) NextSymbol();
  SkipSqlSecurity();
  if (IsIdent("DETERMINISTIC")) NextSymbol();
  // An external function is recorded and its rest skipped.
  if (IsKw(Kw("EXTERNAL"))) {  // EXTERNAL NAME '...' ENGINE name [AS '...']: as it stands
    SkipStatement(true, stProcedure, name, dboFunction, aOperation);
    return;
  }
  if (!IsKw(Kw("AS"))) Expect(Kw("AS"));
  ReadBody(&fnc, -1);
  EndStatement(true, stProcedure, name, dboFunction, aOperation);
}

void TIbParser::ParsePackageDdl(TDbOperation aOperation) {
  NextSymbol();
  const bool body = IsIdent("BODY");
  if (body) NextSymbol();
  std::string name = ReadName();
  DoLogNextLine((body ? "Package body: " : "Package: ") + name);
  TPkgData pkg(Objs);
  pkg.SetObjName(name);
  SkipSqlSecurity();
  if (!IsKw(Kw("AS"))) Expect(Kw("AS"));
  ReadBody(&pkg, -1);
  EndStatement(true, stProcedure, name, dboPackage, aOperation);
}

// The block's parameters and body are read into a temporary procedure that is dropped afterwards.
void TIbParser::ParseExecuteBlock() {
  NextSymbol();
  TPrcData tmp(Objs);
  ReadParams(&tmp, false);
  if (IsKw(Kw("RETURNS"))) {
    NextSymbol();
    ReadParams(&tmp, true);
  }
  if (!IsKw(Kw("AS"))) Expect(Kw("AS"));
  ReadBody(&tmp, -1);
  EndStatement(true, stExecuteBlock, "", dboUnknown, odbUnknown);
}

// Works in two modes. Fields, checks and indices take one bracketed expression, stepping once
// first when not on "(" (past BY, for example). Every other object takes the raw text up to the
// terminator; comments and string literals are stepped over, so a terminator inside them does not
// end the body. The final NextSymbol reads the terminator for EndStatement.
void TIbParser::ReadBody(TDbObj* aObj, std::int32_t aStartPos) {
  // The plain reader: a field's or check's bracketed expression, or the text
  // up to the terminator outside comments and string literals.
  if (dynamic_cast<TFldData*>(aObj) || dynamic_cast<TCtrData*>(aObj) ||
      dynamic_cast<TIdxData*>(aObj)) {
    if (Sy != syLParen) NextSymbol();
    if (Sy != syLParen) {
      Expect(syLParen);
      return;
    }
    std::int32_t start = SyBegPos;
    SkipBracketed();
    aObj->SetBody(upz::Trim(GetSourceFrom(start)));
    return;
  }
  std::int32_t start = aStartPos < 0 ? ix - 1 : aStartPos;
  while (!AtEnd()) {
    if (ch == '/' && PeekChar() == '*') {
      ReadComment();
    } else if (ch == '-' && PeekChar() == '-') {
      ReadComment();
    } else if (ch == '\'' || ch == '"') {
      ReadString();
    } else if (fTermStrLen > 0 &&
               fStringBuffer.compare(static_cast<size_t>(ix - 2), static_cast<size_t>(fTermStrLen),
                                     fTermStr) == 0) {
      break;
    } else {
      NextChar();
    }
  }
  std::int32_t end = AtEnd() ? ix : ix - 1;
  aObj->SetBody(upz::Trim(CopySource(start, end - start)));
  NextSymbol();
}

// ---------------------------------------------------------------------------
// Clause readers shared with the body parser.

void TIbParser::ReadKw(TSymbol aKw) {
  // On a mismatch it reports the error and does not advance; ExpectKwNext advances in both cases.
  if (IsKw(aKw))
    NextSymbol();
  else
    Expect(aKw);
}

void TIbParser::ExpectKwNext(TSymbol aKw) {
  if (!IsKw(aKw)) Expect(aKw);
  NextSymbol();
}

// A NOT with no NULL after it is still consumed.
void TIbParser::SkipNotNull() {
  if (!IsKw(Kw("NOT"))) return;
  NextSymbol();
  if (IsKw(Kw("NULL"))) NextSymbol();
}

// Steps past the type word and an optional (n).
void TIbParser::SkipTimePrecision() {
  NextSymbol();
  if (Sy != syLParen) return;
  NextSymbol();
  ExpectNext(syInteger);
  ExpectNext(syRParen);
}

// Expects to stand on "("; otherwise it advances exactly one symbol. Example: (a(b))c stops on c.
// With aStopAtTerm set, the terminator also stops it.
void TIbParser::SkipBracketed(bool aStopAtTerm) {
  int depth = 0;
  do {
    if (Sy == syLParen) ++depth;
    if (Sy == syRParen) --depth;
    NextSymbol();
  } while (depth > 0 && Sy != syEOF && !(aStopAtTerm && Sy == syTerm));
}

// A table is preferred when a table and a view share the name.
TDbObj* TIbParser::FindTableOrView(const std::string& aName) const {
  if (!Objs) return nullptr;
  if (TDbObj* t = Objs->GetTable(aName)) return t;
  return Objs->GetView(aName);
}

void TIbParser::Link_Depend() {
  if (!Objs) return;
  // Grants still unclassified.
  for (TGntData* g : Objs->Gnt) {
    // Only grants still marked coGrant are classified: role first, then table, view, procedure or
    // trigger, otherwise a user.
    if (g->CmpGrantType != coGrant) continue;
    if (Objs->GetRole(g->User))
      g->CmpGrantType = coRoleGrant;
    else if (Objs->GetTable(g->User) || Objs->GetView(g->User) || Objs->GetProcedure(g->User) ||
             Objs->GetTrigger(g->User))
      g->CmpGrantType = coObjGrant;
    else
      g->CmpGrantType = coUserGrant;
  }
  // An index that a key constraint makes by itself is not an object of its own.
  // The indices are looked up by name (in list order); those removed go from
  // the list together afterwards.
  std::unordered_map<std::string_view, std::vector<int>> indexByName;
  // Names may repeat, so each name maps to all of its positions in list order.
  for (int i = 0; i < Objs->Idx.Count(); ++i) indexByName[Objs->Idx[i]->ObjName()].push_back(i);
  std::vector<bool> removed(static_cast<size_t>(Objs->Idx.Count()), false);
  bool anyRemoved = false;
  for (TCtrData* c : Objs->Ctr) {
    if (c->ctType() != ctPKey && c->ctType() != ctUnique && c->ctType() != ctFKey) continue;
    auto named = indexByName.find(c->ObjName());
    if (named == indexByName.end()) continue;
    for (int i : named->second) {
      TIdxData* idx = Objs->Idx[i];
      // An index matches a key constraint when it has the constraint's name and table and the same
      // key fields in the same order. Each constraint removes at most one index.
      if (removed[static_cast<size_t>(i)] || idx->TblName != c->TblName() ||
          idx->Flds.Count() != c->Flds.Count())
        continue;
      bool same = true;
      for (int k = 0; k < idx->Flds.Count() && same; ++k) same = idx->Flds.Key(k) == c->Flds.Key(k);
      if (!same) continue;
      DoLogNextLine("Remove index: " + idx->Def() + CRLF + "for constraint: " + c->Def());
      removed[static_cast<size_t>(i)] = anyRemoved = true;
      break;
    }
  }
  // Cleared before the deletions, because its keys view the indices' names.
  indexByName.clear();
  if (anyRemoved)
    for (int i = Objs->Idx.Count() - 1; i >= 0; --i)
      if (removed[static_cast<size_t>(i)]) Objs->Idx.Delete(i);
  TCustomSQLParser::Link_Depend();
  // Columns typed by a domain depend on it, and so do the views that use them.
  for (TTblData* t : Objs->Tbl)
    for (TFldData* f : t->Flds) {
      TDmnData* d = FieldDomain(f);
      if (!d) continue;
      AddDepend(f, d, "");
      // Runs over a copy of the use list, so the loop's list stays fixed while AddDepend runs.
      for (TDependObj* use : std::vector<TDependObj*>(f->UseIn().begin(), f->UseIn().end()))
        if (auto* v = dynamic_cast<TViwData*>(use->Obj)) AddDepend(v, d, "");
    }
}
