// The Firebird script parser: splits a Firebird script into statements,
// classifies each one and hands it over (OnAddStatement), follows the
// script-control statements (SET TERM, SET NAMES, SET SQL DIALECT, CONNECT,
// CREATE DATABASE, SET AUTODDL, COMMIT, ...), builds model objects from the
// DDL it reads, and completes the structure's dependencies once every body is
// parsed (Link_Depend). The reserved words are the shared keyword table of
// dbcKeywords.h, filtered by the keyword set of the server version.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "engine/objects/dbcComp_Tbl.h"
#include "engine/script/dbcParser.h"

class TIbParser : public TCustomSQLParser {
 public:
  explicit TIbParser(TCustomExtract* aExtractor = nullptr);
  ~TIbParser() override;

  void AddResWords() override;
  TSymbol FindResWord() override;
  void ReadSymbol() override;
  // AutoDDL on, SQL dialect 1, terminator ";", then the base parse; the
  // collection takes the server options afterwards.
  void ParseScript(const TStringList& aScript, TCustomObjs* aObjs) override;
  void ParseText() override;
  std::string QuoteIdent(const std::string& aIdent) const override;
  std::string GetScriptInfo() const override;
  void Link_Depend() override;

  // Virtual operations added, in slot order.
  // Reads the body of a procedure, trigger, view, computed field, index or check
  // and stores it as the object's body. aStartPos -1: from after the current symbol.
  virtual void ReadBody(TDbObj* aObj, std::int32_t aStartPos);
  // Reads a default value standing on its first symbol; returns its source text.
  virtual std::string ReadDefault(TDbObj* aObj);
  // Reads the condition of a partial index (CREATE INDEX ... WHERE c), standing
  // on its first symbol, up to the terminator.
  virtual void ReadIndexCondition(TIdxData* aIdx);

  // The current symbol is the word aWord, whether the keyword table of the
  // server's version holds it or not (SQL, LATERAL, WINDOW, SKIP, ...).
  bool IsWord(std::string_view aWord) const;
  // SQL SECURITY {DEFINER | INVOKER} of a CREATE statement's header, when it stands here.
  void SkipSqlSecurity();

  TIBServerOptions& IBServerOptions() { return *fIBServerOptions; }
  const TIBServerOptions& IBServerOptions() const { return *fIBServerOptions; }
  TIBSQLServerVersionType ServerVersion() const { return fIBServerOptions->SQLServerVersion(); }
  TStatement* LastStatement() const { return fStatement; }

  std::string TableName;  // the table being read, shown in error positions
  std::string FieldName;  // the field being read
  bool AutoDDL = true;
  bool SQLDialectSet = false;  // the script had SET SQL DIALECT
  int DeclaredSQLDialect = 0;  // the dialect its last SET SQL DIALECT named
  // Non-zero: the script is read in this SQL dialect from its start, and SET
  // SQL DIALECT only records what it names (DeclaredSQLDialect).
  int FixedSQLDialect = 0;
  bool CharSetSet = false;  // the script had SET NAMES or a DEFAULT CHARACTER SET

 protected:
  // The current symbol is the keyword, or an identifier spelt as it (for the
  // words a server version does not reserve).
  bool IsKw(TSymbol aKw) const;
  // Reads a name (identifier, keyword used as a name, or quoted identifier)
  // and moves past it; empty with an error when there is none.
  std::string ReadName();
  // Ends a statement on its terminator: hands it over (unless aHandOver is
  // false) and reads the next symbol. A missing terminator is reported and the
  // text up to the next terminator skipped.
  TStatement* EndStatement(bool aHandOver, TStatType aTyp = stStatement,
                           const std::string& aObjName = "", TDbObject aObjType = dboUnknown,
                           TDbOperation aOperation = odbUnknown, const std::string& aOwnName = "");
  // Skips to the terminator and hands the statement over.
  TStatement* SkipStatement(bool aHandOver, TStatType aTyp = stStatement,
                            const std::string& aObjName = "", TDbObject aObjType = dboUnknown,
                            TDbOperation aOperation = odbUnknown);

  // A q'{...}' string literal, standing on the q.
  void ReadQuotedLiteral();

  // Clause readers the script reader and the body parser share.
  // The keyword aKw: moved past when it stands here, else reported missing.
  void ReadKw(TSymbol aKw);
  // The keyword aKw, reported when missing; moves on by one symbol either way.
  void ExpectKwNext(TSymbol aKw);
  // NOT NULL, when it stands here (NOT alone is taken too).
  void SkipNotNull();
  // The "(n)" after CURRENT_TIME, LOCALTIMESTAMP, ...: moves past the word
  // and the bracketed precision when there is one.
  void SkipTimePrecision();
  // Skips a bracketed group standing on "(", nested brackets included; with
  // aStopAtTerm it ends at the terminator too.
  void SkipBracketed(bool aStopAtTerm = false);
  // The table, else the view, of that name; nullptr when none (or no collection).
  TDbObj* FindTableOrView(const std::string& aName) const;
  // "(" name {"," name} ")" standing on "(": aOnName(name) for each name.
  // The list ends at a symbol that is no name, or, where a name would start,
  // at one of aStops; the ")" is expected after it.
  template <class TOnName>
  void ReadNameList(std::initializer_list<TSymbol> aStops, TOnName&& aOnName) {
    NextSymbol();  // past "("
    auto stopsHere = [&] {
      for (TSymbol s : aStops)
        if (Sy == s) return true;
      return false;
    };
    while (!stopsHere()) {
      std::string name = ReadName();
      if (name.empty()) break;
      aOnName(name);
      if (Sy != syComma) break;
      NextSymbol();
    }
    ExpectNext(syRParen);
  }

  void ParseStatement();
  void ParseDatabaseDecl(TStatType aTyp);
  void ParseSet();
  void ParseCreate(bool aRecreate);
  void ParseAlter();
  void ParseDrop();
  void ParseDescribe();
  void ParseCreateTable(bool aGlobalTemporary);
  void ParseAlterTable();
  void ParseCreateIndex();
  void ParseCreateDomain();
  void ParseException(bool aAlter);
  void ParseCreateGenerator();
  void ParseProcedure(bool aAlter);
  void ParseTrigger(bool aAlter);
  void ParseView();
  void ParseExternalFunction();
  // CREATE / ALTER / RECREATE FUNCTION (a function written in PSQL, or one of
  // an external engine), standing on FUNCTION.
  void ParseFunction(TDbOperation aOperation);
  // CREATE / ALTER / RECREATE PACKAGE [BODY], standing on PACKAGE.
  void ParsePackageDdl(TDbOperation aOperation);
  void ParseExecuteBlock();
  // Reads a bracketed parameter list into the procedure's inputs or outputs.
  void ReadParams(TPrcData* aPrc, bool aReturns);
  // A field declaration: name, then ReadDataType. aOwner: the table, view,
  // procedure or domain it belongs to.
  std::unique_ptr<TFldData> ReadFieldDecl(TDbObj* aOwner);
  // The data type and the attributes after it. aDomain: reading a domain;
  // aTypeOnly: the type and its character set alone (a CAST, a variable).
  void ReadDataType(TFldData* aFld, TDbObj* aOwner, bool aDomain, bool aTypeOnly = false);
  // A constraint standing on CONSTRAINT, PRIMARY, UNIQUE, FOREIGN, REFERENCES
  // or CHECK; aColumn names the column of a column constraint. Adds it to the
  // collection; hands its statement over when aHandOver.
  // aNotNullOf: the column being read, which a "CONSTRAINT name NOT NULL"
  // names its NOT NULL for.
  void ReadConstraint(const std::string& aTable, const std::string& aColumn, bool aHandOver,
                      TFldData* aNotNullOf = nullptr);
  // "(" name {"," name} ")" into the list, as fields named so.
  void ReadFieldList(TFldList& aList);

  std::unique_ptr<TIBServerOptions> fIBServerOptions;
  TStatement* fStatement = nullptr;
  bool fStatementEnded = false;             // the statement being read met its terminator
  std::unique_ptr<TTblData> fScratchTable;  // columns of a table the collection refused
};
