#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/StrUtils.h"

namespace {

TEST(EscapeControlChars, WritesEveryLineBreakingOrControlCharacterAsAnEscape) {
  struct TCase {
    std::string in, out;
    bool control;
  } cases[] = {
      {"", "", false},
      {"README.TXT", "README.TXT", false},
      {"BÁO CÁO/SỔ CÁI.RPT", "BÁO CÁO/SỔ CÁI.RPT", false},
      {"C:\\DATA\\x41", "C:\\DATA\\x41", false},
      {"A\nĐã thực hiện xong!", "A\\nĐã thực hiện xong!", true},
      {"CR\rLF\nTAB\t", "CR\\rLF\\nTAB\\t", true},
      {std::string("NUL\0X", 5), "NUL\\x00X", true},
      {"ESC\x1b[2J", "ESC\\x1b[2J", true},
      {"DEL\x7f", "DEL\\x7f", true},
      {"NEL\u0085 CSI\u009b", "NEL\\u0085 CSI\\u009b", true},
      {"LS\u2028PS\u2029", "LS\\u2028PS\\u2029", true},
      // Neighbours of the controls are letters or marks and stay.
      {"\u00a0\u00c0\u2027\u202a", "\u00a0\u00c0\u2027\u202a", false},
      // Bytes that are no UTF-8 are no controls either: they stay as they are.
      {"\x85\xC2", "\x85\xC2", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(upz::EscapeControlChars(c.in), c.out);
    EXPECT_EQ(upz::HasControlChars(c.in), c.control);
    // An escaped string holds only printable ASCII escapes, so no control character may remain in
    // it.
    EXPECT_FALSE(upz::HasControlChars(upz::EscapeControlChars(c.in)));
  }
}

TEST(DescribeControlChar, NamesTheFirstControlCharacterAndWhereItStands) {
  // Positions count characters, not bytes: in "Kế toán\tDATA" the letters ế and á take several
  // bytes each, yet the tab is character 8. A string without controls gives an empty result.
  const std::pair<std::string, std::string> cases[] = {
      {"D:\\DB\\ZEM.FDB", ""},
      {"Kế toán\tDATA", "the control character U+0009 at character 8"},
      {std::string("ZEM\0.FDB", 8), "the control character U+0000 at character 4"},
      {"SỔ\u2028CÁI", "the control character U+2028 at character 3"},
      {"A\u0085B\n", "the control character U+0085 at character 2"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(upz::DescribeControlChar(in), out) << in;
}

}  // namespace
