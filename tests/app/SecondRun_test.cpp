// A second update run on a database the first run has synced. Every DDL
// statement the second run makes is recorded by a database trigger of the
// customer database, which writes it to a log database of its own (the
// extraction leaves out objects named IBE$..., so the run neither sees nor
// drops the recorder). The sources of procedures and triggers that the
// maintenance removed are all the second run may put back; with the
// developer's "main.pas" marker they stay, and the run makes no DDL at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/fbtest.h"
#include "support/upzInstall.h"
#include "support/zemdb.h"

using namespace upztest;
using zemdb::Exec;
using zemdb::Rows;

namespace {

// Records each DDL statement that succeeds: event, object type and name.
std::string RecorderTrigger(const std::string& logDb) {
  return "create trigger IBE$DDL_RECORDER active after any ddl statement as\n"
         "begin\n"
         "  execute statement ('insert into DDL_LOG (EVT, OBJ) values (?, ?)')\n"
         "    (rdb$get_context('DDL_TRIGGER', 'EVENT_TYPE') || ' ' ||\n"
         "     rdb$get_context('DDL_TRIGGER', 'OBJECT_TYPE'),\n"
         "     rdb$get_context('DDL_TRIGGER', 'OBJECT_NAME'))\n"
         "    on external '" +
         logDb +
         "' as user 'SYSDBA';\n"
         "end";
}

struct TSecondRunCase {
  const char* name;
  bool marker;  // "main.pas" in the program's folder
};

void PrintTo(const TSecondRunCase& c, std::ostream* os) {
  *os << c.name;
}

class SecondRun : public ::testing::TestWithParam<TSecondRunCase> {
 protected:
  void SetUp() override {
    db_ = app_ / "DATA/ZEM.FDB";
    zemdb::CopyVersion("old", db_);
    WriteFile(app_ / "ZEM10.EXE", "#!/bin/sh\nexit 0\n", 0755);
    if (GetParam().marker) WriteFile(app_ / "main.pas", "");
  }

  TRunResult Run() {
    TRunResult r = app_.Run({}, {"TMPDIR=" + tmp_.Path()});
    trace_ += "stdout:\n" + r.Out + "stderr:\n" + r.Err;
    return r;
  }

  TUpdaterLock lock_;
  TInstallation app_;
  TTempDir tmp_;
  std::string db_;
  std::string trace_;
};

TEST_P(SecondRun, PutsBackOnlyTheSourcesTheMaintenanceRemoved) {
  ASSERT_EQ(Run().ExitCode, 0) << trace_;

  fbtest::TempDatabase log("UTF8", 3, "ddl_log.fdb");
  ASSERT_TRUE(log.RunScript("create table DDL_LOG (EVT varchar(100), OBJ varchar(100));"));
  Exec(db_, {RecorderTrigger(log.path())});
  // The recorder records.
  Exec(db_, {"create exception E_RECORDED 'x'", "drop exception E_RECORDED"});
  ASSERT_EQ(Rows(log.path(), "select EVT, OBJ from DDL_LOG").size(), 2u);
  Exec(log.path(), {"delete from DDL_LOG"});

  const TRunResult second = Run();
  SCOPED_TRACE(trace_);
  EXPECT_EQ(second.ExitCode, 0);

  std::set<std::string> sources;  // what the maintenance empties when there is no marker
  if (!GetParam().marker) {
    for (const auto& r : Rows(db_,
                              "select 'ALTER PROCEDURE ' || trim(RDB$PROCEDURE_NAME) from "
                              "RDB$PROCEDURES where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                              "union all "
                              "select 'ALTER TRIGGER ' || trim(RDB$TRIGGER_NAME) from "
                              "RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and "
                              "RDB$TRIGGER_NAME not starting 'IBE$' and not exists (select 1 "
                              "from RDB$CHECK_CONSTRAINTS C where C.RDB$TRIGGER_NAME = "
                              "RDB$TRIGGERS.RDB$TRIGGER_NAME)"))
      sources.insert(r[0]);
    EXPECT_GE(sources.size(), 10u);
  }
  std::set<std::string> made;
  for (const auto& r : Rows(log.path(), "select EVT, OBJ from DDL_LOG")) {
    const std::string statement = r[0] + " " + r[1];
    made.insert(statement);
    EXPECT_TRUE(sources.count(statement)) << "the second run made: " << statement;
  }
  // Every emptied source came back.
  for (const std::string& s : sources) EXPECT_TRUE(made.count(s)) << "not put back: " << s;
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondRun,
                         ::testing::Values(TSecondRunCase{"WithoutMarker", false},
                                           TSecondRunCase{"WithMainPas", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
