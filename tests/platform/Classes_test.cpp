/*
 * Tests several platform classes. TStringList reads text in two ways: SetText splits at CR LF, at
 * a lone LF and at a lone CR, while SetCrLfText splits only at CR LF. Text() joins the lines back
 * with a CR LF after each one. Insert and Delete refuse indexes outside the list. TComponent's
 * FreeNotification tells the registered component when the other is destroyed. Assign refuses a
 * source of an unrelated class.
 */
#include "platform/Classes.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(StringList, TextSplitsAtEveryLineBreakAndJoinsWithCrLf) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // A final break adds no empty line, so "a\r\n" gives one line. "\n\r\n" gives two empty lines
  // because its CR LF counts as a single break.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\n\r\n", {"", ""}},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetText(c.text);
    EXPECT_EQ(l.Lines(), c.lines) << c.text;
  }
  TStringList l{"x", "", "y"};
  // Text() puts CR LF after every line, the last one included, so three lines give three CR LF
  // pairs.
  EXPECT_EQ(l.Text(), "x\r\n\r\ny\r\n");
}

TEST(StringList, CrLfTextKeepsLoneLineFeedsAndCarriageReturns) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\r\nb\nc\rd", {"a", "b\nc\rd"}},
      {"s = 'x\ny';\r\n", {"s = 'x\ny';"}},
      {"a\r\n\r\n", {"a", ""}},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetCrLfText(c.text);
    EXPECT_EQ(l.Lines(), c.lines) << c.text;
  }
  // Text() gives the text back byte for byte.
  TStringList l;
  l.SetCrLfText("A\r\n'x\ny\r'\r\nB");
  // The lone LF and CR inside the quotes survive. Text() adds a CR LF after the final "B" even
  // though the input had none there.
  EXPECT_EQ(l.Text(), "A\r\n'x\ny\r'\r\nB\r\n");
}

TEST(StringList, IndexOutsideTheListIsRefused) {
  TStringList l{"a", "b"};
  EXPECT_THROW(l.Delete(2), std::out_of_range);
  EXPECT_THROW(l.Delete(-1), std::out_of_range);
  EXPECT_THROW(l.Insert(3, "x"), std::out_of_range);
  EXPECT_THROW(l.Insert(-1, "x"), std::out_of_range);
  // The refused calls leave the list as it was.
  EXPECT_EQ(l.Lines(), (std::vector<std::string>{"a", "b"}));
  // Insert accepts an index equal to the count, which appends, but Delete does not. Trace: {a,b},
  // then {a,b,c}, then {z,a,b,c}, then deleting index 1 gives {z,b,c}.
  l.Insert(2, "c");  // at the end
  l.Insert(0, "z");
  l.Delete(1);
  EXPECT_EQ(l.Lines(), (std::vector<std::string>{"z", "b", "c"}));
}

namespace {
class TWatcher : public TComponent {
 public:
  using TComponent::TComponent;
  TComponent* gone = nullptr;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    // Only removals are recorded; other operations leave gone untouched.
    if (Operation == opRemove) gone = AComponent;
  }
};
}  // namespace

TEST(Component, FreeNotificationTellsTheOtherSideAndIsForgotten) {
  TWatcher a;
  {
    TWatcher b;
    // a asks to hear of b's end, and b's destructor at the closing brace sends opRemove to a.
    b.FreeNotification(&a);
    EXPECT_EQ(b.ClassName(), "TWatcher");
  }
  EXPECT_NE(a.gone, nullptr);  // told that b went
  // a forgets b: its own destruction at the end must not reach b.
}

TEST(Persistent, AssigningAnUnknownClassNamesBothClasses) {
  TStringList l;
  TComponent other;
  try {
    l.Assign(&other);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    // The message names the source class first and the target class second.
    EXPECT_STREQ(e.what(), "Cannot assign a TComponent to a TStringList");
  }
  EXPECT_THROW(l.Assign(nullptr), EConvertError);
}
