// Conversion of raw column values: the edges where rounding, signs, scale
// and calendar arithmetic go wrong.
#include "platform/FbValues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

using namespace fbclient;

TEST(FbValues, ScaledNumbers) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t v;
    int scale;
    const char* text;
    std::optional<std::int64_t> rounded;
  };
  // Scale is a power of ten: 12 with scale 2 is 1200, and -1235 with scale -2 is -12.35.
  const Case cases[] = {
      {0, 2, "0", 0},
      {12, 2, "1200", 1200},
      {-1235, -2, "-12.35", -12},
      {1250, -2, "12.50", 13},  // half away from zero
      {-1250, -2, "-12.50", -13},
      {-5, -3, "-0.005", 0},
      {kMin, -1, "-922337203685477580.8", -922337203685477581},
      {kMin, 0, "-9223372036854775808", kMin},
      {kMax / 10 + 1, 1, "9223372036854775810", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatScaled(c.v, c.scale), c.text) << c.v << "e" << c.scale;
    EXPECT_EQ(ScaledToInt64(c.v, c.scale), c.rounded) << c.v << "e" << c.scale;
  }
  EXPECT_DOUBLE_EQ(ScaledToDouble(-1235, -2), -12.35);
  // -2.5 rounds half away from zero, to -3.
  EXPECT_EQ(DoubleToInt64(-2.5), -3);
  // 2^63 is one past kMax, so no int64 holds it.
  EXPECT_EQ(DoubleToInt64(9223372036854775808.0), std::nullopt);
  EXPECT_EQ(DoubleToInt64(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

TEST(FbValues, DatesTimesAndTexts) {
  struct Case {
    std::int32_t days;
    const char* text;
  };
  // Day 0 is 1858-11-17, and 40587 days later is the Unix epoch; the list also covers a leap day
  // and the ends of the year range.
  const Case dates[] = {{0, "1858-11-17"},
                        {40587, "1970-01-01"},
                        {-678575, "0001-01-01"},
                        {60369, "2024-02-29"},
                        {2973483, "9999-12-31"}};
  for (const Case& c : dates) EXPECT_EQ(FormatDate(c.days), c.text) << c.days;
  EXPECT_EQ(FormatTime(0), "00:00:00");
  // Time counts ten-thousandths of a second: 36000000 units per hour, 600000 per minute, 10000 per
  // second.
  EXPECT_EQ(FormatTime(13 * 36000000u + 45 * 600000u + 7 * 10000u + 1234), "13:45:07.1234");
  // 86400 seconds times 10000, minus one: the last unit of the day.
  EXPECT_EQ(FormatTime(863999999u), "23:59:59.9999");
  EXPECT_EQ(ParseInt64("-42"), -42);
  EXPECT_EQ(ParseInt64(" 42"), std::nullopt);  // callers trim first
  EXPECT_EQ(ParseInt64("4x"), std::nullopt);
  EXPECT_EQ(ParseInt64(""), std::nullopt);
  EXPECT_EQ(ParseDouble("0.1"), 0.1);
  // Both the double and the float form print 0.1 without the extra digits of their binary values.
  EXPECT_EQ(FormatFloat(0.1), "0.1");
  EXPECT_EQ(FormatFloat(0.1f), "0.1");
}
