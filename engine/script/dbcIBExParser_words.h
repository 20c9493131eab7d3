// Word classes shared by the parts of the Firebird body parser.
#pragma once

#include <array>
#include <string_view>

#include "engine/script/dbcParser.h"

namespace ibex {

// Parts of EXTRACT, FIRST_DAY and LAST_DAY and units of DATEADD / DATEDIFF.
inline bool IsTimePart(std::string_view w) {
  static constexpr std::array<std::string_view, 12> parts = {
      "YEAR", "MONTH",  "WEEK",        "DAY",           "WEEKDAY",         "YEARDAY",
      "HOUR", "MINUTE", "MILLISECOND", "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "SECOND"};
  for (auto p : parts)
    if (p == w) return true;
  return false;
}

// Words that end an expression or a select list wherever they stand.
inline bool IsClauseWord(TSymbol sy) {
  static constexpr TSymbol words[] = {Kw("FROM"),
                                      Kw("WHERE"),
                                      Kw("GROUP"),
                                      Kw("HAVING"),
                                      Kw("ORDER"),
                                      Kw("UNION"),
                                      Kw("PLAN"),
                                      Kw("INTO"),
                                      Kw("THEN"),
                                      Kw("ELSE"),
                                      Kw("END"),
                                      Kw("DO"),
                                      Kw("WHEN"),
                                      Kw("ON"),
                                      Kw("JOIN"),
                                      Kw("INNER"),
                                      Kw("LEFT"),
                                      Kw("RIGHT"),
                                      Kw("FULL"),
                                      Kw("CROSS"),
                                      Kw("AS"),
                                      Kw("FOR"),
                                      Kw("WITH"),
                                      Kw("ROWS"),
                                      Kw("ASC"),
                                      Kw("DESC"),
                                      Kw("SET"),
                                      Kw("VALUES"),
                                      Kw("RETURNING_VALUES"),
                                      Kw("BEGIN"),
                                      Kw("TO"),
                                      Kw("BY"),
                                      Kw("NATURAL"),
                                      Kw("INDEX")};
  for (TSymbol w : words)
    if (w == sy) return true;
  return false;
}

// Words that end a clause elsewhere but name something where an operand
// stands: LEFT (...) and RIGHT (...) are functions, and Firebird 3 takes ASC
// and DESC as names of columns and variables.
inline bool IsOperandWord(TSymbol sy) {
  return sy == Kw("LEFT") || sy == Kw("RIGHT") || sy == Kw("ASC") || sy == Kw("DESC");
}

}  // namespace ibex
