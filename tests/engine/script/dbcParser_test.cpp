// The scanner: symbols, identifiers, numbers, strings, comments, terminators,
// reserved words per server version and error positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/dbcIBParser.h"

namespace {

struct TScanned {
  std::vector<std::string> Items;  // "name" or "name=value"
  std::vector<std::string> Errors;
};

// Every symbol of the text as its display name, with the identifier, the
// integer, the string content or the number text after "=".
TScanned Scan(const std::string& text, TIBSQLServerVersionType version = st_Firebird_25,
              int dialect = 1, const std::string& term = ";") {
  TIbParser p;
  p.IBServerOptions().SetSQLServerVersion(version);
  p.IBServerOptions().SetSQLDialect(static_cast<TIBSQLDialectType>(dialect));
  p.SetTermStr(term);
  TScanned r;
  p.SetOnErrorMessage([](TObject*, const std::string&) {});
  p.SetSourceText(text);
  for (p.NextSymbol(); p.Sy != syEOF; p.NextSymbol()) {
    std::string s = p.GetSymbolName(p.Sy);
    if (p.Sy == syIdent || p.Sy == syCharsetIntro) s += "=" + p.Ident;
    if (p.Sy == syInteger) s += "=" + std::to_string(p.IntVal);
    if (p.Sy == syFloat || p.Sy == syString) s += "=" + p.StrVal;
    r.Items.push_back(s);
  }
  for (const auto& m : p.MsgManager()->Messages()) r.Errors.push_back(m->Msg);
  return r;
}

using V = std::vector<std::string>;

struct TScanCase {
  const char* Text;
  V Expected;
};

class ScannerSymbols : public ::testing::TestWithParam<TScanCase> {};

TEST_P(ScannerSymbols, ScansTo) {
  TScanned r = Scan(GetParam().Text);
  EXPECT_EQ(r.Items, GetParam().Expected) << GetParam().Text;
  EXPECT_TRUE(r.Errors.empty()) << GetParam().Text << ": " << r.Errors.front();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScannerSymbols,
    ::testing::Values(
        TScanCase{"", {}}, TScanCase{"  \t\r\n ", {}},
        // Every fixed symbol.
        TScanCase{
            "( ) , - + * / ; = . : || < > <= >= <> == [ ] @ \\ % & !=",
            {"<(>", "<)>", "<,>",  "<->",   "<+>",   "<*>",    "</>",    "<Terminator>", "<=>",
             "<.>", "<:>", "<||>", "\"<\"", "\">\"", "\"<=\"", "\">=\"", "[<>]",         "<==>",
             "<[>", "<]>", "<@>",  "\\",    "%",     "<&>",    "[<>]"}},
        TScanCase{"a<b", {"<Ident>=A", "\"<\"", "<Ident>=B"}},
        // Identifiers: upper-cased, $ and _ and digits after the first letter.
        TScanCase{"abc MY$COL x_1", {"<Ident>=ABC", "<Ident>=MY$COL", "<Ident>=X_1"}},
        TScanCase{"a.b", {"<Ident>=A", "<.>", "<Ident>=B"}},
        // Reserved words keep their symbol; synonyms share one.
        TScanCase{"select Int integer", {"SELECT", "INTEGER", "INTEGER"}},
        // Numbers at their edges.
        TScanCase{"0 42 2147483647",
                  {"<Integer value>=0", "<Integer value>=42", "<Integer value>=2147483647"}},
        TScanCase{".5", {"<Float value>=.5"}},
        TScanCase{"1..5", {"<Integer value>=1", "<.>", "<Float value>=.5"}},
        TScanCase{"1.5e-3 2E+4 3.",
                  {"<Float value>=1.5E-3", "<Float value>=2E+4", "<Float value>=3."}},
        TScanCase{"1ST", {"<Integer value>=1", "<Ident>=ST"}},
        TScanCase{"0x1F", {"<Integer value>=31"}},
        // Strings: doubled quotes, all three quote characters, empty.
        TScanCase{"'it''s'", {"<String value>=it's"}}, TScanCase{"''", {"<String value>="}},
        TScanCase{"\"Name\" `b`", {"<String value>=Name", "<String value>=b"}},
        TScanCase{"x'4142'", {"<String value>=AB"}},
        TScanCase{"_win1258 'a'", {"_<charset>=_WIN1258", "<String value>=a"}},
        // Comments in and around strings.
        TScanCase{"a /* b */ c -- d\r\ne", {"<Ident>=A", "<Ident>=C", "<Ident>=E"}},
        TScanCase{"'/* not a comment */'", {"<String value>=/* not a comment */"}},
        TScanCase{"'--x' -- 'y'", {"<String value>=--x"}},
        TScanCase{"/* 'quote */ x", {"<Ident>=X"}}, TScanCase{"a--", {"<Ident>=A"}}));

// A comment that is never closed would swallow the rest of a script without a
// word: it is an error naming the line it starts on.
TEST(Scanner, UnclosedCommentIsAnError) {
  TScanned r = Scan("a\r\n/* never closed\r\nb;");
  EXPECT_EQ(r.Items, (V{"<Ident>=A"}));
  ASSERT_EQ(r.Errors.size(), 1u);
  EXPECT_EQ(r.Errors[0], "Missing: */ closing the comment that starts on line 2.");
}

// The terminator is whatever SET TERM made it; ";" is then an ordinary symbol.
TEST(Scanner, TerminatorChangesTheMeaningOfSemicolon) {
  EXPECT_EQ(Scan("a ^ b ;", st_Firebird_25, 1, "^").Items,
            (V{"<Ident>=A", "<Terminator>", "<Ident>=B", "<;>"}));
  EXPECT_EQ(Scan("END!! x", st_Firebird_25, 1, "!!").Items,
            (V{"END", "<Terminator>", "<Ident>=X"}));
}

// Double-quoted text is a string in dialect 1 and an identifier (case kept)
// in dialect 3; an empty pair stays a string.
TEST(Scanner, DoubleQuotesByDialect) {
  EXPECT_EQ(Scan("\"Name\"", st_Firebird_25, 1).Items, (V{"<String value>=Name"}));
  EXPECT_EQ(Scan("\"Name\" \"\"", st_Firebird_25, 3).Items, (V{"<Ident>=Name", "<String value>="}));
}

// One keyword table, filtered per server version: ROLE, ACTION and CASCADE
// are identifiers for 2.5, ROLE a keyword for 1.5; 3.0 reserves every word.
TEST(Scanner, KeywordsPerServerVersion) {
  EXPECT_EQ(Scan("ROLE ACTION CASCADE", st_Firebird_25).Items,
            (V{"<Ident>=ROLE", "<Ident>=ACTION", "<Ident>=CASCADE"}));
  EXPECT_EQ(Scan("ROLE", st_FireBird_15).Items, (V{"ROLE"}));
  EXPECT_EQ(Scan("CACHE BOOLEAN", st_Firebird_30).Items, (V{"CACHE", "BOOLEAN"}));
  // Hexadecimal literals exist only from 2.5 on.
  EXPECT_EQ(Scan("0x1F", st_FireBird_15).Items, (V{"<Integer value>=0", "<Ident>=X1F"}));
}

// The scanner's reserved words and identifier quoting come from the same table.
TEST(Scanner, ReservedWordsAgreeWithIdentifierQuoting) {
  for (int t = 0; t < kIBKeywordCount; ++t) {
    std::string w(kIBKeywordTable[static_cast<size_t>(t)]);
    for (auto v : {st_FireBird_15, st_Firebird_25, st_Firebird_30}) {
      bool reserved = Scan(w, v).Items.at(0) != "<Ident>=" + w;
      EXPECT_EQ(reserved, IsIBKeyword(w, v)) << w << " " << v;
    }
  }
}

struct TErrCase {
  const char* Text;
  const char* Error;
  V Items;
};

class ScannerErrors : public ::testing::TestWithParam<TErrCase> {};

// Invalid input gives one message and scanning goes on after it.
TEST_P(ScannerErrors, ReportsAndGoesOn) {
  TScanned r = Scan(GetParam().Text);
  ASSERT_EQ(r.Errors.size(), 1u) << GetParam().Text;
  EXPECT_EQ(r.Errors[0], GetParam().Error);
  EXPECT_EQ(r.Items, GetParam().Items);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScannerErrors,
    ::testing::Values(
        TErrCase{"a # b", "Invalid char in source text: \"#\".", {"<Ident>=A", "<Ident>=B"}},
        TErrCase{"a ? b", "Invalid char in source text: \"?\".", {"<Ident>=A", "<Ident>=B"}},
        TErrCase{"'open", "Missing: closing quote ' of a string literal.", {"<String value>=open"}},
        TErrCase{"x'4G'", "Invalid hexadecimal digit in X'...' literal.", {"<String value>="}},
        TErrCase{"_", "Invalid char in source text: \"_\".", {}}));

// Only the first error reaches the error event; all are collected with their
// line and column.
TEST(Scanner, FirstErrorReachesTheEventAllAreCollected) {
  TIbParser p;
  std::vector<std::string> events;
  p.SetOnErrorMessage([&](TObject*, const std::string& t) { events.push_back(t); });
  p.SetScriptFileName("s.sql");
  p.SetSourceText("a #\r\n  # b");
  for (p.NextSymbol(); p.Sy != syEOF; p.NextSymbol()) {
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], "Invalid char in source text: \"#\".\r\nScript: s.sql Line:1 Pos:3\r\n");
  const auto& m = p.MsgManager()->Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1]->PosY, 2);
  EXPECT_EQ(m[1]->PosX, 3);
  EXPECT_EQ(m[1]->FileName, "s.sql");
}

// The scanner stops at the end of its buffer: a text cut inside a token (no
// terminating zero, nothing after it) ends cleanly.
TEST(Scanner, NeverReadsPastItsText) {
  for (const char* t : {"'", "\"", "/*", "--", "x'", "0x", "1E", "1.", "a.", "|", "<", "!", "_a"}) {
    TScanned r = Scan(t);
    (void)r;
  }
  TIbParser p;
  p.SetOnErrorMessage([](TObject*, const std::string&) {});
  p.SetSourceText("ab");
  EXPECT_EQ(p.PeekChar(), 'b');
  EXPECT_EQ(p.PeekChar2(), '\0');
  EXPECT_EQ(p.CopySource(2, 100), "b");
  EXPECT_EQ(p.CopySource(-5, 7), "a");
  EXPECT_EQ(p.CopySource(5, 1), "");
}

TEST(Scanner, ExpectNamesBothSymbols) {
  TIbParser p;
  p.SetOnErrorMessage([](TObject*, const std::string&) {});
  p.SetSourceText("abc");
  p.NextSymbol();
  p.Expect(syTerm);
  p.Expect(syLParen);
  ASSERT_EQ(p.MsgManager()->ErrCount(), 2);
  EXPECT_EQ(p.MsgManager()->Messages()[0]->Msg, "Missing: <TERM> (<Ident>: ABC)");
  EXPECT_EQ(p.MsgManager()->Messages()[1]->Msg, "Missing: <(> (<Ident>: ABC)");
}

}  // namespace
