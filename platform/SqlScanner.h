// SQL text cut into tokens as Firebird's lexer cuts it: blanks, comments,
// string literals, quoted names, words, numbers and single symbols, each with
// its byte offset, so that a reader can skip what is not code, pick out words
// and rewrite the text around them. Every reader of SQL text outside the
// grammar parsers walks it with this scanner (the access layer's parameter
// parser among them, which is why it sits this low).
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace upz {

inline bool IsSqlWordStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

inline bool IsSqlWordPart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// The closing delimiter of an alternative string literal Q'<open>...<close>'.
constexpr char SqlQuoteCloseOf(char aOpen) {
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

enum class TSqlTokenKind : unsigned char {
  Blank,         // a run of white space
  LineComment,   // "--" up to the line feed (which is not part of it)
  BlockComment,  // "/*" through "*/"
  String,        // '...' (a doubled quote inside is part of it), or Q'<x>...<x>'
  QuotedName,    // "..." (a doubled quote inside is part of it)
  Word,          // a letter or "_", then letters, digits, "_" and "$"
  Number,        // a digit, then digits, letters, "_", "$" and "."
  Symbol,        // any other byte, alone
};

struct TSqlToken {
  TSqlTokenKind Kind = TSqlTokenKind::Blank;
  size_t Pos = 0;  // byte offset in the scanned text
  size_t Len = 0;
  // A string, quoted name or block comment: false when the text ends first.
  bool Closed = true;

  size_t End() const { return Pos + Len; }
  bool IsComment() const {
    return Kind == TSqlTokenKind::LineComment || Kind == TSqlTokenKind::BlockComment;
  }
  // Neither blank nor a comment.
  bool IsCode() const { return Kind != TSqlTokenKind::Blank && !IsComment(); }
};

class TSqlScanner {
 public:
  // aHighBytesInWords: bytes from 0x80 on (UTF-8 letters) are letters of words.
  explicit TSqlScanner(std::string_view aText, bool aHighBytesInWords = false)
      : fText(aText), fHighBytes(aHighBytesInWords) {}

  // The token at the current position, and past it; false at the end.
  bool Next(TSqlToken& aToken);
  // The next token that is neither blank nor a comment; false at the end.
  bool NextCode(TSqlToken& aToken);

  // Where the next token starts; a reader may move it to a token's end.
  size_t Pos() const { return fPos; }
  void SetPos(size_t aPos) { fPos = aPos < fText.size() ? aPos : fText.size(); }

  std::string_view Text() const { return fText; }
  std::string_view Text(const TSqlToken& t) const { return fText.substr(t.Pos, t.Len); }
  // A word or number in upper case (ASCII letters only).
  std::string Upper(const TSqlToken& t) const;
  bool IsSymbol(const TSqlToken& t, char c) const {
    return t.Kind == TSqlTokenKind::Symbol && fText[t.Pos] == c;
  }
  // A word that is w, ignoring ASCII letter case (w in upper case).
  bool IsWord(const TSqlToken& t, std::string_view w) const;

 private:
  bool IsWordPart(char c) const {
    return IsSqlWordPart(c) || (fHighBytes && static_cast<unsigned char>(c) >= 0x80);
  }

  std::string_view fText;
  size_t fPos = 0;
  bool fHighBytes;
};

// The value of a string or quoted name token: without its quotes, a doubled
// quote as one. A Q'<x>...<x>' literal gives what stands between the
// delimiters; an unclosed token gives what follows its opening.
std::string SqlUnquoted(std::string_view aToken);

}  // namespace upz
