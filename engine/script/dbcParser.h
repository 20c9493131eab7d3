// The SQL parser base: the source buffer, the scanner (characters, symbols,
// identifiers, numbers, strings, comments, terminators), the reserved-word
// list, error and progress reporting, the statement hand-over and the generic
// dependency linking. TCustomParser scans; TCustomSQLParser adds comments, the
// terminator, the stack of open SELECTs and the resolution of column
// references inside them. Dialect grammars derive from TCustomSQLParser.
//
// The scanner works on bytes of UTF-8 text. It never reads outside its
// buffer: past the end the current character is 0 and the symbol <EOF>.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBOptions.h"
#include "engine/model/dbcKeywords.h"
#include "engine/model/dbcMsgMngr.h"
#include "engine/model/dbcTypes.h"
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
#include "platform/Classes.h"

class TCustomExtract;
class TStatement;

// How a stream buffer stores characters; only the string buffer is read here.
enum TScriptCodingType : std::uint8_t { sc_Ansi, sc_Unicode, scUtf8 };
UPZ_ENUM_NAMES(TScriptCodingType, "sc_Ansi", "sc_Unicode", "scUtf8");
// Where the source is held; only pb_String is used by this system.
enum TParseBufferType : std::uint8_t { pb_String, pb_Memory, pb_File };
UPZ_ENUM_NAMES(TParseBufferType, "pb_String", "pb_Memory", "pb_File");
// What the scanner traces to the debug log.
enum TDebugLogOption : std::uint8_t { dlSymbol, dlComment, dlExpr };
UPZ_ENUM_NAMES(TDebugLogOption, "dlSymbol", "dlComment", "dlExpr");
using TDebugLogOptions = TEnumSet<TDebugLogOption, std::uint8_t>;

// A symbol number: 0-29 fixed token kinds, 30 upward reserved words.
using TSymbol = std::uint8_t;
inline constexpr TSymbol syEOF = 0;
inline constexpr TSymbol syIdent = 1;
inline constexpr TSymbol syFloat = 2;
inline constexpr TSymbol syString = 3;
inline constexpr TSymbol syInteger = 4;
inline constexpr TSymbol syLParen = 5;
inline constexpr TSymbol syRParen = 6;
inline constexpr TSymbol syComma = 7;
inline constexpr TSymbol syMinus = 8;
inline constexpr TSymbol syPlus = 9;
inline constexpr TSymbol syStar = 10;
inline constexpr TSymbol sySlash = 11;
inline constexpr TSymbol syTerm = 12;
inline constexpr TSymbol sySemicolon = 13;
inline constexpr TSymbol syEqual = 14;
inline constexpr TSymbol syDot = 15;
inline constexpr TSymbol syColon = 16;
inline constexpr TSymbol syConcat = 17;
inline constexpr TSymbol syLess = 18;
inline constexpr TSymbol syGreater = 19;
inline constexpr TSymbol syLessEqual = 20;
inline constexpr TSymbol syGreaterEqual = 21;
inline constexpr TSymbol syNotEqual = 22;
inline constexpr TSymbol syEqualEqual = 23;
inline constexpr TSymbol syLBracket = 24;
inline constexpr TSymbol syRBracket = 25;
inline constexpr TSymbol syAt = 26;
inline constexpr TSymbol syBackslash = 27;
inline constexpr TSymbol syPercent = 28;
inline constexpr TSymbol syAmpersand = 29;
inline constexpr TSymbol syFirstResWord = 30;
// The pseudo-word of a character-set introducer (_ISO8859_1 'text').
inline constexpr TSymbol syCharsetIntro = syFirstResWord + kIBKeywordCount;

// The symbol of a word of the keyword table; synonyms share one. A word the
// table does not hold does not compile.
consteval TSymbol Kw(std::string_view aWord) {
  int t = IBKeywordToken(aWord);
  if (t < 0) throw "not a word of the keyword table";
  return static_cast<TSymbol>(syFirstResWord + IBKeywordBaseToken(t));
}
static_assert(syCharsetIntro < 256);

// Reserved words, sorted, each with its symbol and its token in the keyword
// table (-1 for the fixed symbol names).
class TResWordList : public TObject {
 public:
  // Files the word (kept sorted; a repeated word is filed once) and returns its index.
  int AddResWord(const std::string& aResWord, TSymbol sy, int aToken = -1);
  // The word last added with that symbol, or "<???>".
  std::string GetWordBySymbol(TSymbol aSy) const;
  void Clear();
  int Count() const { return static_cast<int>(fItems.size()); }
  // Binary search for an exact (upper-case) word; its index or -1.
  int IndexOf(std::string_view aWord) const;
  TSymbol Symbol(int i) const { return fItems.at(static_cast<size_t>(i)).Sy; }
  int Token(int i) const { return fItems.at(static_cast<size_t>(i)).Token; }

 private:
  struct TItem {
    std::string Word;
    TSymbol Sy;
    int Token;
  };
  std::vector<TItem> fItems;
  std::string fNames[256];
};

// One open SELECT while a body is parsed: the scanner state at its start (so
// that it can be scanned twice), the relations of its FROM part with their
// aliases at the same index, and whether column references are being resolved.
class TSelectContext : public TObject {
 public:
  std::int32_t SaveLine = 0, SaveChPos = 0;
  char SaveCh = 0;
  std::int32_t SaveIx = 0;
  TSymbol SaveSy = 0;
  std::int32_t SaveSyBegPos = 0;
  std::string SaveIdent;
  std::vector<std::string> SelectTables;
  std::vector<std::string> SelectAliases;
  bool SecondPass = false;
};

// Kinds of object a name may be linked to by LinkDependByName.
enum TLinkKind : std::uint16_t {
  lkTable = 1,
  lkView = 2,
  lkProcedure = 4,
  lkTrigger = 8,
  lkGenerator = 16,
  lkIndex = 32,
  lkException = 64,
  lkDomain = 128,
  lkFunction = 256,  // an external function, or a function written in PSQL
  lkPackage = 512,
  lkRelation = lkTable | lkView | lkProcedure,
};

class TCustomParser : public TObject {
 public:
  explicit TCustomParser(TCustomExtract* aExtractor = nullptr);
  ~TCustomParser() override;
  TCustomParser(const TCustomParser&) = delete;
  TCustomParser& operator=(const TCustomParser&) = delete;

  // Virtual operations, in slot order.
  virtual void SetDatabaseType(TDatabaseType Value);
  virtual bool CheckTerm();
  virtual void DoProgressUpdate(std::int32_t Value, std::int32_t MaxValue);
  virtual void DoLogNextLine(const std::string& aText);
  virtual void DoErrorMessage(const std::string& aText);
  virtual void DoDebugMessage(const std::string& aText);
  virtual TStatement* DoAddStatementText(const std::string& aText, TStatType aTyp,
                                         const std::string& aObjName, TDbObject aObjType,
                                         TDbOperation aOperation, const std::string& aOwnName);
  virtual TStatement* DoAddStatement(TStatType aTyp, const std::string& aObjName,
                                     TDbObject aObjType, TDbOperation aOperation,
                                     const std::string& aOwnName = "");
  virtual std::string GetSymbolName(TSymbol aSy) const;
  // Files the object through the extractor, else the collection; returns the
  // filed object, nullptr when refused (the object is then freed).
  virtual TDbObj* AddObj(std::unique_ptr<TDbObj> aObj);
  virtual bool Expect(TSymbol sy);
  virtual void ExpectNext(TSymbol sy);
  virtual void NextExpect(TSymbol sy);
  // "(" precision ["," scale] ")" after the next symbol; 9 and 0 without a bracket.
  virtual void ParsePrecision(std::int32_t& aPrecision, std::int32_t& aScale);
  virtual char NextChar();
  virtual char PeekChar() const;
  virtual char PeekChar2() const;
  virtual void ReadNumber();
  virtual void ReadString();
  virtual void NextSymbol();
  virtual void ReadIdent();
  virtual std::string ReadBracketed();
  virtual void SkipLine();
  virtual void ReadSymbol();
  virtual void SkipWhite();
  virtual void AfterSymbol() {}
  virtual bool SkipBlanks();
  virtual void AddResWords();
  virtual bool IsIdent(std::string_view aWord) const;
  virtual void ExpectIdent(std::string_view aWord);
  virtual void ParseScript(const TStringList& aScript, TCustomObjs* aObjs);
  virtual void ParseFile(const std::string& aFileName, TCustomObjs* aObjs);
  virtual void ParseText();
  virtual void ErrMsg(const std::string& msg);
  virtual std::string GetScriptInfo() const;
  virtual TSymbol FindResWord();
  virtual std::string GenTerm() const { return ";"; }
  virtual std::string GenComment(const std::string& aComment) const {
    return "/* " + CommentText(aComment) + " */";
  }
  virtual void Link_Depend() {}

  void WrnMsg(const std::string& WrnStr);

  // The source: loading it puts the scanner on its first character.
  void SetSourceText(std::string aText);
  const std::string& SourceText() const { return fStringBuffer; }
  std::int32_t SourceLength() const { return static_cast<std::int32_t>(fStringBuffer.size()); }
  // count characters from the 1-based index; clipped to the source.
  std::string CopySource(std::int32_t aFrom, std::int32_t aCount) const;
  // The source from aPos up to the start of the current symbol.
  std::string GetSourceFrom(std::int32_t aPos) const { return CopySource(aPos, SyBegPos - aPos); }
  void SetTermStr(const std::string& aTerm);
  const std::string& TermStr() const { return fTermStr; }
  // Ends the scan: the current symbol becomes <EOF> for good.
  void JumpToEnd();
  bool AtEnd() const { return ch == 0 && ix > SourceLength(); }

  // Dependencies (both objects must be given; recorded once per use).
  void AddDepend(TDbObj* aDependent, TDbObj* aUsed, const std::string& aFldName = "");
  // Links the object of that name among the kinds (first found in the order
  // table, view, procedure, trigger, generator, index, exception, domain,
  // function); names beginning with RDB$ and the object itself are skipped.
  TDbObj* LinkDependByName(TDbObj* aDependent, const std::string& aName, unsigned aKinds);
  // A function of the collection by name: an external one, or one of any
  // list whose objects are functions (those written in PSQL); nullptr if none.
  TDbObj* FindFunction(const std::string& aName) const;
  // A package of the collection by name; nullptr if none.
  TDbObj* FindPackage(const std::string& aName) const;

  // Properties.
  TCustomExtract* Extractor() const { return fExtractor; }
  const std::string& ScriptFileName() const { return fScriptFileName; }
  void SetScriptFileName(const std::string& v) { fScriptFileName = v; }
  std::int32_t PosX() const { return ChPos - 1; }
  std::int32_t PosY() const { return Line; }
  TMsgManager* MsgManager() const { return fMsgMngr.get(); }
  TDatabaseType DatabaseType() const { return fDatabaseType; }
  std::string db_prefix() const;
  bool UpdateProgress() const { return fUpdateProgress; }
  void SetUpdateProgress(bool v) { fUpdateProgress = v; }
  TCustomObjs* GetObjs() const { return Objs; }
  void SetObjs(TCustomObjs* v) { Objs = v; }
  const TResWordList& ResWordList() const { return *fResWordList; }

  void SetOnErrorMessage(TErrorMessageEvent e) { fOnErrorMessage = std::move(e); }
  void SetOnLogNextLine(TLogNextLineEvent e) { fOnLogNextLine = std::move(e); }
  void SetOnDebugMessage(TLogNextLineEvent e) { fOnDebugMessage = std::move(e); }
  void SetOnProgressUpdate(TProgressUpdateEvent e) { fOnProgressUpdate = std::move(e); }
  void SetOnAddStatement(TAddStatementEvent e) { fOnAddStatement = std::move(e); }

 protected:
  TCustomExtract* fExtractor;
  std::string fTermStr = ";";
  std::int32_t fTermStrLen = 1;
  TDatabaseType fDatabaseType = dbAbstract;
  TScriptCodingType fScriptCoding = sc_Unicode;
  TResWordList* aResWordList = nullptr;  // second reference, checked at destruction
  bool fUpdateProgress = true;
  TParseBufferType fParseBuffer = pb_String;
  std::string fStringBuffer;

 public:
  char ch = 0;                   // current character; 0 at the end
  std::int32_t fLinesCount = 0;  // lines of the source (progress maximum)
  std::int32_t Line = 1;         // current line, from 1
  std::int32_t ChPos = 1;        // current column, from 1
  std::int32_t ix = 1;           // 1-based index of the character after ch
  TSymbol Sy = syEOF;            // current symbol
  std::string SyResWord;         // display name of the current symbol
  std::int32_t SyBegPos = 1;     // 1-based index where the current symbol starts
  std::int32_t StBegPos = 1, StEndPos = 1;
  std::string Ident;  // last identifier (upper-cased when not a reserved word)
  std::int32_t IntVal = 0;
  std::string StrVal;  // content of the last string, or the text of the last number
  char StrQuoteCh = 0;
  double FloatVal = 0;
  TCustomObjs* Objs = nullptr;  // the collection being filled or linked
  TDebugLogOptions DebugLogOptions;

 protected:
  std::string fScriptFileName;
  std::unique_ptr<TMsgManager> fMsgMngr;
  std::unique_ptr<TResWordList> fResWordList;
  TErrorMessageEvent fOnErrorMessage;
  TLogNextLineEvent fOnLogNextLine;
  TLogNextLineEvent fOnDebugMessage;
  TProgressUpdateEvent fOnProgressUpdate;
  TAddStatementEvent fOnAddStatement;

  // The number of the symbol a single character stands for, or 0xFF.
  static TSymbol CharSymbol(char c);
  static bool IsIdentStart(char c);
  static bool IsIdentChar(char c);
  static bool IsDigit(char c);
  static bool IsBlank(char c);
};

class TCustomSQLParser : public TCustomParser {
 public:
  explicit TCustomSQLParser(TCustomExtract* aExtractor = nullptr);
  ~TCustomSQLParser() override;

  bool SkipBlanks() override;
  void ReadSymbol() override;
  void ParseScript(const TStringList& aScript, TCustomObjs* aObjs) override;
  void Link_Depend() override;

  // Virtual operations appended, in slot order.
  virtual bool ReadComment();
  // Reads symbols until the current one is among aSymbols or the text ends.
  virtual void SkipTo(std::initializer_list<TSymbol> aSymbols);
  virtual std::string GetSourceFromPos(std::int32_t aPos) const { return GetSourceFrom(aPos); }
  // Records the use of a column (or "*") met in a body, resolved against the
  // open SELECTs.
  virtual void LinkFieldRef(TDbObj* aDependent, const std::string& aQualifier,
                            const std::string& aField);
  virtual std::string QuoteIdent(const std::string& aIdent) const { return aIdent; }
  virtual void ParseObjBody(TDbObj* /*aObj*/) {}
  virtual void ParseObjTxt(TDbObj* /*aObj*/) {}

  // Saves (restores) the scanner state to (from) a SELECT context.
  void SaveState(TSelectContext& aCtx) const;
  void RestoreState(const TSelectContext& aCtx);
  TSelectContext* PushSelectCtx();
  void PopSelectCtx();
  TSelectContext* CurrentSelectCtx() const {
    return SelectCtx.empty() ? nullptr : SelectCtx.back().get();
  }
  bool IsLocalVariable(const std::string& aName) const { return LocalVariables.contains(aName); }

  TConnectionOptions& ConnectionOptions() { return *fConnectionOptions; }
  // The domain a field uses, found through its dependency entries; nullptr when none.
  static TDmnData* FieldDomain(const TFldData* aFld);

 protected:
  // The relation an alias or relation name stands for, searched from the
  // innermost SELECT outwards; empty when none.
  std::string ResolveQualifier(const std::string& aQualifier) const;
  // True when the relation (table, view or procedure) has that column or parameter.
  bool RelationHasField(const std::string& aRelation, const std::string& aField) const;
  std::unique_ptr<TConnectionOptions> fConnectionOptions;

 public:
  std::string Comment;  // text of the last comment
  std::unique_ptr<TFldData> TempVar;
  std::vector<std::unique_ptr<TSelectContext>> SelectCtx;
  std::int32_t SelectCtxSize() const { return static_cast<std::int32_t>(SelectCtx.size()); }
  std::unordered_set<std::string> LocalVariables;
};
