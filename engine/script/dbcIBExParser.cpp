/*
 * Extends the script parser TIbParser to read the bodies of InterBase and Firebird objects: PSQL
 * routines, triggers, packages, views, and check, default, computed and index expressions. What it
 * records is what each body depends on. ParseStructureBodies walks a collection kind by kind.
 * ParseObjBody picks the text to read, ParseObjText switches the terminator to "^", and
 * ParseObjTxt dispatches by kind to the declaration, block, statement and DML readers, which
 * record links through LinkDependByName, AddDepend and FieldRef. These readers share ParsedObj,
 * LocalVariables, fLocalRoutines, fReturningTarget, the select-context stack, and the nesting
 * counters fDepth and fNestingStopped. A Leave is owed only after an Enter that returned true.
 */
#include "engine/script/dbcIBExParser.h"

#include <array>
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

TIbExParser::TIbExParser(TCustomExtract* aExtractor) : TIbParser(aExtractor) {}

bool TIbExParser::Enter() {
  // A nesting level is allowed up to kMaxNesting. The first overflow reports once, skips the rest
  // of the text and undoes its increment. The false result tells the caller not to call Leave.
  if (++fDepth <= kMaxNesting) return true;
  if (!fNestingStopped)
    ErrMsg("Nesting too deep: more than " + std::to_string(kMaxNesting) +
           " levels of blocks, statements, expressions or SELECTs.");
  // What the levels being left would say about the text cut off here is
  // noise: the one error above says where the limit was met.
  fNestingStopped = true;
  JumpToEnd();
  --fDepth;
  return false;
}

void TIbExParser::ErrMsg(const std::string& msg) {
  // After a nesting stop, every message is dropped until ParseScript or ParseObjTxt clears the
  // flag.
  if (fNestingStopped) return;
  if (!ParsedObj) {
    TIbParser::ErrMsg(msg);
    return;
  }
  // The message names the object being parsed: a column with its owner, a
  // constraint as a check constraint, the other kinds by their word.
  static constexpr std::pair<TDbObject, const char*> kParsedKindWords[] = {
      {dboFunction, "Function"}, {dboProcedure, "Procedure"}, {dboTrigger, "Trigger"},
      {dboView, "View"},         {dboIndex, "Index"},         {dboDomain, "Domain"},
      {dboPackage, "Package"}};
  std::string prefix;
  // A field is named "Field OWNER/NAME: ", and any constraint is named as a check constraint.
  // Other kinds are looked up in the table, and a kind missing there gets no prefix.
  if (auto* f = dynamic_cast<TFldData*>(ParsedObj))
    prefix = "Field " + f->OwnName + "/" + f->ObjName() + ": ";
  else if (dynamic_cast<TCtrData*>(ParsedObj))
    prefix = "Check-constraint " + ParsedObj->ObjName() + ": ";
  else
    for (const auto& [kind, word] : kParsedKindWords)
      if (ParsedObj->ObjType() == kind)
        prefix = std::string(word) + " " + ParsedObj->ObjName() + ": ";
  std::string text = prefix + msg;
  // The message box is raised only while the manager holds no error yet. The message itself is
  // always recorded, against the script file when one is set, otherwise against the object.
  if (!fMsgMngr->IsErr()) DoErrorMessage(text + GetScriptInfo());
  if (!fScriptFileName.empty())
    fMsgMngr->AddScriptMsg(text, fScriptFileName, PosX(), PosY(), mt_Err);
  else
    fMsgMngr->AddObjMsg(text, ParsedObj, PosX(), PosY(), mt_Err);
}

void TIbExParser::ParseScript(const TStringList& aScript, TCustomObjs* aObjs) {
  // Each script starts unsilenced, so an overflow in a previous script cannot hide this one's
  // errors.
  fNestingStopped = false;
  TIbParser::ParseScript(aScript, aObjs);
}

void TIbExParser::LinkFieldRef(TDbObj* aDependent, const std::string& aQualifier,
                               const std::string& aField) {
  TIbParser::LinkFieldRef(aDependent, aQualifier, aField);
}

void TIbExParser::FieldRef(const std::string& aQualifier, const std::string& aField) {
  // Column references met outside any object body are ignored.
  if (ParsedObj) LinkFieldRef(ParsedObj, aQualifier, aField);
}

// ---------------------------------------------------------------------------
// Clause readers of the statements.

void TIbExParser::ParseInto() {
  if (!IsKw(Kw("INTO"))) return;
  NextSymbol();
  ReadIntoList();
}

bool TIbExParser::ParseKwExpr(TSymbol aKw) {
  if (!IsKw(aKw)) return false;
  NextSymbol();
  ParseExpr();
  return true;
}

void TIbExParser::ParseBracketedExprs(bool aMayBeEmpty) {
  NextSymbol();  // past "("
  // With aMayBeEmpty set, "()" reads no list. Otherwise an expression list must come before ")".
  if (!aMayBeEmpty || Sy != syRParen) ParseExprList();
  ExpectNext(syRParen);
}

void TIbExParser::ParseValues() {
  NextSymbol();  // past VALUES
  if (Expect(syLParen)) ParseBracketedExprs(false);
}

template <class TOnColumn>
void TIbExParser::ParseAssignments(TOnColumn&& aOnColumn) {
  for (;;) {
    // "A.B" gives q="A" and col="B", while a bare name leaves q empty. An empty name ends the list
    // before any "=" is read.
    std::string q, col = ReadName();
    if (col.empty()) break;
    if (Sy == syDot) {
      NextSymbol();
      q = col;
      col = ReadName();
    }
    aOnColumn(q, col);
    ExpectNext(syEqual);
    ParseExpr();
    if (Sy != syComma) break;
    NextSymbol();
  }
}

void TIbExParser::ReadTargetColumns(const std::string& aTable) {
  ReadNameList({syRParen, syEOF, syTerm},
               [&](const std::string& aCol) { LinkTargetColumn(aTable, aCol); });
}

void TIbExParser::LinkTargetColumn(const std::string& aTable, const std::string& aColumn) {
  // Without a collection, or with an unknown table, no dependency is added.
  if (Objs)
    if (TDbObj* t = Objs->GetTable(aTable)) AddDepend(ParsedObj, t, aColumn);
}

void TIbExParser::LinkContextField(const std::string& aField) {
  if (auto* trg = dynamic_cast<TTrgData*>(ParsedObj)) {
    TDbObj* own = trg->OwnObj();
    // When the trigger is not linked to its owner object, the owner is looked up by name instead.
    if (!own) own = FindTableOrView(trg->OwnName());
    AddDepend(ParsedObj, own, aField);
  } else {
    ErrMsg("NEW./OLD. context variable is not into trigger body.");
  }
}

void TIbExParser::PushRelation(const std::string& aTable, const std::string& aAlias) {
  TSelectContext* c = PushSelectCtx();
  c->SelectTables.push_back(aTable);
  c->SelectAliases.push_back(aAlias);
  c->SecondPass = true;
}

bool TIbExParser::AtPsqlEnd() const {
  // END ends a PSQL statement here without being consumed, so the enclosing block can read it.
  return Sy == sySemicolon || Sy == syTerm || Sy == syEOF || IsKw(Kw("END"));
}

// ---------------------------------------------------------------------------
// Entry points.

void TIbExParser::ParseObjBody(TDbObj* aObj) {
  if (!aObj) {
    ErrMsg("Expression / body parsing not implemented.");
    return;
  }
  std::string text;
  std::string defaultText;
  if (auto* c = dynamic_cast<TCtrData*>(aObj)) {
    // Among constraints, only check constraints carry an expression to read.
    if (c->ctType() != ctCheck) {
      ErrMsg("Body parsing for DB-Obj: (" + aObj->ClassName() + ") not implemented.");
      return;
    }
    text = c->Body();
  } else if (dynamic_cast<TPrcData*>(aObj) || dynamic_cast<TTrgData*>(aObj) ||
             dynamic_cast<TIdxData*>(aObj) || dynamic_cast<TFldData*>(aObj) ||
             dynamic_cast<TViwData*>(aObj)) {
    text = aObj->Body();
  } else if (auto* d = dynamic_cast<TDmnData*>(aObj)) {
    if (d->Data()) {
      text = d->Data()->CheckDef;
      // A domain's check and its default are parsed as two separate texts, check first. Other
      // kinds leave defaultText empty, and ParseObjText then does nothing for it.
      defaultText = d->Data()->FDefValue;
    }
  } else if (aObj->ObjType() == dboFunction || aObj->ObjType() == dboPackage) {
    text = aObj->Body();  // empty for an external function
  } else {
    ErrMsg("Body parsing for DB-Obj: (" + aObj->ClassName() + ") not implemented.");
    return;
  }
  ParseObjText(aObj, text);
  ParseObjText(aObj, defaultText);
}

void TIbExParser::ParseObjText(TDbObj* aObj, const std::string& aText) {
  // Blank text parses nothing and reports nothing.
  if (!aObj || upz::TrimView(aText).empty()) return;
  std::string keepTerm = fTermStr;
  // With "^" as the terminator, the semicolons inside PSQL separate statements instead of ending
  // the text. The caller's terminator is restored at the end.
  SetTermStr("^");
  SetSourceText(aText);
  NextSymbol();
  ParseObjTxt(aObj);
  if (Sy != syEOF) {
    // ParseObjTxt has already cleared ParsedObj, so it is set again just long enough to give the
    // message its prefix.
    ParsedObj = aObj;
    ErrMsg("Unexpected " + GetSymbolName(Sy) + (Sy == syIdent ? ": " + Ident : "") +
           " after the end of the body.");
    ParsedObj = nullptr;
  }
  SetTermStr(keepTerm);
}

void TIbExParser::ParseObjTxt(TDbObj* aObj) {
  // Per-body state is reset: locals, routines, the RETURNING target, the nesting counters and the
  // error baseline. The select-stack height is noted so the stack can be unwound later.
  LocalVariables.clear();
  fLocalRoutines.clear();
  fReturningTarget.clear();
  ParsedObj = aObj;
  fDepth = 0;
  fNestingStopped = false;
  fBodyErrBase = fMsgMngr->ErrCount();
  size_t ctxBase = SelectCtx.size();
  // EXTERNAL is honoured only for triggers, procedures and functions. Their text is skipped up to
  // the end or the terminator.
  if (IsKw(Kw("EXTERNAL")) && (dynamic_cast<TTrgData*>(aObj) || dynamic_cast<TPrcData*>(aObj) ||
                               aObj->ObjType() == dboFunction)) {
    // EXTERNAL NAME '...' ENGINE name: run by another engine, nothing to read.
    while (Sy != syEOF && Sy != syTerm) NextSymbol();
  } else if (dynamic_cast<TTrgData*>(aObj)) {
    if (IsKw(Kw("AS"))) NextSymbol();
    ParseDeclarations();
    ParseBlock();
  } else if (dynamic_cast<TPrcData*>(aObj) || aObj->ObjType() == dboFunction) {
    if (IsKw(Kw("AS"))) NextSymbol();
    ParseDeclarations();
    ParseBlock();
  } else if (aObj->ObjType() == dboPackage) {
    ParsePackage();
  } else if (dynamic_cast<TViwData*>(aObj)) {
    ParseSelectOrWith(true);
  } else if (dynamic_cast<TFldData*>(aObj) || dynamic_cast<TIdxData*>(aObj) ||
             dynamic_cast<TCtrData*>(aObj)) {
    // Field, index and constraint expressions name columns without a qualifier, so the owning
    // table is pushed as the only relation.
    std::string table;
    if (auto* f = dynamic_cast<TFldData*>(aObj)) table = f->OwnName;
    if (auto* i = dynamic_cast<TIdxData*>(aObj)) table = i->TblName;
    if (auto* c = dynamic_cast<TCtrData*>(aObj)) table = c->TblName();
    PushRelation(table);
    if (IsKw(Kw("CHECK"))) NextSymbol();
    ParseExpr();
  } else if (dynamic_cast<TDmnData*>(aObj)) {
    if (IsKw(Kw("CHECK")) || IsKw(Kw("DEFAULT"))) NextSymbol();
    ParseExpr();
  }
  while (SelectCtx.size() > ctxBase) PopSelectCtx();
  // Cleared again so that nothing leaks into the next body or into an enclosing ReadBody.
  ParsedObj = nullptr;
  LocalVariables.clear();
  fLocalRoutines.clear();
  fReturningTarget.clear();
}

void TIbExParser::ReadBody(TDbObj* aObj, std::int32_t aStartPos) {
  // Standing on the word before the body (AS, CHECK, BY), which is skipped,
  // or on the "(" of a bracketed expression, which belongs to it.
  std::int32_t start = aStartPos;
  // On "(", the bracket belongs to the body. Otherwise the body starts after the current word (AS,
  // CHECK, BY), which is stepped over. A non-negative aStartPos is used as given.
  if (Sy == syLParen) {
    if (start < 0) start = SyBegPos;
  } else {
    if (start < 0) start = AtEnd() ? ix : ix - 1;
    NextSymbol();
  }
  std::string keepTerm = fTermStr;
  // A procedure whose source is gone (a maintenance cleared it) is written
  // "... AS" with nothing after: it has no body to read.
  if (dynamic_cast<TPrcData*>(aObj) && aStartPos < 0 &&
      (Sy == syTerm || Sy == syEOF || (Sy == sySemicolon && keepTerm == ";"))) {
    if (Sy == sySemicolon) Sy = syTerm;
    aObj->SetBody("");
    return;
  }
  // Under a ";" terminator, the body would otherwise end at its first inner semicolon.
  if (keepTerm == ";") SetTermStr("^");
  TDbObj* outer = ParsedObj;
  ParseObjTxt(aObj);
  // ParseObjTxt leaves ParsedObj null, so the object that was being parsed around this body is put
  // back.
  ParsedObj = outer;
  SetTermStr(keepTerm);
  // Once ";" is the terminator again, the semicolon that closed the body becomes the end of the
  // statement.
  if (Sy == sySemicolon && keepTerm == ";") Sy = syTerm;
  // The stored body is the source from start up to the current position, trimmed.
  aObj->SetBody(upz::Trim(GetSourceFrom(start)));
}

std::string TIbExParser::ReadDefault(TDbObj* aObj) {
  // A bracketed expression, a signed number (+-0x1) or a typed literal
  // (DATE '01.01.1900') is read as an operand; the rest as the script parser reads it.
  if (Sy != syLParen && Sy != syMinus && Sy != syPlus &&
      !((Sy == Kw("DATE") || Sy == Kw("TIME") || Sy == Kw("TIMESTAMP")) && PeekString()))
    return TIbParser::ReadDefault(aObj);
  std::int32_t start = SyBegPos;
  if (Sy == syLParen)
    ParseExpr();
  else
    ParseOperand();
  return upz::Trim(GetSourceFrom(start));
}

void TIbExParser::ReadIndexCondition(TIdxData* aIdx) {
  TDbObj* outer = ParsedObj;
  ParsedObj = aIdx;
  // The error baseline is reset and the index's table is pushed as the only relation. The stack is
  // unwound again, as in ParseObjTxt.
  fBodyErrBase = fMsgMngr->ErrCount();
  const size_t ctxBase = SelectCtx.size();
  PushRelation(aIdx->TblName);
  ParseExpr();
  while (SelectCtx.size() > ctxBase) PopSelectCtx();
  ParsedObj = outer;
}

void TIbExParser::ParseStructureBodies(TCustomObjs* aObjs) {
  DoLogNextLine("Parsing bodies...");
  ParseBodiesOf(aObjs);
  DoLogNextLine("Linking dependencies...");
  Link_Depend();
}

void TIbExParser::ParseBodiesOf(TCustomObjs* aObjs) {
  Objs = aObjs;
  if (!Objs) return;
  // The bodies of a catalogue are in the language of the server that holds
  // it: an ODS 12 or 13 database (Firebird 3.0 and later) is read with at
  // least Firebird 3's words (ROWS, X'..'), whatever version the options
  // were left at before the comparison decides one.
  const TIBSQLServerVersionType v = IBServerOptions().SQLServerVersion();
  // An ODS 12+ database whose options sit at Firebird 2.5 or below, or at InterBase 7.5, is
  // switched to Firebird 3.0 in the shared options. The switch is not undone after parsing.
  if (Objs->IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 12 &&
      (v <= st_Firebird_25 || v == st_InterBase_75))
    IBServerOptions().SetSQLServerVersion(st_Firebird_30);
  // Kinds are parsed in this order. External triggers are skipped, and fields and check
  // constraints are parsed only when they have a body.
  for (TDmnData* o : Objs->Dmn) ParseObjBody(o);
  for (TPrcData* o : Objs->Prc) ParseObjBody(o);
  for (TFncData* o : Objs->Fnc) ParseObjBody(o);
  for (TPkgData* o : Objs->Pkg) ParseObjBody(o);
  for (TTrgData* o : Objs->Trg)
    if (!o->External()) ParseObjBody(o);
  for (TViwData* o : Objs->Viw) ParseObjBody(o);
  for (TIdxData* o : Objs->Idx) ParseObjBody(o);
  for (TTblData* t : Objs->Tbl)
    for (TFldData* f : t->Flds)
      if (!f->Body().empty()) ParseObjBody(f);
  for (TCtrData* c : Objs->Ctr)
    if (c->ctType() == ctCheck && !c->Body().empty()) ParseObjBody(c);
}

// ---------------------------------------------------------------------------
// PSQL.

void TIbExParser::ParseDeclarations() {
  // Cursor names are added to LocalVariables as well as variable names. Nested PROCEDURE or
  // FUNCTION declarations go to ParseSubRoutine.
  while (IsKw(Kw("DECLARE")) && Sy != syEOF) {
    NextSymbol();
    if (IsKw(Kw("PROCEDURE")) || IsKw(Kw("FUNCTION"))) {
      ParseSubRoutine();
      continue;
    }
    if (IsKw(Kw("VARIABLE"))) NextSymbol();
    std::string name = ReadName();
    if (IsIdent("SCROLL")) {
      NextSymbol();
    } else if (IsKw(Kw("NO"))) {  // NO SCROLL
      NextSymbol();
      if (IsIdent("SCROLL")) NextSymbol();
    }
    if (name.empty()) {
      // A declaration with no name is skipped up to ";" or the terminator.
      SkipTo({sySemicolon, syTerm});
    } else if (IsKw(Kw("CURSOR"))) {
      NextSymbol();
      ExpectKwNext(Kw("FOR"));
      if (Sy == syLParen)
        ParseSubSelect();
      else
        ParseSelectOrWith();
    } else {
      ReadTypeUse();
      ReadTypeTail();
    }
    LocalVariables.insert(name);
    if (Sy == sySemicolon) NextSymbol();
  }
}

void TIbExParser::ReadTypeUse() {
  // A scratch field takes the type; what it was linked to goes with it.
  auto scratch = std::make_unique<TFldData>(Objs);
  ReadDataType(scratch.get(), ParsedObj, false, true);
  if (!scratch->DomainName.empty()) LinkDependByName(ParsedObj, scratch->DomainName, lkDomain);
}

void TIbExParser::ReadTypeTail() {
  // NOT NULL, COLLATE c and a default (= or DEFAULT), in any order.
  for (;;) {
    // The loop ends at the first symbol that starts none of these clauses.
    if (IsKw(Kw("NOT"))) {
      SkipNotNull();
    } else if (IsKw(Kw("COLLATE"))) {
      NextSymbol();
      ReadName();
    } else if (Sy == syEqual || IsKw(Kw("DEFAULT"))) {
      NextSymbol();
      ParseExpr();
    } else {
      break;
    }
  }
}

void TIbExParser::ParseRoutineParams() {
  if (Sy != syLParen) return;
  NextSymbol();
  // Each parameter name becomes a local. The list ends at a missing name or a missing comma, and
  // then ")" is expected.
  while (Sy != syRParen && Sy != syEOF && Sy != syTerm) {
    std::string name = ReadName();
    if (name.empty()) break;
    LocalVariables.insert(name);
    ReadTypeUse();
    ReadTypeTail();
    if (Sy != syComma) break;
    NextSymbol();
  }
  ExpectNext(syRParen);
}

void TIbExParser::ParseRoutine(bool aFunction) {
  NextSymbol();  // PROCEDURE / FUNCTION
  std::string name = ReadName();
  // The name is recorded so that calls to this sub-routine are not linked as uses of database
  // objects.
  if (!name.empty()) fLocalRoutines.insert(name);
  ParseRoutineParams();
  if (IsKw(Kw("RETURNS"))) {
    NextSymbol();
    // A function returns one type, while a procedure's RETURNS is a parameter list whose names
    // also become locals.
    if (aFunction) {
      ReadTypeUse();
      SkipNotNull();
    } else {
      ParseRoutineParams();
    }
  }
  if (IsIdent("DETERMINISTIC")) NextSymbol();
  // An external sub-routine has only a declaration, and there is no body to read.
  if (IsKw(Kw("EXTERNAL"))) {  // EXTERNAL NAME '...' ENGINE name [AS '...']: declared only
    while (!AtPsqlEnd()) NextSymbol();
  } else if (IsKw(Kw("AS"))) {
    NextSymbol();
    ParseDeclarations();
    ParseBlock();
  }
  if (Sy == sySemicolon) NextSymbol();
}

void TIbExParser::ParseSubRoutine() {
  // Leave is called only when Enter succeeded.
  if (!Enter()) return;
  ParseRoutine(IsKw(Kw("FUNCTION")));
  Leave();
}

void TIbExParser::ParsePackage() {
  if (IsKw(Kw("AS"))) NextSymbol();
  if (!IsKw(Kw("BEGIN"))) {
    Expect(Kw("BEGIN"));
    return;
  }
  // Every routine the package declares, called before or after its own
  // declaration, is the package's: no use of another object.
  TSelectContext start;
  SaveState(start);
  bool afterExecute = false;
  for (NextSymbol(); Sy != syEOF; NextSymbol()) {
    if (!afterExecute && (IsKw(Kw("PROCEDURE")) || IsKw(Kw("FUNCTION")))) {
      NextSymbol();
      if (Sy == syIdent || (Sy == syString && StrQuoteCh == '"'))
        fLocalRoutines.insert(Sy == syIdent ? Ident : StrVal);
    }
    afterExecute = IsKw(Kw("EXECUTE"));
  }
  RestoreState(start);
  NextSymbol();  // past BEGIN
  while (Sy != syEOF && !IsKw(Kw("END"))) {
    if (IsKw(Kw("PROCEDURE")) || IsKw(Kw("FUNCTION"))) {
      if (!Enter()) return;
      ParseRoutine(IsKw(Kw("FUNCTION")));
      Leave();
    } else {
      // Only routine definitions may stand inside a package body. Anything else gives one error
      // and stops.
      ErrMsg("Missing: PROCEDURE / FUNCTION (" + GetSymbolName(Sy) + ")");
      return;
    }
  }
  ReadKw(Kw("END"));
}

void TIbExParser::ParseBlock() {
  if (!Enter()) return;
  if (!IsKw(Kw("BEGIN"))) {
    Expect(Kw("BEGIN"));
    Leave();
    return;
  }
  NextSymbol();
  while (Sy != syEOF && !IsKw(Kw("END"))) ParsePsqlStatementSafe();
  ReadKw(Kw("END"));
  Leave();
}

// One statement, always moving on by at least one symbol.
void TIbExParser::ParsePsqlStatementSafe() {
  std::int32_t before = SyBegPos;
  ParsePsqlStatement();
  // When the position did not move, one symbol is skipped, except at EOF or at END, which is left
  // for the enclosing block.
  if (Sy != syEOF && SyBegPos == before && !IsKw(Kw("END"))) NextSymbol();
}

void TIbExParser::ParsePsqlStatement() {
  if (!Enter()) return;
  if (Sy == sySemicolon) {
    NextSymbol();
  } else if (IsKw(Kw("END")) || IsKw(Kw("ELSE")) || Sy == syTerm) {
    // An END, ELSE or terminator where a statement should start is reported and left in place for
    // the enclosing reader.
    ErrMsg("Invalid statement (? assignment)");  // a statement is missing here
    Leave();
    return;
  } else if (IsKw(Kw("BEGIN"))) {
    ParseBlock();
  } else if (IsKw(Kw("IF"))) {
    // An ELSE IF chain is read link by link, not nested: it may be as long
    // as the body.
    for (;;) {
      // For example, "IF a THEN x; ELSE IF b THEN y; ELSE z;" takes two turns of the loop, with z
      // read by the inner branch. The depth is never raised per link.
      NextSymbol();  // past IF
      ParseExpr();
      ReadKw(Kw("THEN"));
      ParsePsqlStatementSafe();
      if (!IsKw(Kw("ELSE"))) break;
      NextSymbol();
      if (!IsKw(Kw("IF"))) {
        ParsePsqlStatementSafe();
        break;
      }
    }
  } else if (IsKw(Kw("WHILE"))) {
    NextSymbol();
    ParseExpr();
    ReadKw(Kw("DO"));
    ParsePsqlStatementSafe();
  } else if (IsKw(Kw("FOR"))) {
    ParseFor();
  } else if (IsKw(Kw("EXCEPTION"))) {
    NextSymbol();
    if (Sy == syIdent) {
      LinkDependByName(ParsedObj, Ident, lkException);
      NextSymbol();
    }
    // A bare EXCEPTION re-raises. Otherwise a USING argument list or a message expression follows.
    if (!AtPsqlEnd()) {
      if (IsKw(Kw("USING"))) {
        NextSymbol();
        if (Sy == syLParen) ParseBracketedExprs(false);
      } else {
        ParseExpr();
      }
    }
  } else if (IsKw(Kw("EXECUTE"))) {
    ParseExecute();
  } else if (IsKw(Kw("EXIT")) || IsKw(Kw("SUSPEND"))) {
    NextSymbol();
  } else if (IsIdent("RETURN")) {  // the value of a function
    NextSymbol();
    if (!AtPsqlEnd()) ParseExpr();
  } else if (IsIdent("BREAK") || IsIdent("LEAVE") || IsIdent("CONTINUE")) {
    NextSymbol();
    if (Sy == syIdent) NextSymbol();  // label
  } else if (IsKw(Kw("POST_EVENT"))) {
    NextSymbol();
    ParseExpr();
  } else if (IsIdent("RETURN") && dynamic_cast<TFncData*>(ParsedObj)) {  // a function's result
    NextSymbol();
    ParseExpr();
  } else if (IsKw(Kw("WHEN"))) {
    ParseWhen();
  } else if (IsKw(Kw("INSERT"))) {
    ParseInsert(false);
  } else if (IsKw(Kw("UPDATE"))) {
    NextSymbol();
    if (IsKw(Kw("OR"))) {
      NextSymbol();
      if (!IsKw(Kw("INSERT"))) Expect(Kw("INSERT"));
      ParseInsert(true);
    } else {
      ParseUpdate();
    }
  } else if (IsKw(Kw("DELETE"))) {
    ParseDelete();
  } else if (IsKw(Kw("MERGE"))) {
    ParseMerge();
  } else if (IsKw(Kw("SELECT")) || IsKw(Kw("WITH"))) {
    ParseSelectOrWith();
  } else if (IsKw(Kw("SET"))) {
    NextSymbol();
    if (IsKw(Kw("GENERATOR"))) {
      NextSymbol();
      if (Sy == syIdent) LinkDependByName(ParsedObj, Ident, lkGenerator);
      ReadName();
      if (IsKw(Kw("TO"))) NextSymbol();
      ParseExpr();
    } else if (IsKw(Kw("STATISTICS"))) {
      NextSymbol();
      if (IsKw(Kw("INDEX"))) NextSymbol();
      if (Sy == syIdent) LinkDependByName(ParsedObj, Ident, lkIndex);
      ReadName();
    } else {
      ErrMsg("Unknown SET-statement");
      NextSymbol();
    }
  } else if (IsKw(Kw("ALTER"))) {
    NextSymbol();
    if (IsIdent("SEQUENCE")) {
      NextSymbol();
      if (Sy == syIdent) LinkDependByName(ParsedObj, Ident, lkGenerator);
      ReadName();
      while (!AtPsqlEnd()) {
        // Words, integers, WITH and minus signs are stepped over. Anything else is read as an
        // expression, and the loop stops when that consumes nothing.
        if (Sy == syIdent || Sy == syInteger || IsKw(Kw("WITH")) || Sy == syMinus) {
          NextSymbol();
        } else {
          std::int32_t before = SyBegPos;
          ParseExpr();
          if (SyBegPos == before) break;  // nothing an expression can start with
        }
      }
    } else {
      ErrMsg("Unknown ALTER-statement");
    }
  } else if (IsKw(Kw("FETCH"))) {
    NextSymbol();
    // FETCH [NEXT | PRIOR | FIRST | LAST | ABSOLUTE n | RELATIVE n FROM] cursor
    if (IsIdent("ABSOLUTE") || IsIdent("RELATIVE")) {
      // ABSOLUTE or RELATIVE followed by INTO or an end is a cursor of that name, so the reader
      // rewinds and reads it as the name.
      TSelectContext probe;
      SaveState(probe);
      NextSymbol();
      if (IsKw(Kw("INTO")) || Sy == sySemicolon || Sy == syTerm || Sy == syEOF) {
        RestoreState(probe);  // a cursor of that name
      } else {
        ParseExpr();
        if (IsKw(Kw("FROM"))) NextSymbol();
      }
    } else if (IsIdent("NEXT") || IsIdent("PRIOR") || IsIdent("FIRST") || IsIdent("LAST")) {
      // These words count as a direction only when FROM follows. Otherwise they are the cursor
      // name.
      TSelectContext probe;
      SaveState(probe);
      NextSymbol();
      if (IsKw(Kw("FROM")))
        NextSymbol();
      else
        RestoreState(probe);
    }
    ReadName();
    ParseInto();
  } else if (IsKw(Kw("OPEN")) || IsKw(Kw("CLOSE"))) {
    NextSymbol();
    ReadName();
  } else if (IsKw(Kw("IN"))) {
    NextSymbol();
    // A wrong word is reported but still skipped, so the reader goes on to DO.
    if (!IsIdent("AUTONOMOUS"))
      ErrMsg("AUTONOMOUS expected, but " + upz::UpperCase(Sy == syIdent ? Ident : SyResWord) +
             " found.");
    NextSymbol();
    if (!IsIdent("TRANSACTION"))
      ErrMsg("TRANSACTION expected, but " + upz::UpperCase(Sy == syIdent ? Ident : SyResWord) +
             " found.");
    NextSymbol();
    ReadKw(Kw("DO"));
    ParsePsqlStatementSafe();
  } else if (Sy == syColon) {  // :variable = expression
    NextSymbol();
    ReadName();
    if (Sy == syEqual) {
      NextSymbol();
      ParseExpr();
    } else {
      ErrMsg("Invalid statement (? assignment)");
    }
  } else if (Sy == syIdent || Sy >= syFirstResWord) {
    // Reserved words used as names are upper-cased; identifiers are kept as read.
    std::string name = Sy == syIdent ? Ident : upz::UpperCase(Ident);
    bool context = Sy == syIdent && (name == "NEW" || name == "OLD");
    NextSymbol();
    if (Sy == syColon) {  // a label
      NextSymbol();
    } else if (Sy == syLParen) {  // a call used as a statement
      // A call to a routine that is not local is linked as a function dependency.
      if (!IsLocalRoutine(name)) LinkDependByName(ParsedObj, name, lkFunction);
      ParseFunctionArgs(name);
    } else {
      std::string qualifier;
      if (Sy == syDot) {
        NextSymbol();
        qualifier = name;
        name = Sy == syIdent ? Ident : upz::UpperCase(Ident);
        NextSymbol();
        // In a trigger, NEW.x and OLD.x link the owner's column. Such context references are not
        // passed to FieldRef.
        if (context) LinkContextField(name);
      }
      if (!context || qualifier.empty()) {
        TSelectContext* c = CurrentSelectCtx();
        // A bare name is linked only while a select context is open.
        if (!qualifier.empty() || c) FieldRef(qualifier, name);
      }
      if (Sy == syEqual) {
        NextSymbol();
        ParseExpr();
      } else {
        ErrMsg("Invalid statement (? assignment)");
      }
    }
  } else {
    ErrMsg("Invalid statement (? assignment)");
    NextSymbol();
  }
  if (Sy == sySemicolon) NextSymbol();
  Leave();
}

void TIbExParser::ReadVariable() {
  if (Sy == syColon) NextSymbol();
  // NEW.F of a trigger as a target is a use of its table's column.
  if (Sy == syIdent && (Ident == "NEW" || Ident == "OLD") && ch == '.' &&
      dynamic_cast<TTrgData*>(ParsedObj)) {
    ParseContextField(Ident == "NEW");
    return;
  }
  std::string n = ReadName();
  if (Sy == syDot) {  // NEW.F as a target
    NextSymbol();
    ReadName();
  }
  (void)n;
}

void TIbExParser::ReadIntoList() {
  ReadVariable();
  while (Sy == syComma) {
    NextSymbol();
    ReadVariable();
  }
  if (IsKw(Kw("AS"))) {  // AS CURSOR name
    NextSymbol();
    if (IsKw(Kw("CURSOR"))) NextSymbol();
    ReadName();
  }
}

void TIbExParser::ParseExecute() {
  NextSymbol();
  if (IsKw(Kw("PROCEDURE"))) {
    NextSymbol();
    std::string name = ReadName();
    if (Sy == syDot) {  // a procedure of a package
      // For "pkg.routine", the link goes through the package name.
      LinkPackageRoutine(name);
      ReadName();
    } else if (!IsLocalRoutine(name)) {
      LinkDependByName(ParsedObj, name, lkProcedure);
    }
    if (Sy == syLParen)
      ParseBracketedExprs(true);
    else if (!AtPsqlEnd() && !IsKw(Kw("RETURNING_VALUES")))
      ParseExprList();
    if (IsKw(Kw("RETURNING_VALUES"))) {
      NextSymbol();
      bool bracket = Sy == syLParen;
      if (bracket) NextSymbol();
      ReadIntoList();
      if (bracket) ExpectNext(syRParen);
    }
  } else if (IsIdent("STATEMENT")) {
    NextSymbol();
    if (Sy == syLParen)
      ParseBracketedExprs(false);
    else
      ParseExpr();
    if (Sy == syLParen) {  // (arguments)
      NextSymbol();
      while (Sy != syRParen && Sy != syEOF) {
        if (Sy == syIdent) {  // name := value
          // A ":" directly followed by "=" marks a named argument, "name := value". Otherwise the
          // reader rewinds and reads the symbol as the start of an expression.
          TSelectContext probe;
          SaveState(probe);
          NextSymbol();
          if (Sy == syColon && ch == '=') {
            NextSymbol();  // "="
            NextSymbol();
          } else {
            RestoreState(probe);
          }
        }
        ParseExpr();
        if (Sy != syComma) break;
        NextSymbol();
      }
      ExpectNext(syRParen);
    }
    // Options may come in any order until none matches. The words after WITH are skipped without
    // being checked.
    for (;;) {
      if (IsKw(Kw("WITH"))) {
        NextSymbol();
        NextSymbol();  // AUTONOMOUS, COMMON, CALLER
        NextSymbol();  // TRANSACTION, PRIVILEGES
      } else if (IsKw(Kw("ON"))) {
        NextSymbol();
        if (IsKw(Kw("EXTERNAL"))) NextSymbol();
        if (IsIdent("DATA")) {
          NextSymbol();
          NextSymbol();  // SOURCE
        }
        ParseExpr();
      } else if (IsKw(Kw("AS"))) {
        NextSymbol();
        if (IsKw(Kw("USER"))) NextSymbol();
        ParseExpr();
      } else if (IsKw(Kw("PASSWORD")) || IsKw(Kw("ROLE"))) {
        NextSymbol();
        ParseExpr();
      } else {
        break;
      }
    }
    ParseInto();
  } else if (IsIdent("BLOCK")) {
    // A nested block: parameters, declarations and its own BEGIN ... END.
    NextSymbol();
    // The block's parameters are skipped without being read, so their names do not become locals.
    if (Sy == syLParen) SkipBracketed();
    if (IsKw(Kw("RETURNS"))) {
      NextSymbol();
      if (Sy == syLParen) SkipBracketed();
    }
    if (IsKw(Kw("AS"))) NextSymbol();
    ParseDeclarations();
    ParseBlock();
  } else {
    ErrMsg("Must be: PROCEDURE / STATEMENT.");
  }
}

void TIbExParser::ParseFor() {
  NextSymbol();
  if (IsKw(Kw("SELECT")) || IsKw(Kw("WITH"))) {
    ParseSelectOrWith();
  } else if (IsKw(Kw("EXECUTE"))) {
    ParseExecute();
  } else {
    ErrMsg("Must be: SELECT / EXECUTE / WITH");
  }
  ParseInto();
  ReadKw(Kw("DO"));
  ParsePsqlStatementSafe();
}

void TIbExParser::ParseWhen() {
  NextSymbol();
  if (IsKw(Kw("ANY"))) {
    NextSymbol();
  } else {
    for (;;) {
      if (IsKw(Kw("EXCEPTION"))) {
        NextSymbol();
        if (Sy == syIdent) LinkDependByName(ParsedObj, Ident, lkException);
        ReadName();
      } else if (IsIdent("SQLSTATE")) {
        NextSymbol();
        if (Sy == syString) NextSymbol();
      } else if (IsKw(Kw("SQLCODE")) || IsKw(Kw("GDSCODE"))) {
        // An optional sign is skipped, then the number.
        NextSymbol();
        if (Sy == syMinus || Sy == syPlus) NextSymbol();
        NextSymbol();
      } else {
        ErrMsg("Missing: EXCEPTION / SQLCODE / GDSCODE (" + GetSymbolName(Sy) + ")");
        break;
      }
      if (Sy != syComma) break;
      NextSymbol();
    }
  }
  ReadKw(Kw("DO"));
  ParsePsqlStatementSafe();
}

std::string TIbExParser::ReadDmlTarget() {
  std::string t = Sy == syIdent ? Ident : std::string();
  // A non-identifier target gives an empty name and no link. A context is still pushed, so the
  // later PopSelectCtx stays matched.
  if (!t.empty()) LinkDependByName(ParsedObj, t, lkTable | lkView);
  ReadName();
  PushRelation(t, ReadAlias());
  return t;
}

void TIbExParser::ParseReturning(const std::string& aTarget) {
  if (!IsIdent("RETURNING")) return;
  NextSymbol();
  // The returned columns, OLD.c and NEW.c among them, are the target's.
  PushRelation(aTarget);
  std::string keep = fReturningTarget;
  // A single space marks a RETURNING in progress even when the target's name is unknown.
  fReturningTarget = aTarget.empty() ? std::string(" ") : aTarget;
  for (;;) {
    // *, OLD.*, NEW.* and target.* return every column of the target.
    if (Sy == syStar) {
      LinkAllColumns(aTarget);
      NextSymbol();
    } else if ((Sy == syIdent || Sy >= syFirstResWord) && PeekSymbol() == syDot) {
      TSelectContext probe;
      SaveState(probe);
      const std::string q = Sy == syIdent ? Ident : upz::UpperCase(Ident);
      NextSymbol();
      NextSymbol();
      if (Sy == syStar) {
        // OLD.* and NEW.* mean the DML target. Any other qualifier is resolved against the open
        // relations.
        LinkAllColumns(q == "OLD" || q == "NEW" ? aTarget : ResolveQualifier(q));
        NextSymbol();
      } else {
        RestoreState(probe);
        ParseExpr();
      }
    } else {
      ParseExpr();
    }
    if (IsKw(Kw("AS"))) NextSymbol();
    if (Sy == syIdent) NextSymbol();  // the column's alias
    if (Sy != syComma) break;
    NextSymbol();
  }
  fReturningTarget = keep;
  PopSelectCtx();
  ParseInto();
}

void TIbExParser::ParseInsert(bool aUpdateOrInsert) {
  NextSymbol();
  if (IsKw(Kw("INTO"))) NextSymbol();
  const std::string target = ReadDmlTarget();
  if (Sy == syLParen)
    ReadNameList({syRParen, syEOF}, [this](const std::string& aCol) { FieldRef("", aCol); });
  // Popping the target's context here keeps VALUES and SELECT from resolving names against the
  // target's columns.
  PopSelectCtx();  // the values do not see the target's columns
  if (IsKw(Kw("VALUES"))) {
    ParseValues();
  } else if (IsKw(Kw("SELECT")) || IsKw(Kw("WITH"))) {
    ParseSelectOrWith();
  } else if (IsKw(Kw("DEFAULT"))) {
    NextSymbol();
    if (IsKw(Kw("VALUES"))) NextSymbol();
  } else {
    ErrMsg("Missing: VALUES / SELECT (" + GetSymbolName(Sy) + ")");
  }
  // MATCHING is read only for UPDATE OR INSERT.
  if (aUpdateOrInsert && IsIdent("MATCHING")) {
    NextSymbol();
    if (Sy == syLParen) ReadTargetColumns(target);
  }
  ParseReturning(target);
}

void TIbExParser::ParseUpdate() {
  ReadDmlTarget();
  if (IsKw(Kw("SET"))) {
    NextSymbol();
    ParseAssignments([this](const std::string& aQualifier, const std::string& aColumn) {
      FieldRef(aQualifier, aColumn);
    });
  } else {
    Expect(Kw("SET"));
  }
  ParseDmlTail();
}

void TIbExParser::ParseDelete() {
  NextSymbol();
  if (IsKw(Kw("FROM"))) NextSymbol();
  ReadDmlTarget();
  ParseDmlTail();
}

// What UPDATE and DELETE share after their target and SET list: WHERE (or
// WHERE CURRENT OF cursor), PLAN, ORDER BY, ROWS, SKIP LOCKED and RETURNING ... INTO.
void TIbExParser::ParseDmlTail() {
  if (IsKw(Kw("WHERE"))) {
    NextSymbol();
    if (IsKw(Kw("CURRENT"))) {
      NextSymbol();
      if (IsKw(Kw("OF"))) NextSymbol();
      ReadName();
    } else {
      ParseExpr();
    }
  }
  if (IsKw(Kw("PLAN"))) ParsePlan();
  if (IsKw(Kw("ORDER"))) ParseByList();
  if (IsKw(Kw("ROWS"))) ParseRows();
  SkipLocked();
  TSelectContext* c = CurrentSelectCtx();
  // The target is the first relation that ReadDmlTarget pushed, and its context is popped after
  // RETURNING.
  ParseReturning(c && !c->SelectTables.empty() ? c->SelectTables[0] : std::string());
  PopSelectCtx();
}

void TIbExParser::ParseMerge() {
  NextSymbol();
  if (IsKw(Kw("INTO"))) NextSymbol();
  const std::string into = ReadDmlTarget();
  TSelectContext* target = CurrentSelectCtx();
  if (IsKw(Kw("USING"))) {
    NextSymbol();
    if (Sy == syLParen) {
      ParseSubSelect();
      std::string alias = ReadAlias();
      if (!alias.empty()) {
        // A derived table's alias is added with an empty table name, so the alias resolves but
        // names no table.
        target->SelectTables.emplace_back();
        target->SelectAliases.push_back(alias);
      }
    } else {
      std::string r = Sy == syIdent ? Ident : std::string();
      if (!r.empty()) LinkDependByName(ParsedObj, r, lkRelation);
      ReadName();
      if (Sy == syLParen) ParseBracketedExprs(true);  // a selectable procedure's arguments
      std::string alias = ReadAlias();
      target->SelectTables.push_back(r);
      target->SelectAliases.push_back(alias);
    }
  }
  ParseKwExpr(Kw("ON"));
  while (IsKw(Kw("WHEN")) && Sy != syEOF) {
    NextSymbol();
    bool matched = true;
    if (IsKw(Kw("NOT"))) {
      matched = false;
      NextSymbol();
    }
    if (IsIdent("MATCHED")) NextSymbol();
    // NOT MATCHED BY SOURCE acts on a row of the target, as MATCHED does.
    if (!matched && IsKw(Kw("BY"))) {
      NextSymbol();
      if (IsWord("SOURCE"))
        matched = true;
      else if (!IsWord("TARGET"))
        ErrMsg("Must be: BY SOURCE / BY TARGET (" + GetSymbolName(Sy) + ")");
      NextSymbol();
    }
    ParseKwExpr(Kw("AND"));
    if (IsKw(Kw("THEN"))) NextSymbol();
    // Matched rows allow UPDATE or DELETE, and unmatched rows allow INSERT. Anything else ends the
    // loop with an error.
    if (matched && IsKw(Kw("UPDATE"))) {
      NextSymbol();
      if (IsKw(Kw("SET"))) NextSymbol();
      // The assigned column is one of the target's.
      ParseAssignments(
          [&](const std::string&, const std::string& aColumn) { LinkTargetColumn(into, aColumn); });
    } else if (matched && IsKw(Kw("DELETE"))) {
      NextSymbol();
    } else if (!matched && IsKw(Kw("INSERT"))) {
      NextSymbol();
      if (Sy == syLParen) ReadTargetColumns(into);
      if (IsKw(Kw("VALUES"))) ParseValues();
    } else {
      ErrMsg("Missing: UPDATE / DELETE / INSERT in MERGE (" + GetSymbolName(Sy) + ")");
      break;
    }
  }
  ParseReturning(into);
  PopSelectCtx();
}
