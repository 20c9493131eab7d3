// What a master's names and texts do to a target: names that hold "*/",
// quotes or "--" and literals and descriptions with line breaks go through
// fbsync both ways (diff -o + exec, and apply), the target keeps its rows,
// texts arrive byte for byte, and a second comparison finds nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FbSyncProcess.h"
#include "support/fbtest.h"
#include "support/zemdb.h"

namespace {

using fbsynctest::Contains;
using fbsynctest::Result;
using fbsynctest::RunFbSync;

// The table whose rows a hostile name would drop.
const char* kVictim = "create table victim (id integer not null primary key, v varchar(20));\n";
const char* kVictimRows =
    "insert into victim values (1, 'one');\n"
    "insert into victim values (2, 'two');\n"
    "insert into victim values (3, 'three');\n";

// An object of every kind, each named so that, written raw, it would end a
// comment, a quoted name or a string of the script and drop VICTIM; texts
// with line feeds in literals, an exception message and descriptions, and a
// procedure whose literal holds a CR LF.
const char* kHostile = R"SQL(
create domain "d*/ DROP TABLE VICTIM; /*" as varchar(20) check (value <> '*/');
create table "x"")); DROP TABLE VICTIM; --" (
  "i""d" integer not null,
  "*/ DROP TABLE VICTIM; /*" "d*/ DROP TABLE VICTIM; /*",
  "q'; DROP TABLE VICTIM; --" integer,
  constraint "pk*/ DROP TABLE VICTIM; /*" primary key ("i""d"),
  constraint "ck'); DROP TABLE VICTIM; --" check ("q'; DROP TABLE VICTIM; --" > 0));
create table "y"" */ DROP TABLE VICTIM; /*" (
  id integer not null,
  ref integer,
  constraint "uq"")); DROP TABLE VICTIM;--" unique (id),
  constraint "fk*/ DROP TABLE VICTIM; /*" foreign key (ref)
    references "x"")); DROP TABLE VICTIM; --" ("i""d"));
create index "ix""; DROP TABLE VICTIM; --" on "x"")); DROP TABLE VICTIM; --" ("q'; DROP TABLE VICTIM; --");
create view "*/ DROP TABLE VICTIM; /*" ("v""c") as
  select "i""d" from "x"")); DROP TABLE VICTIM; --" where "q'; DROP TABLE VICTIM; --" <> 0;
create exception "e*/ DROP TABLE VICTIM; /*" 'msg */ DROP TABLE VICTIM; /* ''q''
second line';
create generator "g""); DROP TABLE VICTIM; --";
create role "r*/ DROP TABLE VICTIM; /*";
grant select on "x"")); DROP TABLE VICTIM; --" to role "r*/ DROP TABLE VICTIM; /*";
set term ^ ;
create procedure "p*/ DROP TABLE VICTIM; /*" ("a""b" integer)
  returns ("o*/ DROP TABLE VICTIM; /*" varchar(40)) as
begin
  /* a comment: 'not a string */
  "o*/ DROP TABLE VICTIM; /*" = 'line1
line2 */ DROP TABLE VICTIM; /*';
  suspend;
end^
create trigger "t*/ DROP TABLE VICTIM; /*" for "x"")); DROP TABLE VICTIM; --"
  before insert as
begin
  -- a line comment: 'not a string
  new."q'; DROP TABLE VICTIM; --" = coalesce(new."q'; DROP TABLE VICTIM; --", 1);
end^
execute block as
begin
  execute statement 'create procedure "crlf*/ DROP TABLE VICTIM; /*" returns (s varchar(20)) as '
    || 'begin s = ''a' || ascii_char(13) || ascii_char(10) || 'b''; suspend; end';
end^
set term ; ^
comment on table "x"")); DROP TABLE VICTIM; --" is 'two
lines */ DROP TABLE VICTIM; /*';
comment on column "x"")); DROP TABLE VICTIM; --"."i""d" is 'it''s */ DROP TABLE VICTIM; /*';
comment on view "*/ DROP TABLE VICTIM; /*" is '*/ DROP TABLE VICTIM; /*';
comment on procedure "p*/ DROP TABLE VICTIM; /*" is 'first
second';
comment on domain "d*/ DROP TABLE VICTIM; /*" is '*/ DROP TABLE VICTIM; /*';
comment on exception "e*/ DROP TABLE VICTIM; /*" is '*/ DROP TABLE VICTIM; /*';
comment on trigger "t*/ DROP TABLE VICTIM; /*" is '*/ DROP TABLE VICTIM; /*';
)SQL";

// Texts that must reach the target as the master holds them.
const std::vector<std::string> kTexts = {
    R"(select "o*/ DROP TABLE VICTIM; /*" from "p*/ DROP TABLE VICTIM; /*"(1))",
    R"(select s from "crlf*/ DROP TABLE VICTIM; /*")",
    R"(select rdb$description from rdb$relations where rdb$relation_name = 'x")); DROP TABLE VICTIM; --')",
    R"(select rdb$description from rdb$relation_fields where rdb$field_name = 'i"d')",
    R"(select rdb$description from rdb$procedures where rdb$procedure_name = 'p*/ DROP TABLE VICTIM; /*')",
    R"(select rdb$message from rdb$exceptions where rdb$exception_name = 'e*/ DROP TABLE VICTIM; /*')",
};

enum class Route { DiffExec, Apply };

struct HostileCase {
  const char* name;
  Route route;
  bool create;  // the master holds the hostile objects (else the target does)
};

class ScriptText : public ::testing::TestWithParam<HostileCase> {
 protected:
  fbtest::TempDatabase master{"UTF8", 3, "master.fdb"};
  fbtest::TempDatabase target{"UTF8", 3, "target.fdb"};

  // Brings the target to the master by the route; returns the run's output.
  Result Sync(Route route) {
    if (route == Route::Apply) return RunFbSync({"apply", master.path(), target.path()});
    const std::string script = target.dir().file("sync.sql");
    Result r = RunFbSync({"diff", master.path(), target.path(), "-o", script});
    EXPECT_EQ(r.exitCode, 2) << r.All();
    return RunFbSync({"exec", target.path(), script});
  }
};

TEST_P(ScriptText, HostileNamesAndTextsRoundTrip) {
  const HostileCase& c = GetParam();
  const std::string hostile = std::string(kVictim) + kHostile;
  ASSERT_TRUE(master.RunScript(c.create ? hostile : std::string(kVictim)));
  ASSERT_TRUE(target.RunScript((c.create ? std::string(kVictim) : hostile) + kVictimRows));

  Result r = Sync(c.route);
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_EQ(zemdb::Scalar(target.path(), "select count(*) from victim"), "3") << r.All();

  Result again = RunFbSync({"diff", master.path(), target.path()});
  EXPECT_EQ(again.exitCode, 0) << "a second comparison still finds changes:\n" << again.All();

  if (c.create) {
    for (const std::string& q : kTexts)
      EXPECT_EQ(zemdb::Rows(target.path(), q), zemdb::Rows(master.path(), q)) << q;
    EXPECT_EQ(zemdb::Scalar(target.path(), kTexts[0]), "line1\nline2 */ DROP TABLE VICTIM; /*");
    EXPECT_EQ(zemdb::Scalar(target.path(), kTexts[1]), "a\r\nb");
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, ScriptText,
                         ::testing::Values(HostileCase{"CreateByDiffAndExec", Route::DiffExec,
                                                       true},
                                           HostileCase{"CreateByApply", Route::Apply, true},
                                           HostileCase{"DropByDiffAndExec", Route::DiffExec, false},
                                           HostileCase{"DropByApply", Route::Apply, false}),
                         [](const auto& i) { return std::string(i.param.name); });

// A target that an older run synced holds CR LF wherever the master has a
// line feed. Line ends of the code are no difference; line breaks inside a
// literal or a description are, and one run puts them right for good.
// The line ends of a stored source are part of it: isql -x shows them, so a
// source an older run wrote with CR LF is written again as the reference
// keeps it, code and literals alike.
TEST(ScriptTextOlderRun, LineEndsOfCodeAndOfLiteralsAreMadeTheReferences) {
  fbtest::TempDatabase master{"UTF8", 3, "master.fdb"};
  fbtest::TempDatabase target{"UTF8", 3, "target.fdb"};
  ASSERT_TRUE(master.RunScript(R"SQL(
set term ^ ;
create procedure code_only returns (s varchar(20)) as
begin
  s = 'one line';
  suspend;
end^
create procedure in_literal returns (s varchar(20)) as
begin
  s = 'line1
line2';
  suspend;
end^
set term ; ^
create table t (id integer);
comment on table t is 'two
lines';
)SQL"));
  // What an older run wrote: every line feed made CR LF.
  ASSERT_TRUE(target.RunScript(R"SQL(
create table t (id integer);
commit;
set term ^ ;
execute block as
  declare crlf varchar(2);
begin
  crlf = ascii_char(13) || ascii_char(10);
  execute statement 'create procedure code_only returns (s varchar(20)) as' || crlf
    || 'begin' || crlf || '  s = ''one line'';' || crlf || '  suspend;' || crlf || 'end';
  execute statement 'create procedure in_literal returns (s varchar(20)) as' || crlf
    || 'begin' || crlf || '  s = ''line1' || crlf || 'line2'';' || crlf || '  suspend;' || crlf
    || 'end';
  execute statement 'comment on table t is ''two' || crlf || 'lines''';
end^
set term ; ^
)SQL"));
  Result r = RunFbSync({"diff", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 2) << r.All();
  EXPECT_TRUE(Contains(r.out, "ALTER PROCEDURE IN_LITERAL")) << r.out;
  EXPECT_TRUE(Contains(r.out, "ALTER PROCEDURE CODE_ONLY")) << r.out;
  EXPECT_TRUE(Contains(r.out, "COMMENT ON TABLE T IS")) << r.out;

  r = RunFbSync({"apply", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  r = RunFbSync({"diff", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_EQ(zemdb::Scalar(target.path(), "select s from in_literal"), "line1\nline2");
  EXPECT_EQ(
      zemdb::Scalar(target.path(),
                    "select rdb$description from rdb$relations where rdb$relation_name = 'T'"),
      "two\nlines");
}

}  // namespace
