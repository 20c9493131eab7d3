// The Firebird body parser: reads the procedural language of procedure,
// trigger and view bodies, SELECTs and expressions, and records every object a
// body uses (tables and their columns, views, procedures, generators,
// exceptions, external functions, indices) as a dependency of the body's
// object. It runs over every body at the end of an extraction
// (ParseStructureBodies) and over the bodies met while a script is loaded.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "engine/script/dbcIBParser.h"

class TIbExParser : public TIbParser {
 public:
  // Deepest nesting of blocks, statements, expressions and SELECTs read
  // before a body is given up as unreadable. Firebird 3 takes 512 nested
  // BEGIN ... END blocks (two levels each here) and 256 relation contexts
  // (three levels a sub-select); a level costs up to about 2.5 KB of stack
  // under AddressSanitizer, so this bound stays within half of a thread's 8 MB.
  static constexpr int kMaxNesting = 1200;

  explicit TIbExParser(TCustomExtract* aExtractor = nullptr);

  // Errors while a body is parsed name its object; after the nesting limit
  // was met, no further error of that text is reported.
  void ErrMsg(const std::string& msg) override;
  void ParseScript(const TStringList& aScript, TCustomObjs* aObjs) override;
  void LinkFieldRef(TDbObj* aDependent, const std::string& aQualifier,
                    const std::string& aField) override;
  // Parses the text of one object for dependencies (the source is replaced).
  void ParseObjBody(TDbObj* aObj) override;
  // Parses the current source, standing on its first symbol, as aObj's body.
  void ParseObjTxt(TDbObj* aObj) override;
  // Parses aText as a text of aObj (a package's header or body, a routine's
  // body) for dependencies, as ParseObjBody does with the object's body.
  void ParseObjText(TDbObj* aObj, const std::string& aText);
  void ReadBody(TDbObj* aObj, std::int32_t aStartPos) override;
  std::string ReadDefault(TDbObj* aObj) override;
  // The condition is read for what it uses of the index's table.
  void ReadIndexCondition(TIdxData* aIdx) override;

  // The closing extraction step: parses the body of every domain, procedure,
  // trigger, view, index, computed field and check of aObjs ("Parsing
  // bodies..."), then completes the dependencies ("Linking dependencies...").
  // A body that cannot be read is reported and the next one parsed.
  void ParseStructureBodies(TCustomObjs* aObjs);
  // The parsing half of it, without log lines: every body, in the order
  // domains, procedures, triggers, views, indices, computed fields, checks.
  void ParseBodiesOf(TCustomObjs* aObjs);

  TDbObj* ParsedObj = nullptr;  // the object whose body is being parsed

 protected:
  // Nesting guard: false (after one error that ends the body) when too deep.
  bool Enter();
  void Leave() { --fDepth; }

  void ParseDeclarations();
  // DECLARE PROCEDURE / DECLARE FUNCTION inside a body, standing on the word.
  void ParseSubRoutine();
  // The routines of a package (header or body): BEGIN {PROCEDURE ... | FUNCTION ...} END.
  void ParsePackage();
  // One routine's signature and, unless it ends in ";" or is external, its body.
  void ParseRoutine(bool aFunction);
  // A bracketed parameter list: names and types (TYPE OF uses recorded),
  // defaults; the names become local variables.
  void ParseRoutineParams();
  // A data type of a variable, parameter or CAST: a domain, TYPE OF domain or
  // TYPE OF COLUMN t.c is a use of the parsed object.
  // What may follow a type in a declaration: NOT NULL, COLLATE, a default.
  void ReadTypeTail();
  void ReadTypeUse();
  void ParseBlock();
  void ParsePsqlStatement();
  void ParsePsqlStatementSafe();
  void ParseExecute();
  void ParseFor();
  void ParseWhen();
  void ParseInsert(bool aUpdateOrInsert);
  void ParseUpdate();
  void ParseDelete();
  void ParseDmlTail();
  void ParseMerge();
  // The relation a DML statement writes: linked, and pushed as the only
  // relation of a context in its second pass (popped by the caller).
  std::string ReadDmlTarget();
  void ReadIntoList();
  void ReadVariable();

  // [WITH ...] SELECT ... ; aView: a view body (WITH CHECK OPTION allowed).
  void ParseSelectOrWith(bool aView = false);
  void ParseSelect(bool aView);
  // The first pass over the select list and the FROM part: only the relations.
  void ScanRelations(TSelectContext& aCtx);
  void ParseSelectList();
  void ParseFrom();
  void ParseRelation();
  // An optional [AS] alias after a relation; empty when none (AS CURSOR and
  // the words that follow a relation are no alias).
  std::string ReadAlias();
  // The current symbol is AS and the next one CURSOR.
  bool AtAsCursor();
  // The next symbol is a string literal (a typed literal: DATE '...').
  bool PeekString();
  // ORDER BY items: expression [COLLATE] [ASC | DESC] [NULLS FIRST | LAST].
  void ParseOrderItems();
  // OVER (PARTITION BY ... ORDER BY ... frame) or OVER name after a window function.
  void ParseWindow();
  // What stands in the brackets of a window: [name] [PARTITION BY ...]
  // [ORDER BY ...] [{ROWS | RANGE} frame]; standing after "(".
  void ParseWindowSpec();
  // WINDOW name AS (spec) [, ...] of a SELECT, standing on WINDOW.
  void ParseWindowClause();
  // The current symbol is WINDOW and a window's name follows (no alias WINDOW).
  bool AtWindowClause();
  // SKIP LOCKED after WITH LOCK or a DML statement's ROWS: skipped when there.
  void SkipLocked();
  // The symbol after the current one is the word aWord.
  bool PeekWord(std::string_view aWord);
  // The symbol after the current one.
  TSymbol PeekSymbol();
  // aTest() read on the symbol after the current one; the scanner stays where it is.
  template <class TTest>
  bool PeekIs(TTest&& aTest);
  // Every column of a table or view is a use of the parsed object (RETURNING *).
  void LinkAllColumns(const std::string& aRelation);
  // RETURNING expressions [INTO variables] of a DML statement on aTarget.
  void ParseReturning(const std::string& aTarget);
  void ParsePlan();

  void ParseExpr();
  void ParseOperand();
  void ParseExprList();
  void ParseFunctionArgs(const std::string& aName);
  // The words of the cryptographic functions between their arguments
  // (USING alg, KEY k, IV v, MODE m, HASH h, ...); true when one was read.
  bool ReadCryptOption(const std::string& aName);
  void ParseContextField(bool aNew);
  // The dependency of a column reference q.f, f or q.* (f = "*").
  void FieldRef(const std::string& aQualifier, const std::string& aField);

  // Clause readers of the body parser.
  // INTO variables, when INTO stands here.
  void ParseInto();
  // aKw expression, when the keyword stands here; true when it did.
  bool ParseKwExpr(TSymbol aKw);
  // "(" SELECT ... ")" standing on "(".
  void ParseSubSelect();
  // "(" expression {"," expression} ")" standing on "("; aMayBeEmpty: "()" too.
  void ParseBracketedExprs(bool aMayBeEmpty);
  // VALUES (expressions), standing on VALUES.
  void ParseValues();
  // ROWS n [TO m], standing on ROWS.
  void ParseRows();
  // GROUP BY, PARTITION BY or ORDER BY expressions, standing on the first word.
  void ParseByList();
  // ORDER BY items with their directions, standing on ORDER.
  void ParseOrderBy();
  // column = expression {"," ...} of UPDATE and MERGE: aOnColumn(qualifier,
  // column) for each column assigned.
  template <class TOnColumn>
  void ParseAssignments(TOnColumn&& aOnColumn);
  // "(" column {"," column} ")" of aTable, standing on "(": each one is a use.
  void ReadTargetColumns(const std::string& aTable);
  // The column aColumn of the table aTable is a use of the parsed object.
  void LinkTargetColumn(const std::string& aTable, const std::string& aColumn);
  // NEW.f / OLD.f of a trigger: the column of its table or view is a use;
  // outside a trigger an error.
  void LinkContextField(const std::string& aField);
  // Opens a context of one relation whose columns are resolved at once.
  void PushRelation(const std::string& aTable, const std::string& aAlias = std::string());
  // The current statement ends here (";", the terminator, END or the text's end).
  bool AtPsqlEnd() const;

  // A package-qualified routine (name standing on the "."): the package is used.
  void LinkPackageRoutine(const std::string& aPackage);
  // A routine declared inside the body being parsed (sub-routine, routine of
  // the package): calls of it are no uses of a database object.
  bool IsLocalRoutine(const std::string& aName) const { return fLocalRoutines.contains(aName); }

  std::unordered_set<std::string> fLocalRoutines;
  std::string fReturningTarget;  // the DML target while its RETURNING list is read
  int fDepth = 0;
  bool fNestingStopped = false;  // the nesting limit was met in this body
  int fBodyErrBase = 0;          // errors in the message manager when the body began
};
