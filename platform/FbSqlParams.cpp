/*
 * Prepares a statement text for Firebird by turning its parameters into "?" and recording, for
 * each "?", which named or positional parameter feeds it. The first two words decide the
 * treatment: a statement starting with one of the listed DDL words comes back as it is, and an
 * EXECUTE BLOCK is scanned only up to its top-level AS. The remaining tokens are copied one by
 * one, with ":NAME" rewritten.
 */
#include "platform/FbSqlParams.h"

#include "platform/SqlScanner.h"

namespace fbclient {

namespace {

using upz::TSqlToken;
using upz::TSqlTokenKind;

// The first two words of the statement, upper case, past blanks and comments.
void LeadingWords(const std::string& t, std::string& w1, std::string& w2) {
  // Stops at the first token that is not a word, so w1 or w2 stay empty for a text like "(SELECT
  // ...)" or one that has a single word.
  upz::TSqlScanner sc(t);
  TSqlToken tok;
  for (std::string* target : {&w1, &w2}) {
    if (!sc.NextCode(tok) || tok.Kind != TSqlTokenKind::Word) return;
    *target = sc.Upper(tok);
  }
}

}  // namespace

TParsedSql ParseSqlParams(const std::string& text, bool named) {
  TParsedSql r;
  std::string w1, w2;
  LeadingWords(text, w1, w2);
  static const char* const kDdl[] = {"CREATE",   "ALTER",     "RECREATE", "DROP", "DECLARE",
                                     "COMMENT",  "GRANT",     "REVOKE",   "SET",  "COMMIT",
                                     "ROLLBACK", "SAVEPOINT", "RELEASE"};
  // No names or slots are recorded for these statements, so a ":var" in their bodies is passed on
  // untouched.
  for (const char* k : kDdl)
    if (w1 == k) {
      r.sql = text;
      return r;
    }
  const bool block = w1 == "EXECUTE" && w2 == "BLOCK";

  // Parenthesis depth, so that an AS inside the block's parameter list, e.g. in CAST(x AS
  // INTEGER), does not end the scan early.
  int depth = 0;
  r.sql.reserve(text.size());
  upz::TSqlScanner sc(text);
  TSqlToken t;
  while (sc.Next(t)) {
    if (block && depth == 0 && sc.IsWord(t, "AS")) {
      // The block's body: ":x" there are its variables.
      r.sql.append(text, t.Pos, std::string::npos);
      return r;
    }
    if (sc.IsSymbol(t, '(')) ++depth;
    if (sc.IsSymbol(t, ')') && depth > 0) --depth;
    // A "?" gets an empty name of its own, so it never shares a slot with another parameter.
    if (sc.IsSymbol(t, '?')) {
      r.slots.push_back(static_cast<int>(r.names.size()));
      r.names.emplace_back();
      r.sql += '?';
      continue;
    }
    TSqlToken name;
    if (named && sc.IsSymbol(t, ':')) {
      // A ':' counts only when a word or quoted name follows it directly, with no blank between.
      // Otherwise the scanner is set back, the ':' is copied, and the next token is read on its
      // own.
      const size_t after = sc.Pos();
      if (!sc.Next(name) || name.Pos != t.End() ||
          (name.Kind != TSqlTokenKind::Word && name.Kind != TSqlTokenKind::QuotedName)) {
        sc.SetPos(after);
        name.Len = 0;
      }
    }
    // Any token that is not a parameter is copied exactly as it stands in the text.
    if (name.Len == 0) {
      r.sql.append(text, t.Pos, t.Len);
      continue;
    }
    // A bare word is compared in upper case and a quoted name by its unquoted text. Example with
    // named on: "A = :X OR B = ? OR C = :x" gives the sql "A = ? OR B = ? OR C = ?", names ["X",
    // ""] and slots [0, 1, 0].
    const std::string key =
        name.Kind == TSqlTokenKind::Word ? sc.Upper(name) : upz::SqlUnquoted(sc.Text(name));
    int slot = -1;
    for (size_t k = 0; k < r.names.size(); ++k)
      if (!r.names[k].empty() && r.names[k] == key) slot = static_cast<int>(k);
    if (slot < 0) {
      slot = static_cast<int>(r.names.size());
      r.names.push_back(key);
    }
    r.slots.push_back(slot);
    r.sql += '?';
  }
  return r;
}

}  // namespace fbclient
