// The private Firebird 4.0 and 5.0 servers of the tests (fixtures fb4server,
// fb5server): a database made on each is of that engine, reached with the
// Debian 3.0 client over TCP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FbAccess.h"
#include "support/fbtest.h"

namespace {

struct TVersionCase {
  int major;
  const char* engineVersion;  // rdb$get_context('SYSTEM', 'ENGINE_VERSION') starts so
  int odsMajor;
};

class VersionServer : public ::testing::TestWithParam<TVersionCase> {
 protected:
  fbtest::NoEnvCredentials noEnvCredentials_;
};

TEST_P(VersionServer, DatabaseReportsItsEngine) {
  const TVersionCase& c = GetParam();
  UPZ_REQUIRE_VERSION_SERVER(srv, c.major);
  fbtest::ServerDatabase db(srv);
  fbtest::ServerQuery s(db);
  TFbDatabase& cn = s.cn;
  TFbTransaction& tr = s.tr;
  TFbDataSet& q = s.q;
  q.SetSQLText("select rdb$get_context('SYSTEM', 'ENGINE_VERSION') from rdb$database");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_TRUE(q.Fields(0).AsString().starts_with(c.engineVersion)) << q.Fields(0).AsString();
  q.Close();
  const TFbDatabaseFacts facts = cn.DatabaseFacts();
  EXPECT_EQ(facts.ODSMajorVersion, c.odsMajor);
  EXPECT_NE(facts.ServerVersion.find("Firebird " + std::to_string(c.major) + ".0"),
            std::string::npos)
      << facts.ServerVersion;
  tr.Commit();
  cn.Close();
}

// Values of the types the 3.0 client does not know arrive as exact text:
// every digit of an INT128 and of a NUMERIC(38), a DECFLOAT as written, a
// time with its zone. They are also read back where a parameter names them.
TEST_P(VersionServer, NewTypesArriveAsExactText) {
  const TVersionCase& c = GetParam();
  UPZ_REQUIRE_VERSION_SERVER(srv, c.major);
  fbtest::ServerDatabase db(srv);
  ASSERT_TRUE(db.RunScript(
      "create table t (id int128 not null primary key, n numeric(38,4), d16 decfloat(16), "
      "d34 decfloat(34), ts timestamp with time zone, tm time with time zone);\n"
      "insert into t values (-170141183460469231731687303715884105728, "
      "-1234567890123456789012345678901234.5678, 1.500, "
      "-1.234567890123456789012345678901234E+6144, timestamp '2024-02-29 23:59:59.1234 "
      "Europe/Moscow', time '10:00:00 +03:00');\n"
      "insert into t values (170141183460469231731687303715884105727, 0.0001, 1E-398, 0, "
      "timestamp '2024-01-01 00:00:00 UTC', time '23:59:59.9999 -11:30');\n"));
  fbtest::ServerQuery s(db);
  TFbDatabase& cn = s.cn;
  TFbTransaction& tr = s.tr;
  TFbDataSet& q = s.q;
  q.SetSQLText("select id, n, d16, d34, ts, tm from t where id = :id or id < :below order by id");
  q.Prepare();
  q.ParamByName("id").SetAsString("170141183460469231731687303715884105727");
  q.ParamByName("below").SetAsString("0");
  q.Open();
  std::vector<std::string> rows;
  for (; !q.Eof(); q.Next()) {
    std::string row;
    for (int i = 0; i < q.FieldCount(); ++i) row += (i ? "|" : "") + q.Fields(i).AsString();
    rows.push_back(row);
  }
  q.Close();
  const std::vector<std::string> want = {
      "-170141183460469231731687303715884105728|-1234567890123456789012345678901234.5678|1.500|"
      "-1.234567890123456789012345678901234E+6144|2024-02-29 23:59:59.1234 Europe/Moscow|"
      "10:00:00.0000 +03:00",
      "170141183460469231731687303715884105727|0.0001|1E-398|0|2024-01-01 00:00:00.0000 UTC|"
      "23:59:59.9999 -11:30"};
  EXPECT_EQ(rows, want);
  tr.Commit();
  cn.Close();
}

INSTANTIATE_TEST_SUITE_P(Servers, VersionServer,
                         ::testing::Values(TVersionCase{4, "4.0.", 13},
                                           TVersionCase{5, "5.0.", 13}),
                         [](const auto& info) {
                           return "Firebird" + std::to_string(info.param.major);
                         });

}  // namespace

namespace {

// A local file that Firebird 5.0 made: the 3.0 engine of this program cannot
// open it, and says which file, which ODS, and what to do instead.
TEST(LocalFileOfALaterFirebird, TheErrorNamesTheFileItsOdsAndTheWayOut) {
  fbtest::NoEnvCredentials noEnvCredentials;
  UPZ_REQUIRE_VERSION_SERVER(srv, 5);
  fbtest::TempDir dir;
  const std::string file = dir.file("made-by-5.fdb");
  const fbtest::IsqlResult made =
      fbtest::RunVersionIsql(srv, "", "create database '" + file + "' user 'SYSDBA';");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  TFbDatabase db;
  db.SetDBName(file);
  db.DBParams().Add("user_name=SYSDBA");
  try {
    db.Open();
    ADD_FAILURE() << "a 5.0 file opened with the 3.0 engine";
  } catch (const EFbError& e) {
    const std::string what = e.what();
    for (const std::string& part : std::vector<std::string>{
             "The database file " + file + " has on-disk structure (ODS) 13.1",
             "written by Firebird 5.0", "cannot open it", "localhost:" + file,
             "client library of Firebird 5.0", "LD_LIBRARY_PATH=<its root>/lib"})
      EXPECT_NE(what.find(part), std::string::npos) << part << "\n" << what;
  }
}

}  // namespace
