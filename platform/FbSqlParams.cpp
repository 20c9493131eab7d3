#include "platform/FbSqlParams.h"
#include "platform/StrUtils.h"

#include <cctype>

namespace fbclient {

namespace {

bool IsIdentStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// Length of a string literal, quoted name or comment starting at i, or 0.
size_t SkipQuoted(const std::string& t, size_t i) {
  const size_t n = t.size();
  char c = t[i];
  if (c == '\'' || c == '"') {
    size_t j = i + 1;
    while (j < n) {
      if (t[j] == c) {
        if (j + 1 < n && t[j + 1] == c) {
          j += 2;
          continue;
        }
        return j + 1 - i;
      }
      ++j;
    }
    return n - i;
  }
  if ((c == 'q' || c == 'Q') && i + 2 < n && t[i + 1] == '\'' &&
      (i == 0 || !IsIdentChar(t[i - 1]))) {
    // Q'<x>...<x>': the closing delimiter pairs with an opening bracket.
    char open = t[i + 2];
    char close = open == '('   ? ')'
                 : open == '[' ? ']'
                 : open == '{' ? '}'
                 : open == '<' ? '>'
                               : open;
    for (size_t j = i + 3; j + 1 < n; ++j)
      if (t[j] == close && t[j + 1] == '\'') return j + 2 - i;
    return n - i;
  }
  if (c == '-' && i + 1 < n && t[i + 1] == '-') {
    size_t j = t.find('\n', i);
    return (j == std::string::npos ? n : j) - i;
  }
  if (c == '/' && i + 1 < n && t[i + 1] == '*') {
    size_t j = t.find("*/", i + 2);
    return (j == std::string::npos ? n : j + 2) - i;
  }
  return 0;
}

// The first two words of the statement, upper case, past blanks and comments.
void LeadingWords(const std::string& t, std::string& w1, std::string& w2) {
  size_t i = 0;
  const size_t n = t.size();
  std::string* target = &w1;
  while (i < n && target) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (std::isspace(c)) {
      ++i;
      continue;
    }
    if ((c == '-' || c == '/') && SkipQuoted(t, i) > 0) {
      i += SkipQuoted(t, i);
      continue;
    }
    if (!IsIdentStart(t[i])) return;
    size_t j = i;
    while (j < n && IsIdentChar(t[j])) ++j;
    *target = upz::UpperCase(t.substr(i, j - i));
    target = target == &w1 ? &w2 : nullptr;
    i = j;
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
  for (const char* k : kDdl)
    if (w1 == k) {
      r.sql = text;
      return r;
    }
  const bool block = w1 == "EXECUTE" && w2 == "BLOCK";

  const size_t n = text.size();
  int depth = 0;
  size_t i = 0;
  r.sql.reserve(n);
  while (i < n) {
    char c = text[i];
    if (size_t q = SkipQuoted(text, i)) {
      r.sql.append(text, i, q);
      i += q;
      continue;
    }
    if (IsIdentStart(c)) {
      size_t j = i;
      while (j < n && IsIdentChar(text[j])) ++j;
      if (block && depth == 0 && j - i == 2 && upz::UpperCase(text.substr(i, 2)) == "AS") {
        // The block's body: ":x" there are its variables.
        r.sql.append(text, i, std::string::npos);
        return r;
      }
      r.sql.append(text, i, j - i);
      i = j;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (c == '?') {
      r.slots.push_back(static_cast<int>(r.names.size()));
      r.names.emplace_back();
      r.sql += '?';
      ++i;
      continue;
    }
    if (named && c == ':' && i + 1 < n && (IsIdentStart(text[i + 1]) || text[i + 1] == '"')) {
      std::string name;
      size_t j = i + 1;
      if (text[j] == '"') {
        size_t q = SkipQuoted(text, j);
        std::string raw = text.substr(j + 1, q >= 2 ? q - 2 : 0);
        for (size_t k = 0; k < raw.size(); ++k) {
          name += raw[k];
          if (raw[k] == '"' && k + 1 < raw.size() && raw[k + 1] == '"') ++k;
        }
        j += q;
      } else {
        while (j < n && IsIdentChar(text[j])) ++j;
        name = upz::UpperCase(text.substr(i + 1, j - i - 1));
      }
      int slot = -1;
      for (size_t k = 0; k < r.names.size(); ++k)
        if (!r.names[k].empty() && r.names[k] == name) slot = static_cast<int>(k);
      if (slot < 0) {
        slot = static_cast<int>(r.names.size());
        r.names.push_back(name);
      }
      r.slots.push_back(slot);
      r.sql += '?';
      i = j;
      continue;
    }
    r.sql += c;
    ++i;
  }
  return r;
}

}  // namespace fbclient
