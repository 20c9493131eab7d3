// The characters of SQL text as Firebird reads them: where a word starts and
// what continues it, and how an alternative string literal closes. Shared by
// the readers that walk bodies without parsing them.
#pragma once

#include <cctype>

inline bool IsSqlWordStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

inline bool IsSqlWordPart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// The closing delimiter of an alternative string literal Q'<open>...<close>'.
inline char SqlQuoteCloseOf(char aOpen) {
  switch (aOpen) {
    case '(':
      return ')';
    case '{':
      return '}';
    case '[':
      return ']';
    case '<':
      return '>';
    default:
      return aOpen;
  }
}
