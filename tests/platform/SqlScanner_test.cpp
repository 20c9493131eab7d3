#include <gtest/gtest.h>

#include <string>

#include "platform/SqlScanner.h"

namespace {

// The tokens of a text, one a "kind[text]" each, "!" after a token the text
// ends inside; blanks as "_".
std::string SqlScanned(std::string_view aText, bool aHighBytes = false) {
  upz::TSqlScanner sc(aText, aHighBytes);
  std::string r;
  upz::TSqlToken t;
  size_t at = 0;
  while (sc.Next(t)) {
    EXPECT_EQ(t.Pos, at) << "the tokens cover the text without gaps";
    at = t.End();
    if (!r.empty()) r += ' ';
    if (t.Kind == upz::TSqlTokenKind::Blank) {
      r += '_';
      continue;
    }
    static const char* const kKinds[] = {"_", "line", "block", "str", "name", "w", "n", "s"};
    r += kKinds[static_cast<int>(t.Kind)];
    r += "[" + std::string(sc.Text(t)) + "]";
    if (!t.Closed) r += '!';
  }
  EXPECT_EQ(at, aText.size());
  return r;
}

TEST(SqlScanner, CutsTextAsFirebirdReadsIt) {
  struct TCase {
    const char *text, *tokens;
  } cases[] = {
      {"", ""},
      {"SELECT a1$_, 1.5e3 FROM t", "w[SELECT] _ w[a1$_] s[,] _ n[1.5e3] _ w[FROM] _ w[t]"},
      {"_x:y", "w[_x] s[:] w[y]"},
      // Comments: a line comment stops before its line feed, a block comment
      // does not nest and may hold what looks like another one.
      {"a -- b 'c\nd", "w[a] _ line[-- b 'c] _ w[d]"},
      {"/* a /* b */ c */", "block[/* a /* b */] _ w[c] _ s[*] s[/]"},
      {"/* -- ' */x", "block[/* -- ' */] w[x]"},
      {"a--", "w[a] line[--]"},
      {"a-- b", "w[a] line[-- b]"},
      {"1-2", "n[1] s[-] n[2]"},
      {"/*/", "block[/*/]!"},
      {"x /* open", "w[x] _ block[/* open]!"},
      // Strings and quoted names: a doubled quote is part of them.
      {"'it''s' \"a \"\"b\"\"\"", "str['it''s'] _ name[\"a \"\"b\"\"\"]"},
      {"'a''' ''", "str['a'''] _ str['']"},
      {"'-- no /* comment'", "str['-- no /* comment']"},
      {"\"it's\"x", "name[\"it's\"] w[x]"},
      {"'open", "str['open]!"},
      {"'open''", "str['open'']!"},
      {"\"open", "name[\"open]!"},
      // Alternative literals: the bracket's partner closes, any other
      // character itself; a q inside a word starts none.
      {"Q'{it's}' q'(a)b)'", "str[Q'{it's}'] _ str[q'(a)b)']"},
      {"q'!a'b!'", "str[q'!a'b!']"},
      {"q'<x", "str[q'<x]!"},
      {"q'", "w[q] str[']!"},
      {"aq'x'", "w[aq] str['x']"},
      {"X'0F'", "w[X] str['0F']"},
      // Other bytes are symbols, one each.
      {"a||b>=?", "w[a] s[|] s[|] w[b] s[>] s[=] s[?]"},
      {"\xC3\x84x", "s[\xC3] s[\x84] w[x]"},
  };
  for (const TCase& c : cases) EXPECT_EQ(SqlScanned(c.text), c.tokens) << c.text;
  // Where the caller asks for it, UTF-8 letters belong to words.
  EXPECT_EQ(SqlScanned("\xC3\x84x \x31\xC3\x84", true), "w[\xC3\x84x] _ n[1\xC3\x84]");
}

TEST(SqlScanner, NextCodeSkipsBlanksAndCommentsOnly) {
  upz::TSqlScanner sc("  /* a */ -- b\n  create 'x' \"y\"");
  upz::TSqlToken t;
  ASSERT_TRUE(sc.NextCode(t));
  EXPECT_TRUE(sc.IsWord(t, "CREATE"));
  EXPECT_EQ(sc.Upper(t), "CREATE");
  ASSERT_TRUE(sc.NextCode(t));
  EXPECT_EQ(t.Kind, upz::TSqlTokenKind::String);
  ASSERT_TRUE(sc.NextCode(t));
  EXPECT_EQ(t.Kind, upz::TSqlTokenKind::QuotedName);
  EXPECT_FALSE(sc.NextCode(t));
}

TEST(SqlScanner, UnquotedGivesTheValue) {
  struct TCase {
    const char *token, *value;
  } cases[] = {
      {"'it''s'", "it's"},         {"\"A\"\"B\"", "A\"B"}, {"''", ""},
      {"'open", "open"},           {"Q'{a'b}'", "a'b"},    {"q'!!'", ""},
      {"q'(unclosed", "unclosed"},
  };
  for (const TCase& c : cases) EXPECT_EQ(upz::SqlUnquoted(c.token), c.value) << c.token;
}

}  // namespace
