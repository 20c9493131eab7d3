// The SELECT part of the Firebird body parser: WITH, SELECT, its relations,
// ORDER BY, windows and PLAN.
#include "engine/script/dbcIBExParser.h"

#include <array>
#include <string_view>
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
#include "platform/StrUtils.h"

#include "engine/script/dbcIBExParser_words.h"

using ibex::IsClauseWord;

// Reads an optional WITH [RECURSIVE] list of named sub-selects, each as name, an optional
// bracketed column list, AS and a bracketed SELECT, and then the main SELECT. When Enter fails
// nothing is read and Leave is not called; every other path ends in Leave, so the two stay paired.
void TIbExParser::ParseSelectOrWith(bool aView) {
  if (!Enter()) return;
  if (IsKw(Kw("WITH"))) {
    NextSymbol();
    if (IsIdent("RECURSIVE")) NextSymbol();
    for (;;) {
      ReadName();
      // The column names are skipped, not read; only the sub-select body is parsed.
      if (Sy == syLParen) SkipBracketed();
      ReadKw(Kw("AS"));
      // A missing "(" after AS is reported and ends the list, but the main SELECT is still
      // attempted.
      if (Sy != syLParen) {
        Expect(syLParen);
        break;
      }
      ParseSubSelect();
      // A comma starts the next named sub-select; anything else leaves the cursor on the main
      // SELECT.
      if (Sy != syComma) break;
      NextSymbol();
    }
  }
  ParseSelect(aView);
  Leave();
}

// Expects to stand on "(": it steps past it, reads a full SELECT or WITH, and then expects the
// closing ")".
void TIbExParser::ParseSubSelect() {
  NextSymbol();  // past "("
  ParseSelectOrWith();
  ExpectNext(syRParen);
}

// Reads ROWS m and then an optional TO n.
void TIbExParser::ParseRows() {
  NextSymbol();  // past ROWS
  ParseExpr();
  ParseKwExpr(Kw("TO"));
}

// Shared by GROUP BY and PARTITION BY: it stands on the first word, and a missing BY is tolerated.
void TIbExParser::ParseByList() {
  NextSymbol();
  if (IsKw(Kw("BY"))) NextSymbol();
  ParseExprList();
}

// Shared by the statement's ORDER BY and by window specifications; the BY may be missing.
void TIbExParser::ParseOrderBy() {
  NextSymbol();  // past ORDER
  if (IsKw(Kw("BY"))) NextSymbol();
  ParseOrderItems();
}

// Reads the relations first so that column names in the select list, which comes before FROM, can
// be resolved. ScanRelations fills this SELECT's context with relation names and aliases, then
// RestoreState rewinds to SELECT and the list is read again. Any context left above this one is
// popped at the end, so the stack is back at its depth on entry.
void TIbExParser::ParseSelect(bool aView) {
  if (!IsKw(Kw("SELECT"))) {
    Expect(Kw("SELECT"));
    return;
  }
  TSelectContext* ctx = PushSelectCtx();
  // The depth that includes this SELECT's own context; nested contexts above it are removed before
  // returning.
  size_t level = SelectCtx.size();
  // Stores the position of SELECT in the context, so that the second reading can rewind to it.
  SaveState(*ctx);
  ScanRelations(*ctx);
  // The second scan resolves the column references; after an error in this
  // body the scan goes on from the end of the FROM part without them.
  if (fMsgMngr->ErrCount() == fBodyErrBase) {
    RestoreState(*ctx);
    // Marks the rewound reading, so that column references are now resolved against the relations
    // already collected.
    ctx->SecondPass = true;
    NextSymbol();  // past SELECT
    ParseSelectList();
    ParseInto();
    if (IsKw(Kw("FROM"))) {
      NextSymbol();
      ParseFrom();
    }
  }
  ParseKwExpr(Kw("WHERE"));
  if (IsKw(Kw("GROUP"))) ParseByList();
  ParseKwExpr(Kw("HAVING"));
  // WINDOW counts as a clause only when a name follows it; otherwise it may be an alias.
  if (AtWindowClause()) ParseWindowClause();
  if (IsKw(Kw("PLAN"))) ParsePlan();
  // An unbracketed branch is read by a recursive ParseSelect, which also takes any ORDER BY, ROWS,
  // OFFSET or FETCH after it. The checks below therefore find these only after a bracketed branch
  // or when there is no UNION.
  if (IsKw(Kw("UNION"))) {
    NextSymbol();
    if (IsKw(Kw("ALL")) || IsKw(Kw("DISTINCT"))) NextSymbol();
    // The next SELECT sees only its own relations.
    std::unique_ptr<TSelectContext> mine = std::move(SelectCtx.back());
    SelectCtx.pop_back();
    if (Sy == syLParen)
      ParseSubSelect();
    else
      ParseSelect(false);
    // Puts this SELECT's context back on the stack, so that the pops at the end remove it as
    // usual.
    SelectCtx.push_back(std::move(mine));
  }
  if (IsKw(Kw("ORDER"))) ParseOrderBy();
  // Reads ROWS m [TO n], then an optional BY expression, PERCENT and WITH TIES.
  if (IsKw(Kw("ROWS"))) {
    ParseRows();
    ParseKwExpr(Kw("BY"));
    if (IsKw(Kw("PERCENT"))) NextSymbol();
    // In a view a WITH here is left alone, because it begins WITH CHECK OPTION, which is read
    // below.
    if (IsKw(Kw("WITH")) && !aView) {
      NextSymbol();
      if (IsKw(Kw("TIES"))) NextSymbol();
    }
  }
  // OFFSET is tested as a plain identifier and not as a keyword symbol.
  if (IsIdent("OFFSET")) {  // OFFSET n {ROW | ROWS}
    NextSymbol();
    ParseExpr();
    if (IsKw(Kw("ROWS")) || IsIdent("ROW")) NextSymbol();
  }
  if (IsKw(Kw("FETCH"))) {  // FETCH {FIRST | NEXT} [n] {ROW | ROWS} ONLY
    NextSymbol();
    if (IsIdent("FIRST") || IsIdent("NEXT"))
      NextSymbol();
    else
      ErrMsg("Must be: FETCH FIRST / FETCH NEXT");
    // The count is optional: FETCH FIRST ROW ONLY goes straight from FIRST to ROW with no
    // expression parsed.
    if (!IsKw(Kw("ROWS")) && !IsIdent("ROW")) ParseExpr();
    if (IsKw(Kw("ROWS")) || IsIdent("ROW")) NextSymbol();
    if (IsIdent("ONLY"))
      NextSymbol();
    else
      ErrMsg("Must be: ONLY (" + GetSymbolName(Sy) + ")");
  }
  if (IsKw(Kw("FOR"))) {
    // FOR UPDATE [OF columns]; a FOR of the surrounding statement is not ours.
    TSelectContext probe;
    SaveState(probe);
    NextSymbol();
    if (IsKw(Kw("UPDATE"))) {
      NextSymbol();
      if (IsKw(Kw("OF"))) {
        NextSymbol();
        ParseExprList();
      }
    } else {
      // Rewinds to the FOR, so that the statement around this SELECT can read it.
      RestoreState(probe);
    }
  }
  if (IsKw(Kw("WITH"))) {
    NextSymbol();
    // Reads WITH LOCK with an optional SKIP LOCKED; CHECK OPTION is accepted only in a view.
    if (IsIdent("LOCK")) {
      NextSymbol();
      SkipLocked();
    } else if (aView && IsKw(Kw("CHECK"))) {
      NextSymbol();
      if (IsKw(Kw("OPTION"))) NextSymbol();
    } else {
      ErrMsg("Must be: WITH LOCK / WITH CHECK OPTION");
    }
  }
  // INTO may also stand after the locking clauses, so it is tried again here.
  ParseInto();
  // The two steps pass AS and CURSOR; the cursor's name is then read.
  if (AtAsCursor()) {  // FOR SELECT ... AS CURSOR name
    NextSymbol();
    NextSymbol();
    ReadName();
  }
  while (SelectCtx.size() > level) PopSelectCtx();
  PopSelectCtx();
}

// Reads comma-separated items of the form expression [COLLATE name] [ASC | DESC] [NULLS FIRST |
// LAST]. A wrong word after NULLS is reported, and reading goes on with the next item.
void TIbExParser::ParseOrderItems() {
  for (;;) {
    ParseExpr();
    if (IsKw(Kw("COLLATE"))) {
      NextSymbol();
      ReadName();
    }
    if (IsKw(Kw("ASC")) || IsKw(Kw("DESC"))) NextSymbol();
    if (IsIdent("NULLS")) {
      NextSymbol();
      if (IsIdent("FIRST") || IsIdent("LAST"))
        NextSymbol();
      else
        ErrMsg("Must be: NULLS FIRST / NULLS LAST (order by clause).");
    }
    if (Sy != syComma) break;
    NextSymbol();
  }
}

// After OVER comes either a window name, read as a name, or a bracketed specification, which must
// end with ")".
void TIbExParser::ParseWindow() {
  NextSymbol();          // past OVER
  if (Sy != syLParen) {  // a named window
    ReadName();
    return;
  }
  NextSymbol();
  ParseWindowSpec();
  ExpectNext(syRParen);
}

// An identifier at the start names a window to refine, unless it is PARTITION, ROWS or RANGE.
// ORDER is a keyword and so never looks like that name. Example: ROWS BETWEEN 2 PRECEDING AND
// CURRENT ROW. Bound 0 reads the operand 2 and then PRECEDING; bound 1 reads AND, then CURRENT
// ROW, and skips the PRECEDING/FOLLOWING check through continue.
void TIbExParser::ParseWindowSpec() {
  // The window it refines.
  if (Sy == syIdent && !IsWord("PARTITION") && !IsWord("ROWS") && !IsWord("RANGE")) ReadName();
  if (IsWord("PARTITION")) ParseByList();
  if (IsKw(Kw("ORDER"))) ParseOrderBy();
  if (!IsWord("ROWS") && !IsWord("RANGE")) return;
  // The frame: {ROWS | RANGE} {bound | BETWEEN bound AND bound}, a bound
  // being UNBOUNDED {PRECEDING | FOLLOWING}, CURRENT ROW or n {PRECEDING | FOLLOWING}.
  NextSymbol();
  const bool between = IsKw(Kw("BETWEEN"));
  if (between) NextSymbol();
  // One bound is read, or two when BETWEEN stands, with AND required before the second.
  for (int bound = 0; bound < (between ? 2 : 1); ++bound) {
    if (bound == 1) ReadKw(Kw("AND"));
    if (IsWord("UNBOUNDED")) {
      NextSymbol();
    } else if (IsKw(Kw("CURRENT"))) {
      NextSymbol();
      if (IsWord("ROW"))
        NextSymbol();
      else
        ErrMsg("Must be: CURRENT ROW (" + GetSymbolName(Sy) + ")");
      continue;
    } else {
      // The offset: ParseExpr would take AND and the bound's words for its own.
      ParseOperand();
    }
    if (IsWord("PRECEDING") || IsWord("FOLLOWING"))
      NextSymbol();
    else
      ErrMsg("Must be: PRECEDING / FOLLOWING (" + GetSymbolName(Sy) + ")");
  }
}

// One-symbol lookahead: the test runs while Sy holds the symbol after the current one, and the
// saved position is restored afterwards, so the parser is left where it was.
template <class TTest>
bool TIbExParser::PeekIs(TTest&& aTest) {
  TSelectContext probe;
  SaveState(probe);
  NextSymbol();
  const bool is = aTest();
  RestoreState(probe);
  return is;
}

// A WINDOW followed by an identifier or a double-quoted name starts a window clause. ReadAlias
// relies on this test to keep such a WINDOW from being taken as an alias.
bool TIbExParser::AtWindowClause() {
  return IsWord("WINDOW") &&
         PeekIs([this] { return Sy == syIdent || (Sy == syString && StrQuoteCh == '"'); });
}

// Reads WINDOW name AS (specification), repeated after commas. A missing "(" is reported and ends
// the clause.
void TIbExParser::ParseWindowClause() {
  NextSymbol();  // past WINDOW
  for (;;) {
    ReadName();
    ReadKw(Kw("AS"));
    if (Sy != syLParen) {
      Expect(syLParen);
      return;
    }
    NextSymbol();
    ParseWindowSpec();
    ExpectNext(syRParen);
    if (Sy != syComma) break;
    NextSymbol();
  }
}

void TIbExParser::SkipLocked() {
  // Both words must stand together; a lone SKIP is left for whatever follows.
  if (!IsWord("SKIP") || !PeekWord("LOCKED")) return;
  NextSymbol();
  NextSymbol();
}

bool TIbExParser::PeekWord(std::string_view aWord) {
  return PeekIs([&] { return IsWord(aWord); });
}

TSymbol TIbExParser::PeekSymbol() {
  TSymbol next = syEOF;
  // PeekIs always calls the test, so next is always replaced by the following symbol.
  PeekIs([&] {
    next = Sy;
    return true;
  });
  return next;
}

// Makes the parsed object depend on a table or view as a whole (empty column name) and on each of
// its columns. Tables are looked up first. Nothing is linked when Objs is absent, the name is
// empty, or neither a table nor a view has that name.
void TIbExParser::LinkAllColumns(const std::string& aRelation) {
  if (!Objs || aRelation.empty()) return;
  if (TTblData* t = Objs->GetTable(aRelation)) {
    AddDepend(ParsedObj, t, "");
    for (TFldData* f : t->Flds) AddDepend(ParsedObj, t, f->ObjName());
  } else if (TViwData* v = Objs->GetView(aRelation)) {
    AddDepend(ParsedObj, v, "");
    for (TFldData* f : v->Flds) AddDepend(ParsedObj, v, f->ObjName());
  }
}

bool TIbExParser::AtAsCursor() {
  return IsKw(Kw("AS")) && PeekIs([this] { return IsKw(Kw("CURSOR")); });
}

bool TIbExParser::PeekString() {
  return PeekSymbol() == syString;
}

// Returns the alias, or an empty string when none follows. AS CURSOR is left for ParseSelect. Only
// a plain identifier becomes an alias, and the listed words that may follow a relation are
// refused.
std::string TIbExParser::ReadAlias() {
  if (AtAsCursor()) return {};
  if (IsKw(Kw("AS"))) NextSymbol();
  // Words that may follow a relation and are not reserved in every version.
  if (Sy != syIdent || IsIdent("OFFSET") || IsKw(Kw("FETCH")) || IsIdent("RETURNING") ||
      IsIdent("MATCHING") || AtWindowClause() || (IsIdent("SKIP") && PeekWord("LOCKED")))
    return {};
  // Copied before NextSymbol overwrites Ident.
  std::string alias = Ident;
  NextSymbol();
  return alias;
}

// Expects to stand on the dot after a package name. It links the package only; the routine name is
// left for the caller to read.
void TIbExParser::LinkPackageRoutine(const std::string& aPackage) {
  NextSymbol();  // past "."
  if (TDbObj* p = FindPackage(aPackage)) AddDepend(ParsedObj, p, "");
}

// The first reading of a SELECT. It skips the select list to FROM and records each relation into
// SelectTables and SelectAliases, which grow together so that entry i of one pairs with entry i of
// the other. A ")" at depth 0 ends the SELECT, as in a sub-select without FROM.
void TIbExParser::ScanRelations(TSelectContext& aCtx) {
  // The select list is skipped up to FROM at bracket depth 0; the FROM of
  // NTH_VALUE (...) FROM {FIRST | LAST} OVER is the function's.
  int depth = 0;
  bool afterBracket = false;
  NextSymbol();
  while (Sy != syEOF && Sy != syTerm) {
    if (Sy == syLParen) ++depth;
    if (Sy == syRParen) {
      if (depth == 0) return;
      --depth;
    }
    // Example: in NTH_VALUE(x, 2) FROM FIRST OVER (...), the FROM comes right after ")" and is
    // followed by FIRST, so it belongs to the function and scanning goes on.
    if (depth == 0 && (IsKw(Kw("FROM")) || Sy == sySemicolon) &&
        !(afterBracket && IsKw(Kw("FROM")) && (PeekWord("FIRST") || PeekWord("LAST"))))
      break;
    afterBracket = Sy == syRParen;
    NextSymbol();
  }
  if (!IsKw(Kw("FROM"))) return;
  NextSymbol();
  for (;;) {
    // LATERAL is skipped only before "("; elsewhere it may name a relation.
    if (IsWord("LATERAL") && PeekSymbol() == syLParen) NextSymbol();
    if (Sy == syLParen) {
      // A derived table or a bracketed join: its alias is all that counts here.
      SkipBracketed();
      std::string alias = ReadAlias();
      if (!alias.empty()) {
        aCtx.SelectTables.emplace_back();
        aCtx.SelectAliases.push_back(alias);
      }
    } else if (Sy == syIdent || (Sy >= syFirstResWord && !IsClauseWord(Sy) && Sy != syTerm)) {
      // Keywords are uppercased, so the same word gives the same name however it was typed.
      std::string r = Sy == syIdent ? Ident : upz::UpperCase(Ident);
      NextSymbol();
      if (Sy == syDot) {  // a procedure of a package: its columns are unknown here
        LinkPackageRoutine(r);
        ReadName();
        r.clear();
      } else if (!IsLocalRoutine(r)) {
        LinkDependByName(ParsedObj, r, lkRelation);
      } else {
        r.clear();  // a sub-procedure: its columns are no database object's
      }
      if (Sy == syLParen) SkipBracketed();  // procedure arguments
      std::string alias = ReadAlias();
      // Pushed even when the name or alias is empty, so that the two lists stay aligned.
      aCtx.SelectTables.push_back(r);
      aCtx.SelectAliases.push_back(alias);
    } else {
      return;
    }
    // Up to the next relation: join words, ON conditions (skipped here).
    depth = 0;
    for (;;) {
      if (Sy == syEOF || Sy == syTerm) return;
      if (Sy == syLParen) {
        ++depth;
      } else if (Sy == syRParen) {
        if (depth == 0) return;
        --depth;
      } else if (depth == 0) {
        if (Sy == syComma || IsKw(Kw("JOIN"))) {
          NextSymbol();
          break;
        }
        if (IsKw(Kw("WHERE")) || IsKw(Kw("GROUP")) || IsKw(Kw("HAVING")) || IsKw(Kw("PLAN")) ||
            IsKw(Kw("UNION")) || IsKw(Kw("ORDER")) || IsKw(Kw("ROWS")) || IsKw(Kw("INTO")) ||
            IsKw(Kw("FOR")) || IsKw(Kw("WITH")) || IsKw(Kw("DO")) || IsIdent("OFFSET") ||
            IsKw(Kw("FETCH")) || AtWindowClause() || Sy == sySemicolon)
          return;
      }
      NextSymbol();
    }
  }
}

// Leading DISTINCT, ALL, FIRST n and SKIP n are accepted in any order and repetition. Each count
// is read as a single operand.
void TIbExParser::ParseSelectList() {
  for (;;) {
    if (IsKw(Kw("DISTINCT")) || IsKw(Kw("ALL"))) {
      NextSymbol();
      continue;
    }
    if (IsIdent("FIRST") || IsIdent("SKIP")) {
      NextSymbol();
      ParseOperand();
      continue;
    }
    break;
  }
  for (;;) {
    ParseExpr();
    if (IsKw(Kw("AS"))) NextSymbol();
    // Only a plain identifier is taken as a column alias.
    if (Sy == syIdent) NextSymbol();  // the column's alias
    if (Sy != syComma) break;
    NextSymbol();
  }
}

// The second reading of FROM: comma-separated relations, each followed by any chain of [NATURAL]
// [INNER | CROSS | LEFT | RIGHT | FULL [OUTER]] JOIN relation [ON expression | USING (columns)]. A
// join type without JOIN is reported, and the relation after it is still read.
void TIbExParser::ParseFrom() {
  for (;;) {
    ParseRelation();
    for (;;) {
      if (IsKw(Kw("NATURAL"))) NextSymbol();
      bool join = false;
      if (IsKw(Kw("INNER")) || IsKw(Kw("CROSS"))) {
        NextSymbol();
        join = true;
      } else if (IsKw(Kw("LEFT")) || IsKw(Kw("RIGHT")) || IsKw(Kw("FULL"))) {
        NextSymbol();
        if (IsKw(Kw("OUTER"))) NextSymbol();
        join = true;
      }
      if (IsKw(Kw("JOIN"))) {
        NextSymbol();
        join = true;
      } else if (join) {
        Expect(Kw("JOIN"));
      }
      if (!join) break;
      ParseRelation();
      // After an ON condition the loop looks for a further join.
      if (ParseKwExpr(Kw("ON"))) continue;
      if (IsKw(Kw("USING"))) {
        NextSymbol();
        if (Sy == syLParen) SkipBracketed();
      }
    }
    if (Sy != syComma) break;
    NextSymbol();
  }
}

// In this reading a derived table is parsed by a recursive SELECT with its own context, and a
// bracketed join by ParseFrom. Aliases are read and dropped, because ScanRelations has already
// recorded them.
void TIbExParser::ParseRelation() {
  if (!Enter()) return;
  // A LATERAL derived table sees the relations before it, as every derived
  // table here does.
  if (IsWord("LATERAL") && PeekSymbol() == syLParen) NextSymbol();
  if (Sy == syLParen) {
    NextSymbol();
    if (IsKw(Kw("SELECT")) || IsKw(Kw("WITH")))
      ParseSelectOrWith();
    else
      ParseFrom();  // a bracketed join
    ExpectNext(syRParen);
    ReadAlias();
    if (Sy == syLParen) SkipBracketed();  // the derived table's column names
  } else if (Sy == syIdent || (Sy >= syFirstResWord && !IsClauseWord(Sy))) {
    std::string r = Sy == syIdent ? Ident : upz::UpperCase(Ident);
    NextSymbol();
    if (Sy == syDot) {  // a procedure of a package
      LinkPackageRoutine(r);
      ReadName();
    } else if (!IsLocalRoutine(r)) {
      LinkDependByName(ParsedObj, r, lkRelation);
    }
    // A selectable procedure's arguments are parsed as expressions, so their references are
    // resolved.
    if (Sy == syLParen) ParseBracketedExprs(true);  // a selectable procedure's arguments
    ReadAlias();
  } else {
    ErrMsg("Missing: relation name (" + GetSymbolName(Sy) + ")");
  }
  Leave();
}

// Reads PLAN [JOIN | SORT | MERGE] ( ... ), balancing brackets and linking the parsed object to
// every index named after INDEX ( ... ) or ORDER. Inside a do-while, continue jumps to the
// condition, so those branches still stop once depth is back at 0 or at EOF.
void TIbExParser::ParsePlan() {
  NextSymbol();  // past PLAN
  while (IsKw(Kw("JOIN")) || IsKw(Kw("SORT")) || IsKw(Kw("MERGE"))) NextSymbol();
  if (Sy != syLParen) {
    ErrMsg("Invalid symbol in PLAN-expression: " + GetSymbolName(Sy));
    return;
  }
  // Links only when Objs is present and holds an index of that name; other names pass without an
  // error.
  auto index = [this] {
    if (Sy == syIdent && Objs)
      if (TIdxData* i = Objs->GetIndex(Ident)) AddDepend(ParsedObj, i, "");
  };
  int depth = 0;
  do {
    if (Sy == syLParen) {
      ++depth;
    } else if (Sy == syRParen) {
      --depth;
    } else if (IsKw(Kw("INDEX"))) {
      NextSymbol();
      if (Sy == syLParen) {
        NextSymbol();
        // The names and commas inside INDEX ( ... ); the ")" after them is required.
        while (Sy == syIdent || Sy == syComma) {
          index();
          NextSymbol();
        }
        ExpectNext(syRParen);
      }
      continue;
    } else if (IsKw(Kw("ORDER"))) {
      NextSymbol();
      index();
      ReadName();
      continue;
    } else if (Sy != syIdent && Sy != syComma && !IsKw(Kw("JOIN")) && !IsKw(Kw("SORT")) &&
               !IsKw(Kw("MERGE")) && !IsKw(Kw("NATURAL"))) {
      ErrMsg("Invalid symbol in PLAN-expression: " + GetSymbolName(Sy));
      return;
    }
    NextSymbol();
  } while (depth > 0 && Sy != syEOF);
}
