// The expression part of the Firebird body parser: operators, predicates,
// operands and the functions with a syntax of their own.
#include "engine/script/dbcIBExParser.h"

#include <algorithm>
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
using ibex::IsOperandWord;
using ibex::IsTimePart;

// Reads comma-separated expressions and stops at the first symbol after an expression that is no
// comma; for "a, b + 1, c" ParseExpr runs three times.
void TIbExParser::ParseExprList() {
  for (;;) {
    ParseExpr();
    if (Sy != syComma) break;
    NextSymbol();
  }
}

// Reads one operand, then at most one postfix predicate or binary operator per inner pass; when
// that operator needs a right operand, `more` makes the outer loop read the next operand. For "a +
// b IS NULL": a, then "+" sets more, then b, then IS NULL is consumed and the inner loop
// continues, and the next symbol ends the expression.
void TIbExParser::ParseExpr() {
  if (!Enter()) return;
  for (;;) {
    ParseOperand();
    // Postfix predicates and binary operators.
    bool more = false;
    for (;;) {
      // NOT after an operand may only lead one of the listed predicates; continue leaves that word
      // for its own branch below, so "x NOT LIKE y" goes on to the LIKE case.
      if (IsKw(Kw("NOT"))) {
        NextSymbol();
        if (!(IsKw(Kw("IN")) || IsKw(Kw("LIKE")) || IsKw(Kw("BETWEEN")) || IsKw(Kw("STARTING")) ||
              IsKw(Kw("CONTAINING")) || IsKw(Kw("SIMILAR")))) {
          ErrMsg("Must be: IS/IN/EXISTS/SINGULAR/LIKE/BETWEEN/STARTING/CONTAINING.");
          break;
        }
        continue;
      }
      // IS [NOT] NULL / TRUE / FALSE / UNKNOWN completes the predicate, but IS [NOT] DISTINCT FROM
      // needs a right operand, so only that form sets more.
      if (IsKw(Kw("IS"))) {
        NextSymbol();
        if (IsKw(Kw("NOT"))) NextSymbol();
        if (IsKw(Kw("NULL")) || IsIdent("TRUE") || IsIdent("FALSE") || IsIdent("UNKNOWN")) {
          NextSymbol();
        } else if (IsKw(Kw("DISTINCT"))) {
          NextSymbol();
          ReadKw(Kw("FROM"));
          more = true;
          break;
        } else {
          ErrMsg("Must be: NULL/DISTINCT FROM.");
          break;
        }
        continue;
      }
      if (IsKw(Kw("IN"))) {
        NextSymbol();
        // With a bracket, IN takes a subquery or a value list, and "()" is accepted as well; the
        // predicate is then complete and further operators may follow.
        if (Sy == syLParen) {
          NextSymbol();
          if (IsKw(Kw("SELECT")) || IsKw(Kw("WITH")))
            ParseSelectOrWith();
          else if (Sy != syRParen)
            ParseExprList();
          ExpectNext(syRParen);
          continue;
        }
        more = true;  // POSITION(a IN b)
        break;
      }
      // STARTING [WITH] and SIMILAR [TO] are binary predicates: the optional second word is
      // skipped, and the pattern is read as the next operand.
      if (IsKw(Kw("STARTING"))) {
        NextSymbol();
        if (IsKw(Kw("WITH"))) NextSymbol();
        more = true;
        break;
      }
      if (IsKw(Kw("SIMILAR"))) {
        NextSymbol();
        if (IsKw(Kw("TO"))) NextSymbol();
        more = true;
        break;
      }
      // COLLATE name belongs to the operand just read, so no right operand follows and the loop
      // looks for further operators.
      if (IsKw(Kw("COLLATE"))) {
        NextSymbol();
        ReadName();
        continue;
      }
      // x AT LOCAL, x AT TIME ZONE zone (AT is no keyword of every version).
      if (IsWord("AT") && (PeekWord("LOCAL") || PeekWord("TIME"))) {
        NextSymbol();
        if (IsWord("LOCAL")) {
          NextSymbol();
          continue;
        }
        // The zone is read by ParseOperand, not ParseExpr, so it binds tighter than any operator;
        // in "x AT TIME ZONE z || y" the concatenation is then taken up by the continued loop.
        NextSymbol();  // TIME
        if (IsWord("ZONE"))
          NextSymbol();
        else
          ErrMsg("Must be: AT TIME ZONE (" + GetSymbolName(Sy) + ")");
        ParseOperand();
        continue;
      }
      // Subscripts are comma-separated, and each may carry ":" bounds, as in a[1:5, 2].
      if (Sy == syLBracket) {  // array subscript
        NextSymbol();
        ParseExprList();
        while (Sy == syColon) {
          NextSymbol();
          ParseExpr();
        }
        ExpectNext(syRBracket);
        continue;
      }
      // Each arithmetic, concatenation or comparison symbol is consumed and asks for a right
      // operand; any other symbol leaves more false, so a following THEN, ")" or ";" ends the
      // expression.
      switch (Sy) {
        case syPlus:
        case syMinus:
        case syStar:
        case sySlash:
        case syConcat:
        case syEqual:
        case syEqualEqual:
        case syNotEqual:
        case syLess:
        case syGreater:
        case syLessEqual:
        case syGreaterEqual:
          NextSymbol();
          more = true;
          break;
        default:
          if (IsKw(Kw("AND")) || IsKw(Kw("OR")) || IsKw(Kw("LIKE")) || IsKw(Kw("BETWEEN")) ||
              IsKw(Kw("CONTAINING")) || IsKw(Kw("ESCAPE"))) {
            NextSymbol();
            more = true;
          }
          break;
      }
      // Only one binary operator is taken per inner pass, so the outer loop always reads its
      // operand before more operators are looked for.
      break;
    }
    // Without a pending right operand the expression is complete. ANY / SOME / ALL are only
    // skipped, so the bracketed subquery after them is read as the next operand.
    if (!more) break;
    // ANY / ALL / SOME (subquery) after a comparison.
    if (IsKw(Kw("ANY")) || IsKw(Kw("SOME")) || IsKw(Kw("ALL"))) NextSymbol();
  }
  Leave();
}

// Standing on "(", it handles the leading words some functions have, then reads arguments
// separated by "," or by FROM, FOR, TO or PLACING. SUBSTRING(s FROM 2 FOR 3) thus reads three
// expressions. "()" returns at once.
void TIbExParser::ParseFunctionArgs(const std::string& aName) {
  NextSymbol();  // past "("
  if (Sy == syRParen) {
    NextSymbol();
    return;
  }
  // An invalid part is reported but still skipped, so reading carries on with FROM and the value.
  if (aName == "EXTRACT") {
    if (!IsTimePart(upz::UpperCase(Ident)) || (Sy != syIdent && Sy < syFirstResWord))
      ErrMsg("Invalid <part> in EXTRACT(part FROM value) function.");
    NextSymbol();
    ReadKw(Kw("FROM"));
  } else if (aName == "DATEDIFF" || aName == "DATEADD") {
    // Both DATEDIFF(DAY FROM a TO b) and DATEDIFF(DAY, a, b) are read here; a DATEADD without a
    // leading part may name it after the amount (see below).
    bool part = (Sy == syIdent || Sy >= syFirstResWord) && IsTimePart(upz::UpperCase(Ident));
    if (part) {
      NextSymbol();
      if (IsKw(Kw("FROM")) || Sy == syComma) NextSymbol();
    } else if (aName == "DATEDIFF") {
      ErrMsg("Invalid timestamp part in DATEDIFF function.");
    }
  } else if (aName == "TRIM") {
    // TRIM(LEADING 'x' FROM s), TRIM(FROM s) and TRIM(s) all leave the scanner on the first
    // expression or on the string.
    if (IsIdent("BOTH") || IsIdent("LEADING") || IsIdent("TRAILING")) NextSymbol();
    if (IsKw(Kw("FROM"))) NextSymbol();
  } else if (aName == "FIRST_DAY" || aName == "LAST_DAY") {  // FIRST_DAY(OF part FROM d)
    ReadKw(Kw("OF"));
    if (!IsTimePart(upz::UpperCase(Ident)) || (Sy != syIdent && Sy < syFirstResWord))
      ErrMsg("Invalid <part> in " + aName + "(OF part FROM value) function.");
    NextSymbol();
    ReadKw(Kw("FROM"));
  }
  for (;;) {
    // A bare "*" argument, as in COUNT(*), is skipped without any column use.
    if (Sy == syStar) {
      NextSymbol();
    } else {
      if (IsKw(Kw("DISTINCT")) || IsKw(Kw("ALL"))) NextSymbol();
      ParseExpr();
    }
    // Each call reads one option; the empty loop repeats until none matches, so ENCRYPT(x USING
    // aes MODE cbc KEY k IV v) is read whole.
    while (ReadCryptOption(aName)) {
    }
    if (aName == "DATEADD" && (Sy == syIdent || Sy >= syFirstResWord) &&
        IsTimePart(upz::UpperCase(Ident)))
      NextSymbol();  // DATEADD(n DAY TO d)
    if (Sy == syComma || IsKw(Kw("FROM")) || IsKw(Kw("FOR")) || IsKw(Kw("TO")) ||
        IsIdent("PLACING")) {
      NextSymbol();
      continue;
    }
    // CAST's type goes through ReadTypeUse so that a domain or TYPE OF reference becomes a use;
    // nothing after the type is read as another argument.
    if (IsKw(Kw("AS"))) {  // CAST(x AS type)
      NextSymbol();
      ReadTypeUse();
    }
    break;
  }
  ExpectNext(syRParen);
}

// Only the listed functions have options; for every other name it returns false at once, so the
// caller's loop ends.
bool TIbExParser::ReadCryptOption(const std::string& aName) {
  static constexpr std::string_view kFunctions[] = {
      "HASH",        "CRYPT_HASH",  "ENCRYPT",       "DECRYPT",
      "RSA_ENCRYPT", "RSA_DECRYPT", "RSA_SIGN_HASH", "RSA_VERIFY_HASH"};
  if (std::find(std::begin(kFunctions), std::end(kFunctions), aName) == std::end(kFunctions))
    return false;
  // A word naming an algorithm, a mode or a hash follows these.
  if (IsWord("USING") || IsWord("MODE") || IsWord("HASH")) {
    NextSymbol();
    NextSymbol();
    return true;
  }
  // An expression follows these.
  if (IsWord("KEY") || IsWord("IV") || IsWord("COUNTER") || IsWord("LPARAM") ||
      IsWord("SIGNATURE") || IsWord("SALT_LENGTH")) {
    NextSymbol();
    ParseExpr();
    return true;
  }
  if (IsWord("PKCS_1_5") || IsWord("CTR_BIG_ENDIAN") || IsWord("CTR_LITTLE_ENDIAN")) {
    NextSymbol();
    return true;
  }
  return false;
}

// Any number of leading NOT, "-" and "+" are skipped. The bracket, literal and ":" cases return
// early, each calling Leave itself to balance Enter.
void TIbExParser::ParseOperand() {
  if (!Enter()) return;
  while (IsKw(Kw("NOT")) || Sy == syMinus || Sy == syPlus) NextSymbol();
  switch (Sy) {
    case syLParen:
      NextSymbol();
      if (IsKw(Kw("SELECT")) || IsKw(Kw("WITH")))
        ParseSelectOrWith();
      else
        ParseExprList();
      ExpectNext(syRParen);
      Leave();
      return;
    case syInteger:
    case syFloat:
    case syString:
      NextSymbol();
      Leave();
      return;
    case syCharsetIntro:
      NextSymbol();
      ExpectNext(syString);
      Leave();
      return;
    case syColon:  // :variable, :NEW.field, :OLD.field
      NextSymbol();
      // NEW or OLD counts as a record context only when the scanner's next character is ".";
      // otherwise it is a variable name.
      if (Sy == syIdent && (Ident == "NEW" || Ident == "OLD") && ch == '.')
        ParseContextField(Ident == "NEW");
      else
        ReadName();
      Leave();
      return;
    default:
      break;
  }
  if (IsKw(Kw("SELECT"))) {
    ParseSelectOrWith();
  } else if (IsKw(Kw("EXISTS")) || IsKw(Kw("SINGULAR"))) {
    NextSymbol();
    // EXISTS / SINGULAR without a bracket is reported through Expect and nothing is consumed.
    if (Sy == syLParen)
      ParseSubSelect();
    else
      Expect(syLParen);
  } else if (IsKw(Kw("CASE"))) {
    NextSymbol();
    // A simple CASE has an operand before its first WHEN, while a searched CASE starts with WHEN
    // at once.
    if (!IsKw(Kw("WHEN"))) ParseExpr();
    while (IsKw(Kw("WHEN"))) {
      NextSymbol();
      ParseExpr();
      ReadKw(Kw("THEN"));
      ParseExpr();
    }
    ParseKwExpr(Kw("ELSE"));
    ReadKw(Kw("END"));
  } else if (IsKw(Kw("GEN_ID"))) {
    NextSymbol();
    if (Expect(syLParen)) {
      NextSymbol();
      // The generator is linked only when its name is an identifier; ReadName then moves past it
      // either way.
      if (Sy == syIdent) LinkDependByName(ParsedObj, Ident, lkGenerator);
      ReadName();
      ExpectNext(syComma);
      ParseExpr();
      ExpectNext(syRParen);
    }
  } else if (IsKw(Kw("NULL")) || IsKw(Kw("USER")) || IsKw(Kw("CURRENT_DATE")) ||
             IsKw(Kw("VALUE")) || IsKw(Kw("RDB$DB_KEY"))) {
    NextSymbol();
  } else if ((Sy == Kw("DATE") || Sy == Kw("TIME") || Sy == Kw("TIMESTAMP")) &&
             PeekString()) {  // DATE '01.01.1900'
    // The typed literal is two symbols; PeekString makes sure a string follows, so DATE alone
    // falls through to the name branch.
    NextSymbol();
    NextSymbol();
  } else if (IsKw(Kw("CURRENT_TIME")) || IsKw(Kw("CURRENT_TIMESTAMP")) || IsIdent("LOCALTIME") ||
             IsIdent("LOCALTIMESTAMP")) {
    SkipTimePrecision();
  } else if (Sy == syIdent && (Ident == "NEW" || Ident == "OLD") && ch == '.') {
    ParseContextField(Ident == "NEW");
  } else if (Sy == syIdent && Ident == "NEXT" && ch != '.') {
    // NEXT VALUE FOR g links the generator g; NEXT without VALUE is a column named NEXT. The ch
    // check keeps NEXT.x on the qualified-name path.
    NextSymbol();
    if (IsKw(Kw("VALUE"))) {
      NextSymbol();
      ReadKw(Kw("FOR"));
      if (Sy == syIdent) LinkDependByName(ParsedObj, Ident, lkGenerator);
      ReadName();
    } else {
      FieldRef("", "NEXT");
    }
  } else if (Sy == syIdent ||
             (Sy >= syFirstResWord && Sy != syCharsetIntro &&
              (!IsClauseWord(Sy) || IsOperandWord(Sy)) && !IsKw(Kw("AND")) && !IsKw(Kw("OR")))) {
    // Reserved words are upper-cased and are never looked up as database functions; identifiers
    // keep their scanned spelling.
    bool keyword = Sy != syIdent;
    std::string name = keyword ? upz::UpperCase(Ident) : Ident;
    NextSymbol();
    // A computed field that calls a routine is a use of its own table's
    // field too.
    auto calls = [this](TDbObj* aRoutine) {
      if (!aRoutine) return;
      AddDepend(ParsedObj, aRoutine, "");
      if (auto* fld = dynamic_cast<TFldData*>(ParsedObj))
        if (fld->OwnObj) AddDepend(ParsedObj, fld->OwnObj, fld->ObjName());
    };
    if (Sy == syLParen) {
      // Sub-routines and package routines declared in the body are skipped, so calling them adds
      // no dependency.
      if (!keyword && !IsLocalRoutine(name)) calls(FindFunction(name));
      ParseFunctionArgs(name);
      // NTH_VALUE(x, n) FROM FIRST / LAST: both words are skipped before OVER is checked.
      if (name == "NTH_VALUE" && IsKw(Kw("FROM")) && (PeekWord("FIRST") || PeekWord("LAST"))) {
        NextSymbol();
        NextSymbol();
      }
      if (IsIdent("OVER")) ParseWindow();
    } else if (Sy == syDot) {
      // After "." come three forms: q.* (all columns of q), q.f (a column), or pkg.f(...) (a
      // package function, where the package is the use).
      NextSymbol();
      if (Sy == syStar) {
        FieldRef(name, "*");
        NextSymbol();
      } else if (Sy == syIdent || Sy >= syFirstResWord) {
        std::string f = Sy == syIdent ? Ident : upz::UpperCase(Ident);
        NextSymbol();
        if (Sy == syLParen) {  // a function of a package
          calls(FindPackage(name));
          ParseFunctionArgs(f);
        } else {
          FieldRef(name, f);
        }
      } else {
        Expect(syIdent);
      }
    } else if (name != "TRUE" && name != "FALSE" && name != "UNKNOWN") {
      // A bare TRUE, FALSE or UNKNOWN is a literal; any other bare name is a column reference.
      FieldRef("", name);
    }
  } else if (Sy == syStar) {
    FieldRef("", "*");
    NextSymbol();
  } else {
    // After the error, one symbol is skipped unless it could end an expression or a clause, so the
    // caller still finds its ")" or terminator.
    ErrMsg("Invalid factor in expression (" + GetSymbolName(Sy) + ")");
    if (Sy != syRParen && Sy != syTerm && Sy != sySemicolon && Sy != syEOF && !IsClauseWord(Sy))
      NextSymbol();
  }
  Leave();
}

// Standing on NEW / OLD, it skips that word and ".". A reserved word used as the field name is
// upper-cased. Inside a RETURNING list the field is linked to the DML target; elsewhere
// LinkContextField resolves it against the trigger's relation.
void TIbExParser::ParseContextField(bool /*aNew*/) {
  NextSymbol();  // NEW / OLD
  NextSymbol();  // "."
  std::string f = Sy == syIdent ? Ident : upz::UpperCase(Ident);
  if (Sy != syIdent && Sy < syFirstResWord) {
    Expect(syIdent);
    return;
  }
  if (!fReturningTarget.empty())  // OLD.c / NEW.c of a RETURNING list
    AddDepend(ParsedObj, FindTableOrView(fReturningTarget), f);
  else
    LinkContextField(f);
  NextSymbol();
}
