// What a body of a Firebird 4/5 catalogue uses that an older server lacks:
// the words are found where they stand for the feature, and nowhere else (a
// comment, a string, a quoted name, a variable, the database's own function
// of that name, a routine of a package).
#include "engine/objects/dbcBodyNeeds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TNeedsCase {
  const char* text;
  std::string needs;  // "major:what" joined by "; ", in order of appearance
};

std::string Joined(const std::vector<TBodyNeed>& aNeeds) {
  std::string r;
  for (const TBodyNeed& n : aNeeds)
    r += (r.empty() ? "" : "; ") + std::to_string(n.Major) + ":" + n.What;
  return r;
}

TEST(BodyNeeds, FindsWhatALaterFirebirdHasWhereItIsUsed) {
  const TNeedsCase cases[] = {
      {"declare x Int128; declare y decfloat(16); begin end", "4:INT128; 4:DECFLOAT"},
      {"select cast(a as time with time zone), cast(b as timestamp with time zone) from t",
       "4:TIME WITH TIME ZONE; 4:TIMESTAMP WITH TIME ZONE"},
      {"select a at time zone 'UTC', b at local from t", "4:AT TIME ZONE; 4:AT LOCAL"},
      {"declare n numeric(18,2); declare m numeric(19); declare d decimal(38, 4);",
       "4:NUMERIC(19); 4:DECIMAL(38,4)"},
      {"select sum(x) over (order by y rows 2 preceding), sum(x) over w from t window w as ()",
       "4:window frame; 4:named window"},
      {"select count(*) filter (where x > 0) from t", "4:FILTER"},
      {"for select id from t with lock skip locked into :n do suspend;", "5:SKIP LOCKED"},
      {"merge into t using s on t.id = s.id when not matched by source then delete",
       "5:WHEN NOT MATCHED BY SOURCE"},
      {"x = unicode_char(65); y = first_day(of month from d); z = extract(quarter from d);",
       "5:UNICODE_CHAR; 4:FIRST_DAY; 5:QUARTER"},
      {"x = rdb$time_zone_util.database_version(); rdb$profiler.pause_session();",
       "4:RDB$TIME_ZONE_UTIL; 5:RDB$PROFILER"},
      {"while (1 = 1) do begin continue; end set bind of int128 to varchar;",
       "4:CONTINUE; 4:SET BIND; 4:INT128"},
      // Nothing newer: comments, strings (also Q'...'), quoted names,
      // variables, a routine of a package, a plain name that is no call.
      {"-- int128\n/* skip locked */ s = 'decfloat' || q'{lateral'}' || \"INT128\"; x = "
       ":first_day; y = pk.first_day(1); z = first_day;",
       ""},
  };
  for (const TNeedsCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Joined(BodyNeeds(c.text)), c.needs);
  }
}

// A call of the database's own function of that name means that function.
TEST(BodyNeeds, AnOwnFunctionOfABuiltInsNameIsNoNeed) {
  EXPECT_EQ(Joined(BodyNeeds("x = hex_encode(y);", {"HEX_ENCODE"})), "");
  EXPECT_EQ(Joined(BodyNeeds("x = hex_encode(y);")), "4:HEX_ENCODE");
}

}  // namespace
