// Small text helpers shared by every layer: trimming, ASCII case changes,
// case-insensitive comparison and prefix tests. Catalogue names and SQL
// keywords are ASCII; texts that may hold other letters use UnicodeUpper.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace upz {

// True for the bytes that trimming removes: control characters and blanks
// (every byte up to and including ' ').
constexpr bool IsTrimByte(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// Without leading and trailing blanks and control characters.
std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// Without leading and trailing spaces (' ' only; tabs and line breaks stay).
std::string TrimSpaces(std::string_view s);

// a-z and A-Z changed; every other byte (UTF-8 sequences included) kept.
constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// In place, for hot paths that own their string.
void UpperCaseInPlace(std::string& s);

// Upper-cases every letter of valid UTF-8 text (not only ASCII); invalid bytes
// are kept as they are.
std::string UnicodeUpper(std::string_view s);

// ASCII case-insensitive equality and ordering (<0, 0, >0).
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);

// Hash and equality ignoring ASCII letter case, for unordered containers of
// names; both are transparent, so a look-up by string_view builds no string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept;
};
struct TextEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return SameText(a, b); }
};

bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
// StartsWith after ASCII upper-casing both sides.
bool StartsText(std::string_view s, std::string_view prefix);

// The first control character of UTF-8 text (one that HasControlChars finds),
// described as "the control character U+0000 at character 12" (characters
// counted from 1); "" when there is none.
std::string DescribeControlChar(std::string_view s);

// True when UTF-8 text holds a character that moves or clears what a log line
// shows: a C0 control (TAB, CR and LF among them), DEL, a C1 control
// (U+0080-U+009F) or the line and paragraph separators U+2028 and U+2029.
bool HasControlChars(std::string_view s);
// The text with each of those characters written as an escape: "\t", "\n",
// "\r", "\x1b" and "\x7f" for the one-byte ones, "\u0085" or "\u2028" for the
// others; every other byte stays as it is, so the result is one line. For
// names and texts from outside that go into a log or a message.
std::string EscapeControlChars(std::string_view s);

}  // namespace upz
