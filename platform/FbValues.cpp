/*
 * Converts Firebird's raw column bytes into text and numbers, and texts into numbers. Each raw
 * value is copied out of the message with memcpy in the host's byte order and then formatted:
 * scaled integers are formatted in decimal, dates through a days-to-civil calculation, times from
 * units of 1/10000 s, and floats as their shortest round-trip text. The numeric helpers report
 * overflow or text they cannot parse as nullopt instead of wrapping or guessing.
 */
#include "platform/FbValues.h"

#include <firebird/Interface.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace fbclient {

namespace {

// Turns days since 1970-01-01 into a proleptic Gregorian date. It splits the days into 400-year
// eras of 146097 days and counts years from March, so the leap day falls at the end of a year;
// months are then mapped back to January-based ones, and January or February moves on to the next
// year. Example: z = 0 gives 1970-01-01.
void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe + era * 400) + (m <= 2 ? 1 : 0);
}

std::int64_t Pow10(int n) {
  std::int64_t r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

template <class F>
std::string FormatFloating(F v) {
  char b[64];
  // to_chars without a format gives the shortest text that reads back as the same value. A float
  // is formatted as a float, so 0.1f gives "0.1" and not the widened double's digits.
  auto [p, ec] = std::to_chars(b, b + sizeof b, v);
  return ec == std::errc() ? std::string(b, p) : std::string();
}

}  // namespace

std::string FormatDate(std::int32_t days) {
  int y;
  unsigned m, d;
  // Example: days = 40587 gives CivilFromDays(0), which is "1970-01-01".
  CivilFromDays(static_cast<std::int64_t>(days) - 40587, y, m, d);  // 1858-11-17 -> 1970-01-01
  char b[32];
  std::snprintf(b, sizeof b, "%04d-%02u-%02u", y, m, d);
  return b;
}

std::string FormatTime(std::uint32_t t) {
  // Example: t = 452965000 gives h = 12, mi = 754 % 60 = 34, s = 45296 % 60 = 56 and f = 5000,
  // which prints as "12:34:56.5000".
  unsigned h = t / 36000000u, mi = (t / 600000u) % 60, s = (t / 10000u) % 60, f = t % 10000u;
  char b[32];
  if (f)
    std::snprintf(b, sizeof b, "%02u:%02u:%02u.%04u", h, mi, s, f);
  else
    std::snprintf(b, sizeof b, "%02u:%02u:%02u", h, mi, s);
  return b;
}

std::string FormatScaled(std::int64_t v, int scale) {
  if (scale >= 0) {
    std::string s = std::to_string(v);
    // A positive scale appends zeros, so (12, 2) gives "1200", while zero stays "0" rather than
    // "000".
    if (v != 0) s.append(static_cast<size_t>(scale), '0');
    return s;
  }
  bool neg = v < 0;
  // The magnitude is taken as unsigned, so the minimum int64 can also be negated.
  std::uint64_t a = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  std::string digits = std::to_string(a);
  size_t frac = static_cast<size_t>(-scale);
  // Pads with zeros so that one digit is left before the point. Example: (-5, -2) gives "5", then
  // "005", then "0.05", and finally "-0.05".
  if (digits.size() <= frac) digits.insert(0, frac + 1 - digits.size(), '0');
  digits.insert(digits.size() - frac, ".");
  return neg ? "-" + digits : digits;
}

std::string FormatFloat(float v) {
  return FormatFloating(v);
}

std::string FormatFloat(double v) {
  return FormatFloating(v);
}

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::int64_t RawInt(const unsigned char* p, unsigned type) {
  switch (type) {
    case SQL_SHORT: {
      std::int16_t v;
      // memcpy reads the value from a possibly unaligned message buffer.
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case SQL_LONG: {
      std::int32_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    default: {
      std::int64_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
  }
}

double RawFloat(const unsigned char* p, unsigned type) {
  if (type == SQL_FLOAT) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::optional<std::string> ScalarText(const unsigned char* d, unsigned type, int scale) {
  switch (type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      return FormatScaled(RawInt(d, type), scale);
    case SQL_FLOAT: {
      // SQL_FLOAT is read here as a float, so it keeps its float formatting and is not widened to
      // double.
      float v;
      std::memcpy(&v, d, sizeof v);
      return FormatFloat(v);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return FormatFloat(RawFloat(d, type));
    case SQL_TYPE_DATE: {
      ISC_DATE v;
      std::memcpy(&v, d, sizeof v);
      return FormatDate(v);
    }
    case SQL_TYPE_TIME: {
      ISC_TIME v;
      std::memcpy(&v, d, sizeof v);
      return FormatTime(v);
    }
    case SQL_TIMESTAMP: {
      ISC_TIMESTAMP v;
      std::memcpy(&v, d, sizeof v);
      return FormatDate(v.timestamp_date) + " " + FormatTime(v.timestamp_time);
    }
    case SQL_BOOLEAN:
      // Any non-zero first byte reads as TRUE.
      return std::string(*d ? "TRUE" : "FALSE");
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> ScaledToInt64(std::int64_t v, int scale) {
  if (scale == 0) return v;
  if (scale > 0) {
    std::int64_t f = Pow10(scale);
    // Dividing the limits by f tests for overflow before multiplying.
    if (v > std::numeric_limits<std::int64_t>::max() / f ||
        v < std::numeric_limits<std::int64_t>::min() / f)
      return std::nullopt;
    return v * f;
  }
  std::int64_t p = Pow10(-scale), q = v / p, r = v % p;
  // Rounds half away from zero, using C++'s truncating division. Example: (-155, -1) gives q =
  // -15, r = -5, and since 5*2 >= 10, q becomes -16. (155, -2) gives q = 1, r = 55, and since 110
  // >= 100, q becomes 2.
  if (r != 0 && (r < 0 ? -r : r) * 2 >= p) q += v < 0 ? -1 : 1;
  return q;
}

double ScaledToDouble(std::int64_t value, int scale) {
  double v = static_cast<double>(value);
  return scale < 0 ? v / static_cast<double>(Pow10(-scale)) : v * static_cast<double>(Pow10(scale));
}

std::optional<std::int64_t> DoubleToInt64(double v) {
  // 9223372036854775808.0 is 2^63, so the bounds test keeps llround within the int64 range. It
  // rounds halves away from zero.
  if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0)
    return std::nullopt;
  return static_cast<std::int64_t>(std::llround(v));
}

std::optional<std::int64_t> ParseInt64(std::string_view s) {
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars takes no leading '+' or blanks, and trailing text such as "12a" fails because p
  // stops short of the end.
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> ParseDouble(std::string_view s) {
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace fbclient
