// A primary key column rebuilt on a Firebird 3 target (its values copied into
// a new column of the new type), with rows and a foreign key from another
// table: fbsync apply (on a local target and on one of the private server),
// and fbsync diff -o with fbsync exec of the script it wrote, make the keys
// again, keep every row, and leave nothing to change.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FbSyncProcess.h"
#include "RowSums.h"
#include "support/fbtest.h"
#include "support/zemdb.h"

namespace {

using namespace fbsynctest;

struct KeyCase {
  const char* name;
  const char* master;
  const char* target;  // with its rows
};

const KeyCase kCases[] = {
    {"IntegerKeyBecomesSmallint",
     R"(create table t (id smallint not null primary key, name varchar(20));
create table c (cid integer not null primary key, tid smallint references t (id));)",
     R"(create table t (id integer not null primary key, name varchar(20));
create table c (cid integer not null primary key, tid integer references t (id));
insert into t values (1, 'a');
insert into t values (2, 'b');
insert into t values (300, null);
insert into c values (10, 1);
insert into c values (11, 300);
insert into c values (12, null);)"},
    {"StringKeyNarrowed",
     R"(create table t (code varchar(8) not null primary key, qty integer);
create table c (cid integer not null primary key, code varchar(8) references t (code));)",
     R"(create table t (code varchar(40) not null primary key, qty integer);
create table c (cid integer not null primary key, code varchar(40) references t (code));
insert into t values ('A1', 1);
insert into t values ('B22', null);
insert into t values ('C333', 3);
insert into c values (1, 'A1');
insert into c values (2, 'C333');
insert into c values (3, null);)"},
};

// The key constraints of tables T and C, by type.
std::string Keys(const std::string& db, const zemdb::TLogin& login = {}) {
  return zemdb::Scalar(
      db,
      "select list(trim(rdb$relation_name) || ':' || trim(rdb$constraint_type), ',') "
      "from (select rdb$relation_name, rdb$constraint_type from "
      "rdb$relation_constraints where rdb$relation_name in ('T', 'C') and "
      "rdb$constraint_type in ('PRIMARY KEY', 'FOREIGN KEY') order by 1, 2)",
      login);
}

class RebuiltKey : public ::testing::TestWithParam<KeyCase> {
 protected:
  fbtest::TempDir dir;
  fbtest::TempDatabase master{"UTF8", 3, "master.fdb"};
  fbtest::TempDatabase target{"UTF8", 3, "target.fdb"};

  void SetUp() override {
    ASSERT_TRUE(master.RunScript(GetParam().master));
    ASSERT_TRUE(target.RunScript(GetParam().target));
    ASSERT_EQ(Keys(target.path()), "C:FOREIGN KEY,C:PRIMARY KEY,T:PRIMARY KEY");
    before = TakeSnapshot(target.path());
  }

  // The target after its run: its keys made again, every row kept, and a
  // second comparison that finds nothing.
  void ExpectSynced(const std::string& db, const zemdb::TLogin& login = {},
                    const std::vector<std::string>& env = {}) {
    EXPECT_EQ(Keys(db, login), "C:FOREIGN KEY,C:PRIMARY KEY,T:PRIMARY KEY");
    std::vector<std::string> gone;
    EXPECT_EQ(LostRows(before, TakeSnapshot(db, login), &gone), std::vector<std::string>{});
    EXPECT_TRUE(gone.empty());
    EXPECT_FALSE(Contains(zemdb::Scalar(db,
                                        "select list(trim(rdb$field_name)) from "
                                        "rdb$relation_fields where rdb$field_name starting 'RB$'",
                                        login),
                          "RB$"));
    Result diff = RunFbSync({"diff", master.path(), db}, env);
    EXPECT_EQ(diff.exitCode, 0) << "something left to change:\n" << diff.All();
  }

  TSnapshot before;
};

TEST_P(RebuiltKey, ApplyMakesTheKeysAgainAndKeepsEveryRow) {
  Result r = RunFbSync({"apply", master.path(), target.path()});
  ASSERT_EQ(r.exitCode, 0) << r.All();
  EXPECT_FALSE(Contains(r.out, "FAILED")) << r.out;
  ExpectSynced(target.path());
}

TEST_P(RebuiltKey, TheWrittenScriptRunByExecMakesTheKeysAgainAndKeepsEveryRow) {
  const std::string script = dir.file("sync.sql");
  Result d = RunFbSync({"diff", master.path(), target.path(), "-o", script});
  ASSERT_EQ(d.exitCode, 2) << d.All();
  ASSERT_TRUE(Contains(Slurp(script), "RB$")) << "no rebuild in the script:\n" << Slurp(script);
  Result r = RunFbSync({"exec", target.path(), script});
  ASSERT_EQ(r.exitCode, 0) << r.All();
  EXPECT_FALSE(Contains(r.out, "FAILED")) << r.out;
  ExpectSynced(target.path());
}

TEST_P(RebuiltKey, ApplyOnTheServerMakesTheKeysAgainAndKeepsEveryRow) {
  auto server = fbtest::PrivateServer();
  ASSERT_TRUE(server) << fbtest::NoServerHint();
  fbtest::NoEnvCredentials noEnv;
  // The same rows as the local target's: before holds them too.
  fbtest::ServerDatabase remote(*server, "UTF8");
  ASSERT_TRUE(remote.RunScript(GetParam().target));
  const std::vector<std::string> env{"ISC_USER=" + server->user,
                                     "ISC_PASSWORD=" + server->password};
  const zemdb::TLogin login{server->user, server->password};
  Result r = RunFbSync({"apply", master.path(), remote.name()}, env);
  ASSERT_EQ(r.exitCode, 0) << r.All();
  EXPECT_FALSE(Contains(r.out, "FAILED")) << r.out;
  ExpectSynced(remote.name(), login, env);
}

INSTANTIATE_TEST_SUITE_P(Keys, RebuiltKey, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KeyCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
