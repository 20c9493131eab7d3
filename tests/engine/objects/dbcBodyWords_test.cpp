// Names a later Firebird reserves, in a body that an older server took: each
// is quoted where it stands as a name, and nowhere else (a comment, a string,
// a quoted name, a word that server already reserved or one it does not).
#include "engine/objects/dbcBodyWords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QuoteNewlyReserved, QuotesTheNamesALaterFirebirdReserves) {
  const struct {
    const char* text;
    int from, to;
    const char* written;
  } cases[] = {
      {"select publication from t", 3, 5, "select \"PUBLICATION\" from t"},
      {"declare Window integer; begin :window = t.local; end", 3, 4,
       "declare \"WINDOW\" integer; begin :\"WINDOW\" = t.\"LOCAL\"; end"},
      {"insert into t (binary, varbinary) values (new.binary, 1e3)", 3, 5,
       "insert into t (\"BINARY\", \"VARBINARY\") values (new.\"BINARY\", 1e3)"},
      // Comments, strings and quoted names stay as written.
      {"-- lateral\nx = 'window'; /* local */ y = \"unbounded\"; z = q'{resetting}';", 3, 5,
       "-- lateral\nx = 'window'; /* local */ y = \"unbounded\"; z = q'{resetting}';"},
      // A word that contains one, or one the server of the body reserved.
      {"select publications, int128_x, window_id from t", 3, 5,
       "select publications, int128_x, window_id from t"},
      {"select cast(x as int128) from t", 4, 5, "select cast(x as int128) from t"},
      {"select publication from t", 3, 3, "select publication from t"},
      // Names of built-in functions that 4.0 made keywords are calls, not names.
      {"x = rdb$get_context('SYSTEM', 'DB_NAME');", 3, 5,
       "x = rdb$get_context('SYSTEM', 'DB_NAME');"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QuoteNewlyReserved(c.text, c.from, c.to), c.written);
  }
}

}  // namespace
