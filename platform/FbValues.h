// Conversion of Firebird's raw column values (the bytes of a message) to text
// and numbers, and of texts to numbers, as the access components read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fbclient {

// Character set ids of Firebird that pass text unchanged.
constexpr unsigned kCsNone = 0;
constexpr unsigned kCsOctets = 1;

// A date (days since 1858-11-17) as YYYY-MM-DD.
std::string FormatDate(std::int32_t days);
// A time of day (units of 1/10000 s) as HH:MM:SS, with .ffff when not whole.
std::string FormatTime(std::uint32_t units);
// An integer with a decimal scale (value * 10^scale) in decimal notation.
std::string FormatScaled(std::int64_t v, int scale);
// The shortest text that reads back as the same value; "" when it cannot be
// written.
std::string FormatFloat(float v);
std::string FormatFloat(double v);

// Number of characters of UTF-8 text (bytes that start a character).
size_t Utf8Length(std::string_view s);

// The integer at p in the layout of the SQL type (SQL_SHORT, SQL_LONG, else
// 64 bits).
std::int64_t RawInt(const unsigned char* p, unsigned sqlType);
// The floating-point value at p (SQL_FLOAT, else a double).
double RawFloat(const unsigned char* p, unsigned sqlType);

// Text of the value at p of a number, date, time, timestamp or boolean column
// (see TFbField::AsString); nullopt for the other SQL types.
std::optional<std::string> ScalarText(const unsigned char* p, unsigned sqlType, int scale);

// value * 10^scale as an integer, rounded half away from zero; nullopt when it
// does not fit 64 bits.
std::optional<std::int64_t> ScaledToInt64(std::int64_t value, int scale);
// value * 10^scale as a double.
double ScaledToDouble(std::int64_t value, int scale);
// The double rounded half away from zero; nullopt when it is not finite or
// does not fit 64 bits.
std::optional<std::int64_t> DoubleToInt64(double v);

// The whole text as a decimal integer / a number; nullopt when it is empty or
// holds anything else (blanks are not removed).
std::optional<std::int64_t> ParseInt64(std::string_view s);
std::optional<double> ParseDouble(std::string_view s);

}  // namespace fbclient
