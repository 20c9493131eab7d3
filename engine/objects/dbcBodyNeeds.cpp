/*
 * Scans a procedure, function, package, view or trigger body for syntax and built-ins that only
 * Firebird 4 or 5 accept. Master objects that a comparison for an older server could not create
 * are then held back. BodyTokens turns the body into tokens with comments dropped, and literals,
 * quoted names and :variables reduced to empty placeholders, so no word inside them matches.
 * BodyNeeds walks that list with small lookahead and lookbehind tests, recording each distinct
 * feature with the major version it needs. GateNewerBodies runs BodyNeeds over each written object
 * of the compared kinds and reports the highest unmet version to the comparer.
 */
#include "engine/objects/dbcBodyNeeds.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "platform/SqlScanner.h"
#include "platform/StrUtils.h"

namespace {

enum class TBodyTokKind { Word, Number, Name, Text, Symbol };

struct TBodyTok {
  TBodyTokKind Kind;
  std::string Text;  // a word in upper case; a symbol as written
};

// The body as words, numbers and symbols; comments are left out, a string
// literal or a quoted name is one token that matches no word.
std::vector<TBodyTok> BodyTokens(const std::string& s) {
  std::vector<TBodyTok> r;
  upz::TSqlScanner sc(s);
  upz::TSqlToken t;
  while (sc.NextCode(t)) {
    switch (t.Kind) {
      case upz::TSqlTokenKind::String:
        r.push_back({TBodyTokKind::Text, {}});
        break;
      case upz::TSqlTokenKind::QuotedName:
        r.push_back({TBodyTokKind::Name, {}});
        break;
      case upz::TSqlTokenKind::Word:
        // Words are stored upper-cased, so the lists and the literal checks in BodyNeeds match
        // however the body spells them.
        r.push_back({TBodyTokKind::Word, sc.Upper(t)});
        break;
      case upz::TSqlTokenKind::Number:
        r.push_back({TBodyTokKind::Number, std::string(sc.Text(t))});
        break;
      default: {
        // A variable or parameter (":" and a name): a name, whatever it is called.
        upz::TSqlToken name;
        // Only a colon directly followed by a word or quoted name counts; in ": x" the blank makes
        // the Pos check fail.
        if (sc.IsSymbol(t, ':') && sc.Next(name) && name.Pos == t.End() &&
            (name.Kind == upz::TSqlTokenKind::Word ||
             name.Kind == upz::TSqlTokenKind::QuotedName)) {
          r.push_back({TBodyTokKind::Name, {}});
          break;
        }
        // Next may have consumed the token after the colon; rewinding to just past the symbol lets
        // the loop read that token again as its own.
        sc.SetPos(t.End());
        r.push_back({TBodyTokKind::Symbol, std::string(sc.Text(t))});
      }
    }
  }
  return r;
}

// Built-in functions of Firebird 4 and 5 (a call: the name before "(").
constexpr std::string_view kFunctions4[] = {"FIRST_DAY",
                                            "LAST_DAY",
                                            "CRYPT_HASH",
                                            "ENCRYPT",
                                            "DECRYPT",
                                            "RSA_ENCRYPT",
                                            "RSA_DECRYPT",
                                            "RSA_SIGN_HASH",
                                            "RSA_VERIFY_HASH",
                                            "RSA_PRIVATE",
                                            "RSA_PUBLIC",
                                            "BASE64_ENCODE",
                                            "BASE64_DECODE",
                                            "HEX_ENCODE",
                                            "HEX_DECODE",
                                            "COMPARE_DECFLOAT",
                                            "NORMALIZE_DECFLOAT",
                                            "QUANTIZE",
                                            "TOTALORDER",
                                            "MAKE_DBKEY",
                                            "RDB$GET_TRANSACTION_CN",
                                            "RDB$ROLE_IN_USE",
                                            "RDB$SYSTEM_PRIVILEGE",
                                            "RDB$ERROR",
                                            "PERCENT_RANK",
                                            "CUME_DIST",
                                            "NTILE",
                                            "BLOB_APPEND"};
constexpr std::string_view kFunctions5[] = {"UNICODE_CHAR", "UNICODE_VAL"};
// Words that only a later Firebird knows, whatever follows them (all of them
// reserved there, so no name of that version's database is one).
constexpr std::string_view kWords4[] = {"INT128",  "DECFLOAT",      "BINARY",         "VARBINARY",
                                        "LATERAL", "TIMEZONE_HOUR", "TIMEZONE_MINUTE"};
// System packages (a call: the name before ".").
constexpr std::string_view kPackages4[] = {"RDB$TIME_ZONE_UTIL"};
constexpr std::string_view kPackages5[] = {"RDB$PROFILER", "RDB$BLOB_UTIL"};

template <size_t N>
bool OneOf(const std::string& w, const std::string_view (&aList)[N]) {
  // An exact comparison: w is already upper case and the lists are written in upper case, so
  // "first_day(" in a body matches FIRST_DAY.
  return std::find(std::begin(aList), std::end(aList), w) != std::end(aList);
}

}  // namespace

std::vector<TBodyNeed> BodyNeeds(const std::string& aText,
                                 const std::set<std::string>& aOwnFunctions) {
  const std::vector<TBodyTok> t = BodyTokens(aText);
  std::vector<TBodyNeed> r;
  // Each feature is recorded once, with the major of its first use; a repeat of the same What is
  // ignored.
  auto need = [&r](int aMajor, std::string aWhat) {
    for (const TBodyNeed& n : r)
      if (n.What == aWhat) return;
    r.push_back({aMajor, std::move(aWhat)});
  };
  // The word at i ("" for anything else or beyond the end).
  auto w = [&t](size_t i) -> const std::string& {
    static const std::string none;
    // Returning a static empty string lets the tests below look ahead or behind without bounds
    // checks; a literal, name, number or symbol at i also reads as "".
    return i < t.size() && t[i].Kind == TBodyTokKind::Word ? t[i].Text : none;
  };
  auto sym = [&t](size_t i, char c) {
    return i < t.size() && t[i].Kind == TBodyTokKind::Symbol && t[i].Text[0] == c;
  };
  for (size_t i = 0; i < t.size(); ++i) {
    const std::string& x = w(i);
    if (x.empty()) continue;
    // A name right after "." is a qualified member, not a built-in call, so "PKG.FIRST_DAY(" does
    // not count as FIRST_DAY.
    const bool call = sym(i + 1, '(') && !(i > 0 && sym(i - 1, '.'));
    if (OneOf(x, kWords4)) {
      need(4, x);
    } else if ((x == "NUMERIC" || x == "DECIMAL") && sym(i + 1, '(') && i + 2 < t.size() &&
               t[i + 2].Kind == TBodyTokKind::Number && std::atoi(t[i + 2].Text.c_str()) > 18) {
      std::string type = x + "(" + t[i + 2].Text;
      if (sym(i + 3, ',') && i + 4 < t.size()) type += "," + t[i + 4].Text;
      need(4, type + ")");
    } else if (x == "TIME" && w(i + 1) == "ZONE" && i > 0 &&
               (w(i - 1) == "WITH" || w(i - 1) == "WITHOUT" || w(i - 1) == "AT" ||
                w(i - 1) == "SET")) {
      // Two words back names the type: "TIMESTAMP WITH TIME ZONE" is recorded as such. When i is
      // 1, w(t.size()) supplies the empty word, giving plain "WITH TIME ZONE".
      const std::string& before = i > 1 ? w(i - 2) : w(t.size());
      if (w(i - 1) == "AT" || w(i - 1) == "SET")
        need(4, w(i - 1) + " TIME ZONE");
      else if (w(i - 1) == "WITHOUT")
        need(4, "WITHOUT TIME ZONE");
      else if (before == "TIME" || before == "TIMESTAMP")
        need(4, before + " WITH TIME ZONE");
      else
        need(4, "WITH TIME ZONE");
    } else if (x == "AT" && w(i + 1) == "LOCAL") {
      need(4, "AT LOCAL");
    } else if ((x == "ROWS" || x == "RANGE") &&
               (w(i + 1) == "BETWEEN" || w(i + 1) == "UNBOUNDED" ||
                (w(i + 1) == "CURRENT" && w(i + 2) == "ROW") ||
                (i + 2 < t.size() && t[i + 1].Kind == TBodyTokKind::Number &&
                 w(i + 2) == "PRECEDING"))) {
      // A bare ROWS, as in FETCH FIRST 5 ROWS ONLY, needs nothing; only a frame such as ROWS
      // BETWEEN or RANGE 5 PRECEDING counts.
      need(4, "window frame");
    } else if (x == "WINDOW" && i + 2 < t.size() && t[i + 1].Kind == TBodyTokKind::Word &&
               w(i + 2) == "AS") {
      need(4, "named window");
    } else if (x == "FILTER" && sym(i + 1, '(') && w(i + 2) == "WHERE") {
      need(4, "FILTER");
    } else if (x == "SET" && ((w(i + 1) == "BIND" && w(i + 2) == "OF") ||
                              (w(i + 1) == "SESSION" && w(i + 2) == "IDLE") ||
                              (w(i + 1) == "STATEMENT" && w(i + 2) == "TIMEOUT"))) {
      need(4, "SET " + w(i + 1));
    } else if (x == "ALTER" && w(i + 1) == "SESSION" && w(i + 2) == "RESET") {
      need(4, "ALTER SESSION RESET");
    } else if (x == "CONTINUE" && i > 0 &&
               (sym(i - 1, ';') || w(i - 1) == "BEGIN" || w(i - 1) == "DO" || w(i - 1) == "THEN" ||
                w(i - 1) == "ELSE") &&
               (sym(i + 1, ';') || (!w(i + 1).empty() && sym(i + 2, ';')))) {
      // CONTINUE counts only as a statement of its own: after a ';' or after BEGIN, DO, THEN or
      // ELSE, and followed by ';' or by a label and ';'.
      need(4, "CONTINUE");
    } else if (call && !aOwnFunctions.contains(x) && OneOf(x, kFunctions4)) {
      // A master function with the same name as a built-in is called instead, so a call to it
      // needs no newer server.
      need(4, x);
    } else if (call && !aOwnFunctions.contains(x) && OneOf(x, kFunctions5)) {
      need(5, x);
    } else if (sym(i + 1, '.') && OneOf(x, kPackages4)) {
      need(4, x);
    } else if (sym(i + 1, '.') && OneOf(x, kPackages5)) {
      need(5, x);
    } else if (x == "SKIP" && w(i + 1) == "LOCKED") {
      need(5, "SKIP LOCKED");
    } else if (x == "NOT" && w(i + 1) == "MATCHED" && w(i + 2) == "BY" &&
               (w(i + 3) == "SOURCE" || w(i + 3) == "TARGET")) {
      // WHEN NOT MATCHED alone is older syntax; only the BY SOURCE or BY TARGET form counts.
      need(5, "WHEN NOT MATCHED BY " + w(i + 3));
    } else if (x == "QUARTER" &&
               ((i > 0 && sym(i - 1, '(')) || w(i + 1) == "FROM" || w(i + 1) == "TO")) {
      // QUARTER counts only as a date part: right after '(' as in EXTRACT(QUARTER FROM d), or
      // before FROM or TO; a column named QUARTER elsewhere does not.
      need(5, "QUARTER");
    }
  }
  return r;
}

TNewerBodies GateNewerBodies(const TPassContext& aComparer, TCustomObjs& aMaster) {
  TNewerBodies r;
  // A body of an older master holds nothing newer (its server took it).
  if (aComparer.WritesForFirebird(5) ||
      aMaster.IBServerOptions().IBDatabaseOptions().ODSMajorVersion < 13)
    return r;
  // The master's own function and UDF names, upper-cased like the tokens, so that a user function
  // sharing a built-in's name is not taken for the built-in.
  std::set<std::string> own;
  for (const TFncData* f : aMaster.Fnc) own.insert(upz::UpperCase(f->ObjName()));
  for (const TUdfData* f : aMaster.Udf) own.insert(upz::UpperCase(f->ObjName()));
  auto gate = [&](TDbObj* o, const char* aKind) {
    if (o->CompExclude) return;
    TDbObj* twin = o->RefObj();
    if (twin && twin->Def() == o->Def()) return;  // not written
    // The latest Firebird among what the target lacks, and the first thing
    // the body uses of it.
    const TBodyNeed* worst = nullptr;
    const std::vector<TBodyNeed> needs = BodyNeeds(o->Def(), own);
    for (const TBodyNeed& n : needs)
      if (!aComparer.WritesForFirebird(n.Major) && (!worst || n.Major > worst->Major)) worst = &n;
    // An object with no needs, or whose needs the comparer already writes for, is left alone.
    if (!worst) return;
    const std::string object = std::string(aKind) + " " + o->ObjName();
    aComparer.RequireFirebird(worst->Major, object, "uses " + worst->What);
    // The target twin is held with the object, unless the twin is already excluded from the
    // comparison.
    aComparer.Hold(o);
    if (twin && !twin->CompExclude) aComparer.Hold(twin);
    (worst->Major == 5 ? r.Need5 : r.Need4).emplace_back(o, object);
  };
  // Only the kinds this comparison writes.
  const TCmpObjSetType kinds = aComparer.CompareObjects();
  if (kinds.Contains(coProcedure))
    for (TPrcData* p : aMaster.Prc) gate(p, "PROCEDURE");
  if (kinds.Contains(coFunction))
    for (TFncData* f : aMaster.Fnc) gate(f, "FUNCTION");
  if (kinds.Contains(coPackage))
    for (TPkgData* p : aMaster.Pkg) gate(p, "PACKAGE");
  if (kinds.Contains(coView))
    for (TViwData* v : aMaster.Viw) gate(v, "VIEW");
  if (kinds.Contains(coTrigger))
    for (TTrgData* t : aMaster.Trg) gate(t, "TRIGGER");
  return r;
}
