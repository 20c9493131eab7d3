// One master, several targets: a worker per target, --jobs at a time, an
// outcome line each, the worst exit code; one failing target stops no other.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "FbSyncProcess.h"
#include "cli/FbSyncTargets.h"
#include "support/fbtest.h"

namespace {

using fbsynctest::Contains;
using fbsynctest::Count;
using fbsynctest::Result;
using fbsynctest::RunFbSync;

const char* kSchema =
    "CREATE DOMAIN D_MONEY AS NUMERIC(15,2);\n"
    "CREATE TABLE CUSTOMER (ID INTEGER NOT NULL, NAME VARCHAR(40), BALANCE D_MONEY);\n"
    "CREATE TABLE INVOICE (ID INTEGER NOT NULL, AMOUNT D_MONEY NOT NULL);\n"
    "CREATE UNIQUE INDEX UX_INVOICE_ID ON INVOICE (ID);\n";

TEST(ManyTargets, WorstExitCode) {
  struct Case {
    int a, b, worst;
  };
  const Case cases[] = {{0, 2, 2},     {2, 4, 4}, {4, 3, 3},     {3, 1, 1},
                        {1, 130, 130}, {0, 0, 0}, {143, 1, 143}, {2, 0, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(fbsync::WorseExitCode(c.a, c.b), c.worst) << c.a << " " << c.b;
    EXPECT_EQ(fbsync::WorseExitCode(c.b, c.a), c.worst) << c.b << " " << c.a;
  }
}

class ManyTargetsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = fbtest::PrivateServer();
    ASSERT_TRUE(s) << fbtest::NoServerHint();
    server = *s;
    remote = std::make_unique<fbtest::ServerDatabase>(server, "UTF8");
    std::ofstream(script) << kSchema;
    // The failing one: two rows of INVOICE share an ID, so its unique index
    // cannot be made.
    ASSERT_TRUE(failing.RunScript(
        "CREATE TABLE INVOICE (ID INTEGER NOT NULL);\nINSERT INTO INVOICE VALUES (1);\n"
        "INSERT INTO INVOICE VALUES (1);\n"));
  }
  fbtest::NoEnvCredentials noEnv;
  fbtest::ServerInfo server;
  fbtest::TempDir dir;
  std::string script = dir.file("schema.sql");
  fbtest::TempDatabase local{"UTF8", 3, "local.fdb"};
  fbtest::TempDatabase failing{"UTF8", 3, "failing.fdb"};
  std::unique_ptr<fbtest::ServerDatabase> remote;
};

TEST_F(ManyTargetsRun, ThreeTargetsOneFailingEachWithItsOutcomeAndTheWorstExitCode) {
  const std::vector<std::string> env{"ISC_USER=" + server.user, "ISC_PASSWORD=" + server.password};
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    Result r = RunFbSync(
        {"diff", script, local.path(), remote->name(), failing.path(), "--jobs", jobs}, env);
    EXPECT_EQ(r.exitCode, 2) << r.All();
    EXPECT_EQ(Count(r.out, "CREATE TABLE CUSTOMER"), 3) << r.out;
    EXPECT_EQ(Count(r.out, ": exit 2 (differences found)"), 3) << r.out;
  }

  Result r = RunFbSync(
      {"apply", script, local.path(), failing.path(), remote->name(), "--jobs", "2"}, env);
  EXPECT_EQ(r.exitCode, 3) << r.All();
  EXPECT_TRUE(Contains(r.out, "fbsync: " + local.path() + ": exit 0 (matches the master)"))
      << r.out;
  EXPECT_TRUE(Contains(r.out, "fbsync: " + remote->name() + ": exit 0 (matches the master)"))
      << r.out;
  EXPECT_TRUE(Contains(r.out, "fbsync: " + failing.path() + ": exit 3 (statements failed)"))
      << r.out;
  EXPECT_TRUE(Contains(r.out, ", 1 failed")) << r.out;
  EXPECT_FALSE(Contains(r.All(), server.password)) << r.All();

  // The failing target stopped no other: the two converged.
  r = RunFbSync({"diff", script, local.path(), remote->name()}, env);
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_EQ(Count(r.out, ": exit 0 (matches the master)"), 2) << r.out;
}

TEST_F(ManyTargetsRun, CredentialsFromOptionsReachEveryTargetAndAnErrorIsOneTargetsOnly) {
  const std::string missing = dir.file("missing.fdb");
  Result r = RunFbSync({"apply", script, remote->name(), missing, local.path(), "--user",
                        server.user, "--password", server.password});
  EXPECT_EQ(r.exitCode, 1) << r.All();
  EXPECT_TRUE(Contains(r.out, "fbsync: " + remote->name() + ": exit 0")) << r.out;
  EXPECT_TRUE(Contains(r.out, "fbsync: " + missing + ": exit 1 (error)")) << r.out;
  EXPECT_TRUE(Contains(r.out, "fbsync: " + local.path() + ": exit 0")) << r.out;
  EXPECT_FALSE(Contains(r.All(), server.password)) << r.All();
}

TEST_F(ManyTargetsRun, OneOutputFileIsForOneTarget) {
  Result r = RunFbSync({"diff", script, local.path(), failing.path(), "-o", dir.file("s.sql")});
  EXPECT_EQ(r.exitCode, 1) << r.All();
  EXPECT_TRUE(Contains(r.err, "-o writes the script of one target")) << r.err;
}

}  // namespace
