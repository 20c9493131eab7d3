// TRareText: a text that takes one pointer until it is set, read and written
// as a std::string.
#include "engine/model/dbcRareText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "platform/StrUtils.h"

namespace {

// These take the text as const std::string&, by value and as a string_view, so passing a TRareText
// checks that it converts to each.
std::string ByRef(const std::string& s) {
  return s;
}
std::string ByValue(std::string s) {
  return s;
}
std::string_view ByView(std::string_view s) {
  return s;
}

// The size pins the single-pointer layout; a text never set still reads as "" through every
// accessor, including c_str.
TEST(RareText, IsOnePointerAndEmptyUntilSet) {
  EXPECT_EQ(sizeof(TRareText), sizeof(void*));
  TRareText t;
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.str(), "");
  EXPECT_EQ(t, "");
  EXPECT_STREQ(t.c_str(), "");
}

TEST(RareText, ReadsBackWhatItWasGivenWhicheverWay) {
  const std::string lvalue = "from an lvalue";
  struct Case {
    const char* name;
    // Each case sets the text from a const std::string& through a different assignment route.
    void (*set)(TRareText&, const std::string&);
  };
  const Case cases[] = {
      {"const std::string&", [](TRareText& t, const std::string& v) { t = v; }},
      {"std::string&&", [](TRareText& t, const std::string& v) { t = std::string(v); }},
      {"const char*", [](TRareText& t, const std::string& v) { t = v.c_str(); }},
      {"std::string_view", [](TRareText& t, const std::string& v) { t = std::string_view(v); }},
      {"another text",
       [](TRareText& t, const std::string& v) {
         TRareText o;
         o = v;
         t = o;
       }},
      {"a moved text",
       [](TRareText& t, const std::string& v) {
         TRareText o;
         o = v;
         t = std::move(o);
       }},
      {"+=",
       [](TRareText& t, const std::string& v) {
         // The text is cleared first, so += appends to an empty text and must give exactly the
         // value.
         t.clear();
         t += v;
       }},
  };
  for (const Case& c : cases) {
    // A one-character value, a medium one and 100 characters are each set over an earlier
    // non-empty text, so replacing a value is tested, not only a first set.
    for (const std::string& value : {std::string("X"), lvalue, std::string(100, 'y')}) {
      TRareText t;
      t = "something else first";
      c.set(t, value);
      EXPECT_EQ(t.str(), value) << c.name;
      EXPECT_EQ(t.size(), value.size()) << c.name;
      EXPECT_FALSE(t.empty()) << c.name;
      // Read where a std::string or a view is expected.
      EXPECT_EQ(ByRef(t), value) << c.name;
      EXPECT_EQ(ByValue(t), value) << c.name;
      EXPECT_EQ(ByView(t), value) << c.name;
      // The platform's SameText accepts the text in place of a string too.
      EXPECT_TRUE(upz::SameText(t, value)) << c.name;
      // Setting it empty again gives the empty text.
      c.set(t, "");
      EXPECT_TRUE(t.empty()) << c.name;
      EXPECT_EQ(t, "") << c.name;
    }
  }
}

// Copy construction and assignment give separate storage: writing to b or clearing a leaves the
// other copies as they were.
TEST(RareText, CopiesAreDeepAndAMovedFromTextIsEmpty) {
  TRareText a;
  a = "ABC";
  TRareText b(a);
  b = "DEF";
  EXPECT_EQ(a, "ABC");
  TRareText c;
  c = a;
  a.clear();
  EXPECT_EQ(c, "ABC");
  EXPECT_TRUE(a.empty());
  TRareText d(std::move(c));
  EXPECT_EQ(d, "ABC");
  EXPECT_TRUE(c.empty());  // NOLINT: a moved-from text is empty by design
  const TRareText& same = d;
  d = same;  // assigning a text to itself keeps what it had
  EXPECT_EQ(d, "ABC");
}

// The text works with std::string, literals and a char on either side of == and +; find(">") is 3
// because "(A > 0)" has ">" at index 3.
TEST(RareText, ComparesConcatenatesAndSwapsAsAString) {
  TRareText t;
  t = "(A > 0)";
  const std::string s = "(A > 0)";
  EXPECT_TRUE(t == s);
  EXPECT_TRUE(s == t);
  EXPECT_TRUE(t == "(A > 0)");
  EXPECT_TRUE(t != "(B > 0)");
  TRareText u;
  u = s;
  EXPECT_TRUE(t == u);
  u = "other";
  EXPECT_TRUE(t != u);
  EXPECT_EQ("CHECK " + t, "CHECK (A > 0)");
  EXPECT_EQ(std::string("CHECK ") + t, "CHECK (A > 0)");
  EXPECT_EQ(t + " AND", "(A > 0) AND");
  EXPECT_EQ(t + s, "(A > 0)(A > 0)");
  EXPECT_EQ(' ' + t, " (A > 0)");
  EXPECT_EQ(t.substr(1, t.size() - 2), "A > 0");
  EXPECT_EQ(t.front(), '(');
  EXPECT_EQ(t.back(), ')');
  EXPECT_EQ(t[1], 'A');
  EXPECT_EQ(t.find(">"), 3u);
  EXPECT_TRUE(t.starts_with("(A"));
  EXPECT_TRUE(t.ends_with("0)"));
  std::ostringstream os;
  os << t;
  EXPECT_EQ(os.str(), "(A > 0)");

  std::string held;
  // Swapping with an empty std::string moves the contents out and leaves the text empty; swapping
  // back restores both.
  t.swap(held);
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(held, "(A > 0)");
  t.swap(held);
  EXPECT_EQ(t, "(A > 0)");
  EXPECT_TRUE(held.empty());
}

}  // namespace
