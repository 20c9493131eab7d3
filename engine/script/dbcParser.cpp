/*
 * Turns script text into a stream of symbols and links the parsed database objects to what they
 * use. A 256-entry byte table classifies every character, and a scanner built on it reads
 * identifiers, numbers, strings and operators, looking identifiers up in a sorted reserved-word
 * list. TCustomSQLParser adds SQL comments, a settable statement terminator, the || operator, a
 * stack of select contexts for resolving column qualifiers, and the dependency links among the
 * objects in Objs. Positions are 1-based: ch holds the current character and ix always points one
 * past it, so the current character sits at ix-1. SetSourceText must run before NextSymbol, and
 * each NextSymbol leaves Sy, Ident, IntVal, FloatVal or StrVal describing one symbol.
 */
#include "engine/script/dbcParser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/extract/dbcCustomExtract.h"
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
#include "engine/script/dbcScriptBytes.h"
#include "platform/AnsiText.h"
#include "platform/StrUtils.h"

// ---------------------------------------------------------------------------
// Character classes: one table decides what every byte is to the scanner.

namespace {

// Bit flags, so one byte can belong to several classes at once; a digit, for example, is ccDigit,
// ccIdent and ccHex together.
enum : std::uint8_t {
  ccBlank = 1,       // blank, tab, CR, LF (and the end-of-file mark 26, NUL)
  ccDigit = 2,       // 0-9
  ccAlpha = 4,       // A-Z a-z: starts an identifier
  ccIdent = 8,       // continues an identifier: $ 0-9 A-Z _ a-z
  ccHex = 16,        // 0-9 A-F a-f
  ccSymbolChar = 32  // stands for a symbol of its own
};

// Both tables are filled at compile time. Class holds the flag bits for each byte, and Symbol
// holds the one-character symbol for each byte, or 0xFF when the byte has none.
struct TCharTables {
  std::array<std::uint8_t, 256> Class{};
  std::array<TSymbol, 256> Symbol{};
  constexpr TCharTables() {
    // 0xFF marks "no single-character symbol"; ReadSymbol tests for exactly this value before
    // falling back to its switch.
    for (auto& s : Symbol) s = 0xFF;
    // Bytes 26 and 0 are also marked blank, although NextChar already turns them into spaces
    // before they reach the scanner.
    for (int c : std::array<int, 6>{' ', '\t', '\r', '\n', 26, 0}) Class[c] |= ccBlank;
    for (int c = '0'; c <= '9'; ++c) Class[c] |= ccDigit | ccIdent | ccHex;
    for (int c = 'A'; c <= 'Z'; ++c) Class[c] |= ccAlpha | ccIdent;
    for (int c = 'a'; c <= 'z'; ++c) Class[c] |= ccAlpha | ccIdent;
    for (int c = 'A'; c <= 'F'; ++c) Class[c] |= ccHex;
    for (int c = 'a'; c <= 'f'; ++c) Class[c] |= ccHex;
    Class['$'] |= ccIdent;
    Class['_'] |= ccIdent;
    // '.', '<', '=', '>', '!' and '|' are left out of this list because their symbol depends on
    // the character that follows; ReadSymbol and TCustomSQLParser::ReadSymbol handle them.
    const std::pair<char, TSymbol> single[] = {
        {'(', syLParen},    {')', syRParen},  {'*', syStar},     {'+', syPlus},
        {',', syComma},     {'-', syMinus},   {'/', sySlash},    {':', syColon},
        {';', sySemicolon}, {'@', syAt},      {'[', syLBracket}, {'\\', syBackslash},
        {']', syRBracket},  {'%', syPercent}, {'&', syAmpersand}};
    for (auto [c, s] : single) {
      Symbol[static_cast<unsigned char>(c)] = s;
      Class[static_cast<unsigned char>(c)] |= ccSymbolChar;
    }
  }
};
// Built once as a constant and shared by every parser instance.
constexpr TCharTables kChars;

// The cast to unsigned char keeps bytes above 127 from indexing the table with a negative value.
inline std::uint8_t CharClass(char c) {
  return kChars.Class[static_cast<unsigned char>(c)];
}

// Display names of the fixed symbols, by number.
constexpr std::array<const char*, syFirstResWord> kSymbolNames = {"<EOF>",
                                                                  "<Ident>",
                                                                  "<Float value>",
                                                                  "<String value>",
                                                                  "<Integer value>",
                                                                  "<(>",
                                                                  "<)>",
                                                                  "<,>",
                                                                  "<->",
                                                                  "<+>",
                                                                  "<*>",
                                                                  "</>",
                                                                  "<Terminator>",
                                                                  "<;>",
                                                                  "<=>",
                                                                  "<.>",
                                                                  "<:>",
                                                                  "<||>",
                                                                  "\"<\"",
                                                                  "\">\"",
                                                                  "\"<=\"",
                                                                  "\">=\"",
                                                                  "[<>]",
                                                                  "<==>",
                                                                  "<[>",
                                                                  "<]>",
                                                                  "<@>",
                                                                  "\\",
                                                                  "%",
                                                                  "<&>"};

// UTF-16 little-endian text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16LEToUtf8(std::string_view raw) {
  std::string out;
  // The i + 1 < size test drops a trailing odd byte rather than reading past the end of the text.
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    const char32_t c = NextUtf16(raw, i, false);
    // High or low surrogates that NextUtf16 hands back unpaired would produce invalid UTF-8, so
    // they are written as U+FFFD instead.
    AppendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? char32_t{0xFFFD} : c);
  }
  return out;
}

}  // namespace

// Only letters can start an identifier; '$', '_' and digits may only continue one, as ReadIdent's
// loop shows.
bool TCustomParser::IsIdentStart(char c) {
  return (CharClass(c) & ccAlpha) != 0;
}
bool TCustomParser::IsIdentChar(char c) {
  return (CharClass(c) & ccIdent) != 0;
}
bool TCustomParser::IsDigit(char c) {
  return (CharClass(c) & ccDigit) != 0;
}
bool TCustomParser::IsBlank(char c) {
  return (CharClass(c) & ccBlank) != 0;
}
// Returns 0xFF for any byte that is not a one-character symbol.
TSymbol TCustomParser::CharSymbol(char c) {
  return kChars.Symbol[static_cast<unsigned char>(c)];
}

// ---------------------------------------------------------------------------
// TResWordList.

int TResWordList::AddResWord(const std::string& aResWord, TSymbol sy, int aToken) {
  // fItems stays sorted by word, which lets both insertion and IndexOf use a binary search.
  // Indices returned earlier shift whenever a word that sorts before them is inserted.
  auto it = std::lower_bound(fItems.begin(), fItems.end(), aResWord,
                             [](const TItem& a, const std::string& w) { return a.Word < w; });
  // The display name is the word of the last item (in sorted order) with the symbol.
  if (fNames[sy].empty() || fNames[sy] < aResWord) fNames[sy] = aResWord;
  // A duplicate word keeps its first symbol and token, but it still takes part in choosing the
  // display name above.
  if (it != fItems.end() && it->Word == aResWord) return static_cast<int>(it - fItems.begin());
  it = fItems.insert(it, TItem{aResWord, sy, aToken});
  return static_cast<int>(it - fItems.begin());
}

std::string TResWordList::GetWordBySymbol(TSymbol aSy) const {
  return fNames[aSy].empty() ? "<\?\?\?>" : fNames[aSy];
}

void TResWordList::Clear() {
  fItems.clear();
  for (auto& n : fNames) n.clear();
}

int TResWordList::IndexOf(std::string_view aWord) const {
  auto it = std::lower_bound(fItems.begin(), fItems.end(), aWord,
                             [](const TItem& a, std::string_view w) { return a.Word < w; });
  // The comparison is exact and case-sensitive, so a word stored in lower case is never found by
  // FindResWord, which upper-cases before the lookup.
  return (it != fItems.end() && it->Word == aWord) ? static_cast<int>(it - fItems.begin()) : -1;
}

// ---------------------------------------------------------------------------
// TCustomParser.

TCustomParser::TCustomParser(TCustomExtract* aExtractor)
    : fExtractor(aExtractor),
      fMsgMngr(std::make_unique<TMsgManager>()),
      fResWordList(std::make_unique<TResWordList>()) {
  // The destructor checks that this pointer still refers to the owned list and reports a message
  // if it was redirected elsewhere.
  aResWordList = fResWordList.get();
  // Objs starts as the extractor's object list; ParseScript and ParseFile replace it with the list
  // the caller passes in.
  if (aExtractor && aExtractor->DBStructure()) Objs = aExtractor->DBStructure()->Objs();
  AddResWords();
}

TCustomParser::~TCustomParser() {
  if (aResWordList != fResWordList.get())
    ShowEngineMessage("aResWordList <> fResWordList (TCustomParser)");
}

void TCustomParser::SetDatabaseType(TDatabaseType Value) {
  fDatabaseType = Value;
  if (Objs) Objs->SetDatabaseType(Value);
}

void TCustomParser::AddResWords() {
  // Registers the fixed symbols under their display names. Identifiers cannot contain '<', '\\' or
  // '%', so these entries never match scanned text.
  for (TSymbol s = 0; s < syFirstResWord; ++s) fResWordList->AddResWord(kSymbolNames[s], s);
}

std::string TCustomParser::db_prefix() const {
  return Objs ? Objs->db_prefix() : std::string();
}

// Does nothing unless fUpdateProgress is set. When it is, an assigned event handler takes
// precedence over the extractor.
void TCustomParser::DoProgressUpdate(std::int32_t Value, std::int32_t MaxValue) {
  if (!fUpdateProgress) return;
  if (fOnProgressUpdate)
    fOnProgressUpdate(this, Value, MaxValue);
  else if (fExtractor)
    fExtractor->DoProgressUpdate(Value, MaxValue);
}

void TCustomParser::DoLogNextLine(const std::string& aText) {
  if (fOnLogNextLine)
    fOnLogNextLine(this, aText);
  else if (fExtractor)
    fExtractor->DoLogNextLine(aText);
}

void TCustomParser::DoErrorMessage(const std::string& aText) {
  if (fOnErrorMessage)
    fOnErrorMessage(this, aText);
  else
    ShowEngineMessage("Error: " + aText);
}

void TCustomParser::DoDebugMessage(const std::string& aText) {
  if (fOnDebugMessage) fOnDebugMessage(this, aText);
}

TStatement* TCustomParser::DoAddStatementText(const std::string& aText, TStatType aTyp,
                                              const std::string& aObjName, TDbObject aObjType,
                                              TDbOperation aOperation,
                                              const std::string& aOwnName) {
  // Without a handler no statement is created and the caller gets nullptr. The handler returns the
  // new statement through st.
  if (!fOnAddStatement) return nullptr;
  TStatement* st = nullptr;
  fOnAddStatement(this, aText, aTyp, aObjName, aObjType, aOperation, aOwnName, st);
  return st;
}

TStatement* TCustomParser::DoAddStatement(TStatType aTyp, const std::string& aObjName,
                                          TDbObject aObjType, TDbOperation aOperation,
                                          const std::string& aOwnName) {
  if (!fOnAddStatement) return nullptr;
  // The statement text runs from StBegPos up to the start of the current symbol, without including
  // it, and is then trimmed.
  StEndPos = SyBegPos;
  return DoAddStatementText(upz::Trim(CopySource(StBegPos, SyBegPos - StBegPos)), aTyp, aObjName,
                            aObjType, aOperation, aOwnName);
}

std::string TCustomParser::GetSymbolName(TSymbol aSy) const {
  if (aSy < syFirstResWord) return kSymbolNames[aSy];
  return fResWordList->GetWordBySymbol(aSy);
}

TDbObj* TCustomParser::AddObj(std::unique_ptr<TDbObj> aObj) {
  if (!aObj) return nullptr;
  if (fExtractor) return fExtractor->AddObj(std::move(aObj));
  if (Objs) return Objs->AddObj(std::move(aObj));
  return nullptr;
}

// Records an error on a mismatch but neither advances nor throws, so parsing goes on from the same
// symbol.
bool TCustomParser::Expect(TSymbol sy) {
  if (Sy == sy) return true;
  std::string expected = sy == syTerm ? std::string("<TERM>") : GetSymbolName(sy);
  std::string current = GetSymbolName(Sy);
  if (Sy == syIdent) current += ": " + Ident;
  ErrMsg("Missing: " + expected + " (" + current + ")");
  return false;
}

// Advances even when the check fails, so a missing symbol costs exactly one symbol of input.
void TCustomParser::ExpectNext(TSymbol sy) {
  Expect(sy);
  NextSymbol();
}

void TCustomParser::NextExpect(TSymbol sy) {
  NextSymbol();
  Expect(sy);
}

// Expects the symbol before the parenthesis to be current. Traces: "(15,2)" gives 15 and 2, "(5)"
// gives 5 and 0, and no parenthesis gives 9 and 0. Each path leaves Sy at the first symbol after
// the clause.
void TCustomParser::ParsePrecision(std::int32_t& aPrecision, std::int32_t& aScale) {
  NextSymbol();
  if (Sy != syLParen) {
    aPrecision = 9;
    aScale = 0;
    return;
  }
  NextExpect(syInteger);
  aPrecision = IntVal;
  aScale = 0;
  NextSymbol();
  if (Sy == syComma) {
    NextExpect(syInteger);
    aScale = IntVal;
    NextSymbol();
  }
  ExpectNext(syRParen);
}

void TCustomParser::SetSourceText(std::string aText) {
  fStringBuffer = std::move(aText);
  // Leaves ix at 2 and ch at the first character once NextChar has run. Sy is syEOF until the
  // caller reads the first symbol with NextSymbol.
  ix = 1;
  Line = 1;
  ChPos = 1;
  Sy = syEOF;
  SyBegPos = 1;
  NextChar();
}

// aFrom is 1-based and the range is clamped to the text. For example, CopySource(0, 3) becomes
// from 1 with count 2, and a start past the end yields "".
std::string TCustomParser::CopySource(std::int32_t aFrom, std::int32_t aCount) const {
  std::int32_t len = SourceLength();
  if (aFrom < 1) {
    aCount += aFrom - 1;
    aFrom = 1;
  }
  if (aCount <= 0 || aFrom > len) return {};
  if (aCount > len - aFrom + 1) aCount = len - aFrom + 1;
  return fStringBuffer.substr(static_cast<size_t>(aFrom - 1), static_cast<size_t>(aCount));
}

void TCustomParser::SetTermStr(const std::string& aTerm) {
  fTermStr = aTerm;
  fTermStrLen = static_cast<std::int32_t>(aTerm.size());
}

// Places the scanner past the last character so that the current and every later symbol are syEOF.
void TCustomParser::JumpToEnd() {
  ix = SourceLength() + 1;
  ch = 0;
  Sy = syEOF;
  SyBegPos = ix;
  SyResWord = GetSymbolName(syEOF);
}

// Once the text is used up, ix stops advancing and ch becomes 0.
char TCustomParser::NextChar() {
  if (ix > SourceLength()) {
    ch = 0;
    return 0;
  }
  char c = fStringBuffer[static_cast<size_t>(ix - 1)];
  if (c == '\n') {
    ++Line;
    // ChPos is set to 0 and then incremented for the line feed itself, so, as at the start, ChPos
    // runs one past the current character's column, just as ix does.
    ChPos = 0;
    DoProgressUpdate(Line, fLinesCount);
  }
  // Only ch is mapped; the buffer keeps the original bytes, so CopySource still returns them
  // unchanged.
  if (c == 26 || c == 0) c = ' ';  // end-of-file mark and NUL read as blanks
  ++ix;
  ++ChPos;
  ch = c;
  return c;
}

// Looks at the character after ch without consuming it. This raw byte has not been mapped through
// NextChar.
char TCustomParser::PeekChar() const {
  return ix <= SourceLength() ? fStringBuffer[static_cast<size_t>(ix - 1)] : '\0';
}

char TCustomParser::PeekChar2() const {
  return ix + 1 <= SourceLength() ? fStringBuffer[static_cast<size_t>(ix)] : '\0';
}

void TCustomParser::SkipWhite() {
  Ident.clear();
  while (!AtEnd() && IsBlank(ch)) NextChar();
}

bool TCustomParser::SkipBlanks() {
  bool skipped = false;
  while (!AtEnd() && IsBlank(ch)) {
    NextChar();
    skipped = true;
  }
  return skipped;
}

// Stops when the next two characters are CR LF, then reads one more, which leaves ch on the CR
// with the LF still unread.
void TCustomParser::SkipLine() {
  while (!AtEnd() && !(PeekChar() == '\r' && PeekChar2() == '\n')) NextChar();
  NextChar();
}

void TCustomParser::ReadIdent() {
  std::int32_t beg = ix - 1;
  while (!AtEnd() && IsIdentChar(ch)) NextChar();
  // At the end of the text NextChar no longer advances ix, so the count there uses ix instead of
  // ix-1 to keep the last character.
  Ident = CopySource(beg, (AtEnd() ? ix : ix - 1) - beg);
}

void TCustomParser::ReadString() {
  // The opening character, which may be ", ' or `, also closes the string. A doubled quote stands
  // for one, so 'it''s' gives it's.
  char quote = ch;
  StrVal.clear();
  NextChar();
  for (;;) {
    if (AtEnd()) {
      // StrVal keeps whatever was read before the text ran out.
      ErrMsg("Missing: closing quote " + std::string(1, quote) + " of a string literal.");
      return;
    }
    if (ch == quote) {
      NextChar();
      if (ch == quote && !AtEnd()) {  // two quotes stand for one
        StrVal += quote;
        NextChar();
        continue;
      }
      return;
    }
    StrVal += ch;
    NextChar();
  }
}

// Accepts at most one dot, and none after the exponent; at most one E; and a sign only directly
// after E, since any digit clears signAllowed. For example, "1.5E-3" is a float and "12" an
// integer.
void TCustomParser::ReadNumber() {
  bool dotAllowed = true, expAllowed = true, signAllowed = false;
  std::string text;
  while (!AtEnd()) {
    char u = upz::AsciiUpper(ch);
    if (IsDigit(u)) {
      text += u;
      if (signAllowed && text.back() != 'E') signAllowed = false;
    } else if (u == '.' && dotAllowed) {
      // For "1..5" this stops after "1", so the result is the integer 1 and the dots are left for
      // the next symbols.
      if (PeekChar() == '.') break;  // range notation 1..5
      text += u;
      dotAllowed = false;
    } else if (u == 'E' && expAllowed) {
      text += u;
      expAllowed = false;
      dotAllowed = false;
      signAllowed = true;
    } else if ((u == '+' || u == '-') && signAllowed) {
      text += u;
      signAllowed = false;
    } else {
      break;
    }
    NextChar();
  }
  StrVal = text;
  if (text.empty()) {
    ErrMsg("Missing: Integer(Float) value...");
    return;
  }
  if (text.find('.') == std::string::npos && text.find('E') == std::string::npos) {
    IntVal = 0;
    // from_chars leaves IntVal unmodified on failure, so a value outside IntVal's range reads as
    // 0.
    std::from_chars(text.data(), text.data() + text.size(), IntVal);
    Sy = syInteger;
  } else {
    FloatVal = std::strtod(text.c_str(), nullptr);
    Sy = syFloat;
  }
}

// Compares fTermStr, case-sensitively, starting at ch, whose 0-based index is ix-2, and consumes
// it on a match. An empty terminator never matches.
bool TCustomParser::CheckTerm() {
  if (fTermStrLen <= 0 || AtEnd()) return false;
  if (fStringBuffer.compare(static_cast<size_t>(ix - 2), static_cast<size_t>(fTermStrLen),
                            fTermStr) != 0)
    return false;
  Sy = syTerm;
  for (std::int32_t i = 0; i < fTermStrLen; ++i) NextChar();
  return true;
}

// The order of checks decides ambiguous starts. A '.' followed by a digit is a number, so ".5" is
// a float, while any other '.' becomes syDot.
void TCustomParser::ReadSymbol() {
  SyBegPos = ix - 1;
  char c = ch;
  if (c == '"' || c == '\'' || c == '`') {
    Sy = syString;
    StrQuoteCh = c;
    ReadString();
    return;
  }
  if (c == '.' && IsDigit(PeekChar())) {
    ReadNumber();
    return;
  }
  if (IsDigit(c)) {
    ReadNumber();
    return;
  }
  if (IsIdentStart(c)) {
    ReadIdent();
    Sy = FindResWord();
    // Only plain identifiers are upper-cased; a reserved word keeps Ident as it was written.
    if (Sy == syIdent) upz::UpperCaseInPlace(Ident);
    return;
  }
  TSymbol s = CharSymbol(c);
  if (s != 0xFF) {
    Sy = s;
    NextChar();
    return;
  }
  switch (c) {
    case '.':
      Sy = syDot;
      NextChar();
      return;
    case '<':
    case '=':
    case '>': {
      // Two characters where the next one makes an operator with c, else c alone.
      static constexpr struct {
        char first, second;
        TSymbol pair;
      } kOperatorPairs[] = {{'<', '=', syLessEqual},
                            {'<', '>', syNotEqual},
                            {'=', '=', syEqualEqual},
                            {'>', '=', syGreaterEqual}};
      NextChar();
      // Pairs recognised: "<=", "<>", "==" and ">=". Any other follow-up, "=>" included, leaves
      // the first character as an operator of its own.
      for (const auto& p : kOperatorPairs)
        if (p.first == c && p.second == ch && !AtEnd()) {
          Sy = p.pair;
          NextChar();
          return;
        }
      Sy = c == '<' ? syLess : c == '=' ? syEqual : syGreater;
      return;
    }
    case '!':
      if (PeekChar() == '=') {
        NextChar();
        NextChar();
        Sy = syNotEqual;
        return;
      }
      break;
    default:
      break;
  }
  ErrMsg(std::string("Invalid char in source text: \"") + c + "\".");
  NextChar();  // past the character, so that scanning goes on after it
  // syEOF here tells NextSymbol to scan on, because characters remain.
  Sy = syEOF;
}

void TCustomParser::NextSymbol() {
  Sy = syEOF;
  SyBegPos = ix - 1;
  if (AtEnd()) {
    SyBegPos = ix;
    SyResWord = GetSymbolName(Sy);
    return;
  }
  for (;;) {
    // Repeats until a pass consumes nothing, because the SQL override skips one comment per call
    // before any blanks, and comments and blanks may alternate.
    while (SkipBlanks()) {
    }
    if (AtEnd()) {
      SyBegPos = ix;
      SyResWord = GetSymbolName(Sy);
      return;
    }
    SkipWhite();
    std::int32_t before = ix;
    ReadSymbol();
    AfterSymbol();
    // If ReadSymbol consumed nothing, this skips one character so the loop cannot spin forever on
    // the same position.
    if (ix == before && !AtEnd()) {
      DoErrorMessage("Parser " + ClassName() + " deadlock.");
      NextChar();
    }
    // An invalid character was skipped: scan on to the next symbol.
    if (Sy == syEOF && !AtEnd()) continue;
    if (Sy == syEOF) SyBegPos = ix;
    break;
  }
  if (DebugLogOptions.Contains(dlSymbol)) {
    std::string t = "(" + std::to_string(Line) + "," + std::to_string(ChPos) + ") " +
                    GetSymbolName(Sy) + ": " + std::to_string(Sy);
    if (Sy == syIdent) t += " =" + Ident;
    if (Sy == syInteger) t += " =" + std::to_string(IntVal);
    if (Sy == syString) t += " =" + QuoteSqlLiteral(StrVal, dbInterBase);
    DoDebugMessage(t);
  }
  SyResWord = GetSymbolName(Sy);
}

// Returns the raw text of a balanced group, outer parentheses included, and leaves ch after the
// closing ')'. It returns "" when ch is not '('.
std::string TCustomParser::ReadBracketed() {
  SkipBlanks();
  if (ch != '(') return {};
  std::int32_t beg = ix - 1;
  int depth = 0;
  while (!AtEnd()) {
    if (ch == '(') ++depth;
    if (ch == ')' && --depth == 0) {
      NextChar();
      break;
    }
    NextChar();
  }
  std::string text = CopySource(beg, (AtEnd() ? ix : ix - 1) - beg);
  if (DebugLogOptions.Contains(dlExpr)) DoDebugMessage("Expression: " + text);
  return text;
}

bool TCustomParser::IsIdent(std::string_view aWord) const {
  return Sy == syIdent && upz::SameText(Ident, aWord);
}

void TCustomParser::ExpectIdent(std::string_view aWord) {
  if (!IsIdent(aWord)) ErrMsg("Must be: " + upz::UpperCase(aWord));
}

// Ident is upper-cased for the lookup, so reserved words must be stored in upper case to be found.
TSymbol TCustomParser::FindResWord() {
  int i = fResWordList->IndexOf(upz::UpperCase(Ident));
  return i < 0 ? syIdent : fResWordList->Symbol(i);
}

void TCustomParser::ParseScript(const TStringList& aScript, TCustomObjs* aObjs) {
  Objs = aObjs;
  std::string text;
  for (const std::string& l : aScript) {
    std::string line = l;
    // Each list item ends with CR LF, and a CR already present is dropped first so that it does
    // not end up doubled.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += line;
    text += "\r\n";
  }
  // Lines as the parser counts them (a list item may hold line feeds).
  fLinesCount = static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n'));
  SetSourceText(std::move(text));
  DoProgressUpdate(0, fLinesCount);
  DoLogNextLine("Parse Script: " + fScriptFileName);
  ParseText();
}

void TCustomParser::ParseFile(const std::string& aFileName, TCustomObjs* aObjs) {
  Objs = aObjs;
  std::ifstream f(aFileName, std::ios::binary);
  // Throws before Objs is used, but after Objs has already been replaced.
  if (!f) throw EFileError("Cannot open script file \"" + aFileName + "\"");
  std::string raw{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  std::string text;
  // A leading FF FE marks UTF-16 little-endian text, which is converted from after the mark.
  // Otherwise a UTF-8 byte-order mark is removed, and the rest goes through AnsiOrUtf8ToUtf8.
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF &&
      static_cast<unsigned char>(raw[1]) == 0xFE) {
    text = Utf16LEToUtf8(std::string_view(raw).substr(2));
  } else {
    if (raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
    text = AnsiOrUtf8ToUtf8(raw);
  }
  fLinesCount = static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n'));
  SetSourceText(std::move(text));
  DoProgressUpdate(0, fLinesCount);
  DoLogNextLine("Parse file: " + aFileName);
  ParseText();
}

// The base version only scans the text, from its first symbol through to syEOF.
void TCustomParser::ParseText() {
  NextSymbol();
  while (Sy != syEOF) NextSymbol();
}

std::string TCustomParser::GetScriptInfo() const {
  return std::string(CRLF) + "Script: " + fScriptFileName + " Line:" + std::to_string(PosY()) +
         " Pos:" + std::to_string(PosX()) + CRLF;
}

void TCustomParser::ErrMsg(const std::string& msg) {
  // Only the first error is shown through DoErrorMessage, but every error is recorded together
  // with its position.
  if (!fMsgMngr->IsErr()) DoErrorMessage(msg + GetScriptInfo());
  fMsgMngr->AddScriptMsg(msg, fScriptFileName, PosX(), PosY(), mt_Err);
}

void TCustomParser::WrnMsg(const std::string& WrnStr) {
  fMsgMngr->AddScriptMsg(WrnStr, fScriptFileName, PosX(), PosY(), mt_Wrn);
}

// Null objects, a missing Objs and self-references are ignored. When a view uses a table column,
// the view is also linked to the domain of every column of that table, not only to the domain of
// aFldName.
void TCustomParser::AddDepend(TDbObj* aDependent, TDbObj* aUsed, const std::string& aFldName) {
  if (!aDependent || !aUsed || !Objs || aDependent == aUsed) return;
  Objs->LinkDepend(aDependent, aUsed, aFldName, PosX(), PosY());
  if (auto* viw = dynamic_cast<TViwData*>(aDependent)) {
    auto* tbl = dynamic_cast<TTblData*>(aUsed);
    if (tbl && !aFldName.empty())
      for (TFldData* f : tbl->Flds)
        if (TDmnData* d = TCustomSQLParser::FieldDomain(f)) Objs->LinkDepend(viw, d, "");
  }
}

TDbObj* TCustomParser::LinkDependByName(TDbObj* aDependent, const std::string& aName,
                                        unsigned aKinds) {
  if (!Objs || !aDependent || aName.empty()) return nullptr;
  // InterBase system objects, whose names start with RDB$, are never looked up.
  if (fDatabaseType == dbInterBase && upz::StartsText(aName, "RDB$")) return nullptr;
  // When the name is the dependent's own, that kind is left out of the search. A trigger T that
  // mentions "T" therefore cannot find itself as a trigger, but it may still find a table T.
  if (aName == aDependent->ObjName()) {
    switch (aDependent->ObjType()) {
      case dboTable:
        aKinds &= ~lkTable;
        break;
      case dboView:
        aKinds &= ~lkView;
        break;
      case dboProcedure:
        aKinds &= ~lkProcedure;
        break;
      case dboTrigger:
        aKinds &= ~lkTrigger;
        break;
      case dboGenerator:
        aKinds &= ~lkGenerator;
        break;
      case dboIndex:
        aKinds &= ~lkIndex;
        break;
      case dboException:
        aKinds &= ~lkException;
        break;
      case dboDomain:
        aKinds &= ~lkDomain;
        break;
      case dboFunction:
        aKinds &= ~lkFunction;
        break;
      case dboPackage:
        aKinds &= ~lkPackage;
        break;
      default:
        break;
    }
  }
  TDbObj* found = nullptr;
  // Kinds are searched in this fixed order and the first match wins, so a table shadows a view or
  // procedure of the same name.
  if (!found && (aKinds & lkTable)) found = Objs->GetTable(aName);
  if (!found && (aKinds & lkView)) found = Objs->GetView(aName);
  if (!found && (aKinds & lkProcedure)) found = Objs->GetProcedure(aName);
  if (!found && (aKinds & lkTrigger)) found = Objs->GetTrigger(aName);
  if (!found && (aKinds & lkGenerator)) found = Objs->GetGenerator(aName);
  if (!found && (aKinds & lkIndex)) found = Objs->GetIndex(aName);
  if (!found && (aKinds & lkException)) found = Objs->GetException(aName);
  if (!found && (aKinds & lkDomain)) found = Objs->GetDomain(aName);
  if (!found && (aKinds & lkFunction)) found = FindFunction(aName);
  if (!found && (aKinds & lkPackage)) found = FindPackage(aName);
  if (found && found != aDependent) AddDepend(aDependent, found, "");
  return found;
}

TDbObj* TCustomParser::FindFunction(const std::string& aName) const {
  if (!Objs || aName.empty()) return nullptr;
  // An external function is preferred over a PSQL function with the same name.
  if (TDbObj* f = Objs->GetFunction(aName)) return f;
  return Objs->GetPsqlFunction(aName);
}

TDbObj* TCustomParser::FindPackage(const std::string& aName) const {
  if (!Objs || aName.empty()) return nullptr;
  // A linear scan with an exact, case-sensitive name comparison.
  for (TPkgData* p : Objs->Pkg)
    if (p->ObjName() == aName) return p;
  return nullptr;
}

// ---------------------------------------------------------------------------
// TCustomSQLParser.

TCustomSQLParser::TCustomSQLParser(TCustomExtract* aExtractor)
    : TCustomParser(aExtractor),
      fConnectionOptions(std::make_unique<TConnectionOptions>()),
      TempVar(std::make_unique<TFldData>()) {}

TCustomSQLParser::~TCustomSQLParser() = default;

bool TCustomSQLParser::ReadComment() {
  if (ch == '/' && PeekChar() == '*') {
    Comment.clear();
    const std::int32_t openLine = Line;
    NextChar();
    NextChar();
    std::int32_t beg = ix - 1;
    while (!AtEnd() && !(ch == '*' && PeekChar() == '/')) NextChar();
    Comment = CopySource(beg, (AtEnd() ? ix : ix - 1) - beg);
    if (!AtEnd()) {
      NextChar();
      NextChar();
    } else {
      // Everything after an unclosed comment would be lost without a word.
      ErrMsg("Missing: */ closing the comment that starts on line " + std::to_string(openLine) +
             ".");
    }
  } else if (ch == '-' && PeekChar() == '-') {
    NextChar();
    NextChar();
    std::int32_t beg = ix - 1;
    while (!AtEnd() && ch != '\n') NextChar();
    Comment = CopySource(beg, (AtEnd() ? ix : ix - 1) - beg);
    // Drops the CR of a CR LF line end; the LF is consumed just after.
    if (!Comment.empty() && Comment.back() == '\r') Comment.pop_back();
    if (!AtEnd()) NextChar();
  } else {
    return false;
  }
  if (DebugLogOptions.Contains(dlComment)) DoDebugMessage("Comment: " + Comment);
  return true;
}

bool TCustomSQLParser::SkipBlanks() {
  // The comment is read first and blanks after it. NextSymbol's loop calls this again until
  // neither is found.
  bool skipped = ReadComment();
  return TCustomParser::SkipBlanks() || skipped;
}

void TCustomSQLParser::ReadSymbol() {
  SyBegPos = ix - 1;
  // The terminator is tested before everything else, so a terminator such as ";" wins over
  // sySemicolon. A single '|' falls through and is reported as an invalid character.
  if (CheckTerm()) return;
  if (ch == '|' && PeekChar() == '|') {
    Sy = syConcat;
    NextChar();
    NextChar();
    return;
  }
  TCustomParser::ReadSymbol();
}

// Stops at the first listed symbol or at syEOF. If the current symbol is already in the list,
// nothing is consumed.
void TCustomSQLParser::SkipTo(std::initializer_list<TSymbol> aSymbols) {
  while (Sy != syEOF) {
    for (TSymbol s : aSymbols)
      if (Sy == s) return;
    NextSymbol();
  }
}

void TCustomSQLParser::ParseScript(const TStringList& aScript, TCustomObjs* aObjs) {
  TCustomParser::ParseScript(aScript, aObjs);
  // Hands the connection options gathered by the parser to Objs once the whole script has been
  // read.
  if (Objs) Objs->SetConnectionOptions(*fConnectionOptions);
}

// A snapshot for backtracking. StrVal, IntVal, FloatVal and Comment are not saved, and any
// messages already reported stay reported.
void TCustomSQLParser::SaveState(TSelectContext& c) const {
  c.SaveLine = Line;
  c.SaveChPos = ChPos;
  c.SaveCh = ch;
  c.SaveIx = ix;
  c.SaveSy = Sy;
  c.SaveSyBegPos = SyBegPos;
  c.SaveIdent = Ident;
}

void TCustomSQLParser::RestoreState(const TSelectContext& c) {
  Line = c.SaveLine;
  ChPos = c.SaveChPos;
  ch = c.SaveCh;
  ix = c.SaveIx;
  Sy = c.SaveSy;
  SyBegPos = c.SaveSyBegPos;
  Ident = c.SaveIdent;
  // Re-derives SyResWord, since it is not part of the snapshot.
  SyResWord = GetSymbolName(Sy);
}

TSelectContext* TCustomSQLParser::PushSelectCtx() {
  SelectCtx.push_back(std::make_unique<TSelectContext>());
  return SelectCtx.back().get();
}

void TCustomSQLParser::PopSelectCtx() {
  if (!SelectCtx.empty()) SelectCtx.pop_back();
}

// Searches from the innermost select outward, trying aliases before table names, and returns the
// table name that was found. For example, with "FROM EMP E", "E" gives EMP.
std::string TCustomSQLParser::ResolveQualifier(const std::string& aQualifier) const {
  for (auto it = SelectCtx.rbegin(); it != SelectCtx.rend(); ++it) {
    const TSelectContext& c = **it;
    for (size_t i = 0; i < c.SelectAliases.size(); ++i)
      if (c.SelectAliases[i] == aQualifier) return c.SelectTables[i];
    for (size_t i = 0; i < c.SelectTables.size(); ++i)
      if (c.SelectTables[i] == aQualifier) return c.SelectTables[i];
  }
  return {};
}

bool TCustomSQLParser::RelationHasField(const std::string& aRelation,
                                        const std::string& aField) const {
  if (!Objs || aRelation.empty()) return false;
  if (TTblData* t = Objs->GetTable(aRelation)) return t->FieldByName(aField) != nullptr;
  if (TViwData* v = Objs->GetView(aRelation)) return v->FieldByName(aField) != nullptr;
  if (TPrcData* p = Objs->GetProcedure(aRelation))
    return p->Params.ObjectOf(aField) || p->Returns.ObjectOf(aField);
  return false;
}

// A field declared on a domain yields that domain by name. Otherwise it yields the first domain
// among the objects the field uses, or nullptr.
TDmnData* TCustomSQLParser::FieldDomain(const TFldData* aFld) {
  if (!aFld) return nullptr;
  if (aFld->FieldType == iftDomain && !aFld->DomainName.empty() && aFld->Objs())
    if (TDmnData* d = aFld->Objs()->GetDomain(aFld->DomainName)) return d;
  for (const TDependObj* e : aFld->UseOf())
    if (auto* d = dynamic_cast<TDmnData*>(e->Obj)) return d;
  return nullptr;
}

void TCustomSQLParser::LinkFieldRef(TDbObj* aDependent, const std::string& aQualifier,
                                    const std::string& aField) {
  if (!Objs) return;
  TSelectContext* c = CurrentSelectCtx();
  // With no select context, or a second pass that has no tables, an unqualified name that is not a
  // local variable can only be a generator.
  if (!c || (c->SecondPass && c->SelectTables.empty())) {
    if (aQualifier.empty() && !IsLocalVariable(aField))
      LinkDependByName(aDependent, aField, lkGenerator);
    return;
  }
  // References are linked only on the second pass, once SelectTables are known; a first-pass
  // context links nothing.
  if (!c->SecondPass || aField.empty()) return;
  auto relation = [this](const std::string& name) -> TDbObj* {
    if (name.empty()) return nullptr;
    if (TDbObj* o = Objs->GetTable(name)) return o;
    if (TDbObj* o = Objs->GetView(name)) return o;
    return Objs->GetProcedure(name);
  };
  if (aField != "*") {
    if (!aQualifier.empty()) {
      if (TDbObj* r = relation(ResolveQualifier(aQualifier))) AddDepend(aDependent, r, aField);
      return;
    }
    // An unqualified column goes to the first relation, searching from the innermost select
    // outward, that has a field of that name.
    for (auto it = SelectCtx.rbegin(); it != SelectCtx.rend(); ++it)
      for (const std::string& t : (*it)->SelectTables)
        if (RelationHasField(t, aField)) {
          AddDepend(aDependent, relation(t), aField);
          return;
        }
    return;
  }
  if (!aQualifier.empty()) {
    AddDepend(aDependent, relation(ResolveQualifier(aQualifier)), "");
    return;
  }
  // An unqualified "*" links every relation of the innermost select only. A relation that is not
  // found gives nullptr, which AddDepend ignores.
  for (const std::string& t : c->SelectTables) AddDepend(aDependent, relation(t), "");
}

void TCustomSQLParser::Link_Depend() {
  if (!Objs) return;
  // Grants are sorted before they are linked.
  Objs->SortGrants();
  // Indices on their tables and columns.
  for (TIdxData* idx : Objs->Idx) {
    TTblData* t = Objs->GetTable(idx->TblName);
    if (!t) continue;
    AddDepend(idx, t, "");
    for (TFldData* f : idx->Flds)
      if (t->FieldByName(f->ObjName())) AddDepend(idx, t, f->ObjName());
  }
  // Constraints on their tables and columns, foreign keys also on what they
  // reference. The keys a foreign key may reference, by table, in list order.
  std::unordered_map<std::string_view, std::vector<TCtrData*>> keysByTable;
  for (TCtrData* k : Objs->Ctr)
    if (k->ctType() == ctPKey || k->ctType() == ctUnique) keysByTable[k->TblName()].push_back(k);
  for (TCtrData* c : Objs->Ctr) {
    if (TTblData* t = Objs->GetTable(c->TblName())) {
      AddDepend(c, t, "");
      for (TFldData* f : c->Flds) AddDepend(c, t, f->ObjName());
    }
    if (c->ctType() != ctFKey && c->ctType() != ctReferences) continue;
    TTblData* r = Objs->GetTable(c->RefTblName());
    if (!r) continue;
    AddDepend(c, r, "");
    for (TFldData* f : c->RefFlds) AddDepend(c, r, f->ObjName());
    if (c->ctType() != ctFKey) continue;
    auto keys = keysByTable.find(c->RefTblName());
    if (keys == keysByTable.end()) continue;
    for (TCtrData* k : keys->second) {
      if (k == c) continue;
      // A key matches only if it has the same columns in the same order as the foreign key's
      // referenced columns. For example, a foreign key on T(A,B) matches a unique key T(A,B) but
      // not one on T(B,A).
      if (k->Flds.Count() != c->RefFlds.Count()) continue;
      bool same = true;
      for (int i = 0; i < k->Flds.Count() && same; ++i) same = k->Flds.Key(i) == c->RefFlds.Key(i);
      if (same) AddDepend(c, k, "");
    }
  }
  // Grants on their objects and grantees.
  for (TGntData* g : Objs->Gnt) {
    auto byKind = [this](TDbObject kind, const std::string& name) -> TDbObj* {
      switch (kind) {
        case dboTable:
          return Objs->GetTable(name);
        case dboView:
          return Objs->GetView(name);
        case dboProcedure:
          return Objs->GetProcedure(name);
        case dboTrigger:
          return Objs->GetTrigger(name);
        case dboRole:
          return Objs->GetRole(name);
        case dboUser:
          return Objs->GetUser(name);
        default:
          return nullptr;
      }
    };
    // Both the granted object and the grantee are resolved by kind. Any other kind gives nullptr,
    // and no link is made.
    AddDepend(g, byKind(g->GntObjType, g->GntObjName), "");
    AddDepend(g, byKind(g->GntUserType, g->User), "");
  }
}
