// The private Firebird 4.0 and 5.0 servers of the tests (fixtures fb4server,
// fb5server): a database made on each is of that engine, reached with the
// Debian 3.0 client over TCP.
#include <gtest/gtest.h>

#include <string>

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
  TFbDatabase cn;
  db.Configure(cn);
  cn.Open();
  TFbTransaction tr;
  tr.SetDefaultDatabase(&cn);
  tr.StartTransaction();
  TFbDataSet q;
  q.SetDatabase(&cn);
  q.SetTransaction(&tr);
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

INSTANTIATE_TEST_SUITE_P(Servers, VersionServer,
                         ::testing::Values(TVersionCase{4, "4.0.", 13},
                                           TVersionCase{5, "5.0.", 13}),
                         [](const auto& info) {
                           return "Firebird" + std::to_string(info.param.major);
                         });

}  // namespace
