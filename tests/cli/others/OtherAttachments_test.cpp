// fbsync apply on a target others are attached to (the private 3.0 server):
// a column rebuilt while another attachment holds an uncommitted insert into
// its table, the wait for them and its end, a signal or a kill while the
// target is held in single-user shutdown, and --online.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "cli/FbSyncProcess.h"
#include "support/fbtest.h"
#include "support/zemdb.h"

namespace {

using namespace fbsynctest;

// The master makes T.A a VARCHAR(10): a SMALLINT column is rebuilt (its
// values copied into a new column, the table's triggers inactive meanwhile).
// N is a nullable column the target lacks: safe while others write.
#define UPZ_JOURNAL                                                                              \
  "create table journal (id integer, a varchar(10));\n"                                          \
  "set term ^;\n"                                                                                \
  "create trigger t_ai for t after insert as begin insert into journal values (new.id, new.a); " \
  "end^\n"                                                                                       \
  "set term ;^\n"
const char* kMaster =
    "create table t (id integer not null primary key, a varchar(10), n integer);\n" UPZ_JOURNAL;
const char* kTarget = "create table t (id integer not null primary key, a smallint);\n" UPZ_JOURNAL
                      "insert into t values (1, 7);\n";

class OtherAttachments : public ::testing::Test {
 protected:
  void SetUp() override {
    server = fbtest::PrivateServer();
    ASSERT_TRUE(server) << fbtest::NoServerHint();
    master = std::make_unique<fbtest::ServerDatabase>(*server, "UTF8");
    target = std::make_unique<fbtest::ServerDatabase>(*server, "UTF8");
    ASSERT_TRUE(master->RunScript(kMaster));
    ASSERT_TRUE(target->RunScript(kTarget));
    login = {server->user, server->password};
  }
  void TearDown() override {
    // A test that failed half-way must not leave the target shut down: it
    // could not be dropped.
    if (target) {
      TFbDatabase db;
      target->Configure(db);
      try {
        FbBringOnlineForTest(db);
      } catch (const std::exception&) {
      }
    }
  }
  static void FbBringOnlineForTest(const TFbDatabase& db) {
    fbtest::RunFirebirdTool({"gfix", "-online", db.DBName()}, db.DBParam("user_name"),
                            db.DBParam("password"));
  }

  Result Apply(std::vector<std::string> extra, RunOptions options = {}) {
    std::vector<std::string> args = {"apply", master->name(), target->name()};
    args.insert(args.end(), extra.begin(), extra.end());
    options.env.push_back("ISC_USER=" + server->user);
    options.env.push_back("ISC_PASSWORD=" + server->password);
    return RunFbSync(args, options);
  }
  std::string Scalar(const std::string& select) {
    return zemdb::Scalar(target->name(), select, login);
  }
  std::string ShutdownMode() { return Scalar("select mon$shutdown_mode from mon$database"); }
  std::string TypeOfA() {
    return Scalar(
        "select f.rdb$field_type from rdb$relation_fields r join rdb$fields f on "
        "f.rdb$field_name = r.rdb$field_source where r.rdb$relation_name = 'T' and "
        "r.rdb$field_name = 'A'");
  }

  std::optional<fbtest::ServerInfo> server;
  std::unique_ptr<fbtest::ServerDatabase> master, target;
  zemdb::TLogin login;
};

// Another real attachment with a transaction that inserted a row and has not
// committed yet.
struct Inserter {
  TFbDatabase db;
  TFbTransaction tr;
  TFbStatement st;
  explicit Inserter(const fbtest::ServerDatabase& target) {
    target.Configure(db);
    db.Open();
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
    st.SetDatabase(&db);
    st.SetTransaction(&tr);
    st.SetSQLText("insert into t (id, a) values (2, 5)");
    st.ExecQuery();
  }
  ~Inserter() { db.Abandon(); }
};

TEST_F(OtherAttachments, AnUncommittedInsertKeepsItsValueTheRunWaitsNamesThemAndChangesNothing) {
  auto other = std::make_unique<Inserter>(*target);
  const Result r = Apply({"--wait-for-others", "2", "--format", "json"});
  SCOPED_TRACE(r.All());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "1 other attachment(s) to " + target->name()));
  EXPECT_TRUE(Contains(r.err, "waiting up to 2 s for 1 other attachment(s)"));
  EXPECT_TRUE(Contains(r.err, "fbsync: nothing changed."));
  EXPECT_TRUE(Contains(r.out, "\"otherAttachments\": ["));
  EXPECT_TRUE(Contains(r.out, "\"exclusive\": \"others stayed\""));
  // Nothing changed: A is still a SMALLINT (type 7), and the insert commits
  // with its value; its trigger ran.
  EXPECT_EQ(TypeOfA(), "7");
  other->tr.Commit();
  other.reset();
  EXPECT_EQ(Scalar("select a from t where id = 2"), "5");
  EXPECT_EQ(Scalar("select a from journal where id = 2"), "5");

  // Once they left, the run has the target to itself, and every value is kept.
  const Result again = Apply({"--wait-for-others", "2"});
  SCOPED_TRACE(again.All());
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_TRUE(Contains(again.err, "is held in single-user shutdown for the change"));
  EXPECT_TRUE(Contains(again.err, "is online again"));
  EXPECT_EQ(TypeOfA(), "37");
  EXPECT_EQ(Scalar("select list(id || '=' || a, ',') from (select * from t order by id)"),
            "1=7,2=5");
  EXPECT_EQ(ShutdownMode(), "0");
}

TEST_F(OtherAttachments, ForcedOutTheirUncommittedInsertIsNeverCommitted) {
  Inserter other(*target);
  const Result r = Apply({"--wait-for-others", "1", "--force-others", "0"});
  SCOPED_TRACE(r.All());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.err, "1 attachment(s) cut off after 0 s"));
  // The attachment sent away gets Firebird's shutdown error at its commit:
  // the row was never committed, and no value was lost.
  try {
    other.tr.Commit();
    ADD_FAILURE() << "the commit of the attachment cut off succeeded";
  } catch (const EFbError& e) {
    EXPECT_TRUE(Contains(e.what(), "shutdown")) << e.what();
  }
  EXPECT_EQ(Scalar("select list(id || '=' || a, ',') from t"), "1=7");
  EXPECT_EQ(TypeOfA(), "37");
  EXPECT_EQ(ShutdownMode(), "0");
}

TEST_F(OtherAttachments, OnlineRunsWhatIsSafeAndRefusesTheRebuildByName) {
  Inserter other(*target);
  const Result r = Apply({"--online"});
  SCOPED_TRACE(r.All());
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_TRUE(Contains(r.All(), "COLUMN T.A: needs the database to itself: 1 other attachment"));
  EXPECT_FALSE(Contains(r.err, "single-user shutdown"));
  // The nullable column was added; A was left as it is.
  EXPECT_EQ(Scalar("select count(*) from rdb$relation_fields where rdb$relation_name = 'T' and "
                   "rdb$field_name = 'N'"),
            "1");
  EXPECT_EQ(TypeOfA(), "7");
  other.tr.Commit();
  EXPECT_EQ(Scalar("select a from t where id = 2"), "5");
}

TEST_F(OtherAttachments, DiffAndDryRunOnlyListThem) {
  Inserter other(*target);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"diff", master->name(), target->name()},
        std::vector<std::string>{"apply", master->name(), target->name(), "--dry-run"}}) {
    const Result r = RunFbSync(args, std::vector<std::string>{"ISC_USER=" + server->user,
                                                              "ISC_PASSWORD=" + server->password});
    SCOPED_TRACE(r.All());
    EXPECT_TRUE(Contains(r.err, "1 other attachment(s) to " + target->name()));
    // The script's closing comments name them too.
    EXPECT_TRUE(Contains(r.out, "/* 1 other attachment(s) to " + target->name() + ": */"));
    EXPECT_FALSE(Contains(r.err, "waiting"));
    EXPECT_EQ(TypeOfA(), "7");
  }
}

// The run between two statements of its change (stopped there), the target
// held: nobody else gets in; SIGTERM then ends the run and leaves the target
// online.
TEST_F(OtherAttachments, SigtermWhileHeldLeavesTheTargetOnline) {
  RunOptions o;
  o.env = {"FBSYNC_TEST_STOP_AFTER=2"};
  std::string inside;
  o.onStopped = [&] {
    try {
      TFbDatabase db;
      target->Configure(db);
      db.Open();
      db.Close();
      inside = "attached";
    } catch (const EFbError& e) {
      inside = e.what();
    }
  };
  o.signalWhenStopped = SIGTERM;
  const Result r = Apply({"--wait-for-others", "2"}, o);
  SCOPED_TRACE(r.All());
  EXPECT_EQ(r.exitCode, 128 + SIGTERM);
  EXPECT_TRUE(Contains(inside, "shutdown")) << inside;
  EXPECT_EQ(ShutdownMode(), "0");
  // The next run finishes the change.
  const Result again = Apply({"--wait-for-others", "2"});
  EXPECT_EQ(again.exitCode, 0) << again.All();
  EXPECT_EQ(Scalar("select a from t where id = 1"), "7");
}

// Killed outright while it held the target: the target stays shut down, and
// the next run says so and brings it online before anything else.
TEST_F(OtherAttachments, AfterSigkillTheNextRunBringsTheTargetOnline) {
  RunOptions o;
  o.env = {"FBSYNC_TEST_KILL_AFTER=2"};
  const Result r = Apply({"--wait-for-others", "2"}, o);
  ASSERT_EQ(r.exitCode, 128 + SIGKILL) << r.All();
  EXPECT_EQ(ShutdownMode(), "2");
  const Result again = Apply({"--wait-for-others", "2"});
  SCOPED_TRACE(again.All());
  EXPECT_TRUE(Contains(again.err, "was shut down (single)"));
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(ShutdownMode(), "0");
  EXPECT_EQ(Scalar("select a from t where id = 1"), "7");
}

TEST_F(OtherAttachments, ALoginThatMayNotShutItDownChangesNothing) {
  const std::string user = "UPZ_OTHERS_" + std::to_string(::getpid());
  ASSERT_TRUE(target->RunScript("create user " + user + " password 'pw';"));
  struct DropUser {
    fbtest::ServerDatabase& db;
    std::string user;
    ~DropUser() { db.RunScript("drop user " + user + ";"); }
  } drop{*target, user};
  const Result r = RunFbSync({"apply", master->name(), target->name(), "--wait-for-others", "1"},
                             std::vector<std::string>{"ISC_USER=" + user, "ISC_PASSWORD=pw"});
  SCOPED_TRACE(r.All());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "may not shut")) << r.err;
  EXPECT_TRUE(Contains(r.err, "nothing changed"));
  EXPECT_EQ(TypeOfA(), "7");
  EXPECT_EQ(ShutdownMode(), "0");
}

// apply --online on a local target, change by change: what Firebird does
// while others write runs, what needs the table to itself is refused by name.
struct OnlineCase {
  const char* name;
  const char* master;
  const char* target;
  const char* refused;  // part of the refusal's line; "" when everything runs
};

const OnlineCase kOnlineCases[] = {
    {"a nullable column and an index run",
     "create table u (id integer not null primary key, b integer); create index ix_u_b on u (b);",
     "create table u (id integer not null primary key); insert into u values (1);", ""},
    {"NOT NULL over existing rows is refused",
     "create table u (id integer not null primary key, b integer not null);",
     "create table u (id integer not null primary key, b integer); insert into u values (1, 5);",
     "COLUMN U.B: needs the database to itself: 0 other attachments (NOT NULL over the rows of "
     "U)"},
    {"a primary key over existing rows is refused",
     "create table k (id integer not null, constraint pk_k primary key (id));",
     "create table k (id integer not null); insert into k values (1);",
     "needs the database to itself: 0 other attachments (a key or check over the rows of K)"},
    {"a rebuilt column is refused with its copy",
     "create table r (id integer not null primary key, a varchar(10));",
     "create table r (id integer not null primary key, a smallint); insert into r values (1, 7);",
     "COLUMN R.A: needs the database to itself: 0 other attachments (column R.A is rebuilt"},
};

TEST(OnlineApply, RunsWhatIsSafeWhileOthersWriteAndRefusesTheRestByName) {
  for (const OnlineCase& c : kOnlineCases) {
    SCOPED_TRACE(c.name);
    fbtest::TempDatabase master("UTF8", 3, "master.fdb");
    fbtest::TempDatabase target("UTF8", 3, "target.fdb");
    ASSERT_TRUE(master.RunScript(c.master));
    ASSERT_TRUE(target.RunScript(c.target));
    const Result r = RunFbSync({"apply", master.path(), target.path(), "--online"});
    SCOPED_TRACE(r.All());
    EXPECT_FALSE(Contains(r.err, "single-user shutdown"));
    if (*c.refused == '\0') {
      EXPECT_EQ(r.exitCode, 0);
    } else {
      EXPECT_EQ(r.exitCode, 4);
      EXPECT_TRUE(Contains(r.out, c.refused));
    }
  }
}

}  // namespace
