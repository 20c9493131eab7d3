/*
 * Cuts the text one token per Next call, choosing the kind by the first one or two bytes at fPos
 * and moving fPos to the token's end; NextCode skips blanks and comments on top of it. Unclosed
 * strings, names and comments run to the end of the text with Closed false. SqlUnquoted turns such
 * a token back into its value.
 */
#include "platform/SqlScanner.h"

#include <algorithm>

#include "platform/StrUtils.h"

namespace upz {

namespace {

// Past the closing quote q of a string or name that opens at aFrom; a doubled
// quote is part of it. The text's end when it does not close.
size_t SqlQuotedEnd(std::string_view s, size_t aFrom, bool& aClosed) {
  // Example: in 'it''s' the doubled quote at offsets 3 and 4 is stepped over, and the result is 7,
  // just past the last quote.
  const char q = s[aFrom];
  for (size_t j = aFrom + 1; j < s.size(); ++j)
    if (s[j] == q) {
      if (j + 1 < s.size() && s[j + 1] == q) {
        ++j;
        continue;
      }
      aClosed = true;
      return j + 1;
    }
  aClosed = false;
  return s.size();
}

}  // namespace

bool TSqlScanner::Next(TSqlToken& t) {
  const std::string_view s = fText;
  const size_t n = s.size();
  const size_t i = fPos;
  if (i >= n) return false;
  const char c = s[i];
  size_t e = i + 1;
  t.Closed = true;
  if (std::isspace(static_cast<unsigned char>(c))) {
    while (e < n && std::isspace(static_cast<unsigned char>(s[e]))) ++e;
    t.Kind = TSqlTokenKind::Blank;
  } else if (c == '-' && e < n && s[e] == '-') {
    // The line feed stays outside the comment: find gives its offset, or npos, which min turns
    // into n.
    e = std::min(s.find('\n', i), n);
    t.Kind = TSqlTokenKind::LineComment;
  } else if (c == '/' && e < n && s[e] == '*') {
    e = s.find("*/", i + 2);
    t.Closed = e != std::string_view::npos;
    e = t.Closed ? e + 2 : n;
    t.Kind = TSqlTokenKind::BlockComment;
  } else if ((c == 'q' || c == 'Q') && i + 2 < n && s[i + 1] == '\'') {
    const char close = SqlQuoteCloseOf(s[i + 2]);
    e = i + 3;
    while (e < n && !(s[e] == close && e + 1 < n && s[e + 1] == '\'')) ++e;
    t.Closed = e < n;
    // Unclosed, e is n here, and min keeps the end at n.
    e = std::min(n, e + 2);
    t.Kind = TSqlTokenKind::String;
  } else if (c == '\'' || c == '"') {
    e = SqlQuotedEnd(s, i, t.Closed);
    t.Kind = c == '"' ? TSqlTokenKind::QuotedName : TSqlTokenKind::String;
  } else if (IsSqlWordStart(c) || (fHighBytes && static_cast<unsigned char>(c) >= 0x80)) {
    while (e < n && IsWordPart(s[e])) ++e;
    t.Kind = TSqlTokenKind::Word;
  } else if (std::isdigit(static_cast<unsigned char>(c))) {
    while (e < n && (IsWordPart(s[e]) || s[e] == '.')) ++e;
    t.Kind = TSqlTokenKind::Number;
  } else {
    t.Kind = TSqlTokenKind::Symbol;
  }
  t.Pos = i;
  t.Len = e - i;
  fPos = e;
  return true;
}

bool TSqlScanner::NextCode(TSqlToken& t) {
  while (Next(t))
    if (t.IsCode()) return true;
  return false;
}

std::string TSqlScanner::Upper(const TSqlToken& t) const {
  return UpperCase(Text(t));
}

bool TSqlScanner::IsWord(const TSqlToken& t, std::string_view w) const {
  return t.Kind == TSqlTokenKind::Word && SameText(Text(t), w);
}

std::string SqlUnquoted(std::string_view s) {
  if (s.size() >= 3 && (s[0] == 'q' || s[0] == 'Q') && s[1] == '\'') {
    const size_t closed =
        s.size() >= 5 && s.back() == '\'' && s[s.size() - 2] == SqlQuoteCloseOf(s[2]);
    // closed is 1 or 0, so the two closing bytes are dropped only when present: Q'(ab)' has size 7
    // and gives substr(3, 2), "ab".
    return std::string(s.substr(3, s.size() - 3 - 2 * closed));
  }
  if (s.empty()) return {};
  const char q = s[0];
  std::string r;
  for (size_t k = 1; k < s.size(); ++k) {
    if (s[k] == q) {
      if (k + 1 < s.size() && s[k + 1] == q) {
        r += q;
        ++k;
        continue;
      }
      break;
    }
    r += s[k];
  }
  return r;
}

}  // namespace upz
