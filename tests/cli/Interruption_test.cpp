// fbsync apply interrupted and faulted on real databases: killed between two
// statements, blocked by another attachment's locks, and cut off from its
// server. Each time the database keeps its rows and the next run finishes.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FbSyncProcess.h"
#include "RowSums.h"
#include "platform/FbAccess.h"
#include "support/fbtest.h"

namespace {

using namespace fbsynctest;
namespace fs = std::filesystem;

// The reference: every kind that a run creates, alters and drops.
const char* kMaster = R"(
create domain d_name varchar(60);
create domain d_money numeric(15,2) default 0;
create domain d_code varchar(10) check (value <> '');
create generator g_id;
create generator g_doc;
create exception e_neg 'Amount must not be negative';
create table customer (id integer not null, name d_name, phone varchar(20), email varchar(80),
  constraint pk_customer primary key (id));
create table invoice (id integer not null, customer_id integer, total d_money, note varchar(100),
  code d_code, constraint pk_invoice primary key (id),
  constraint fk_invoice_customer foreign key (customer_id) references customer (id));
create table invoice_line (invoice_id integer not null, line_no integer not null,
  amount numeric(15,2), qty integer, constraint pk_invoice_line primary key (invoice_id, line_no));
alter table invoice_line add constraint fk_line_invoice foreign key (invoice_id)
  references invoice (id) on delete cascade;
create table audit_log (id integer not null primary key, msg varchar(200));
create index idx_invoice_total on invoice (total);
create descending index idx_customer_name on customer (name);
create view v_totals (customer_id, total, n) as
  select customer_id, sum(total), count(*) from invoice group by customer_id;
create view v_big (customer_id, total) as select customer_id, total from invoice where total > 100;
set term ^;
create procedure p_total (cid integer) returns (t numeric(15,2)) as
begin
  select sum(total) from invoice where customer_id = :cid into :t;
  if (t < 0) then exception e_neg;
  suspend;
end^
create procedure p_log (m varchar(200)) as
begin
  insert into audit_log (id, msg) values (gen_id(g_id, 1), :m);
end^
create trigger customer_bi for customer active before insert position 0 as
begin
  if (new.id is null) then new.id = gen_id(g_id, 1);
end^
create trigger invoice_ai for invoice active after insert position 0 as
begin
  execute procedure p_log('invoice ' || new.id);
end^
set term ;^
create role clerk;
grant select on v_totals to clerk;
grant execute on procedure p_total to clerk;
grant select, update on customer to clerk;
)";

// The customer's older version, with rows.
const char* kTarget = R"(
create domain d_name varchar(40);
create domain d_money numeric(15,2);
create domain d_old integer;
create generator g_id;
create generator g_old;
create exception e_old 'old';
create table customer (id integer not null, name d_name, phone varchar(15), fax varchar(20),
  constraint pk_customer primary key (id));
create table invoice (id integer not null, customer_id integer, total d_money, old_flag d_old,
  constraint pk_invoice primary key (id),
  constraint fk_invoice_customer foreign key (customer_id) references customer (id));
create table invoice_line (invoice_id integer not null, line_no integer not null,
  amount numeric(15,2), constraint pk_invoice_line primary key (invoice_id, line_no));
alter table invoice_line add constraint fk_line_invoice foreign key (invoice_id)
  references invoice (id);
create table old_table (id integer);
create index idx_invoice_total on invoice (customer_id, total);
create index idx_customer_phone on customer (phone);
create view v_totals (customer_id, total) as
  select customer_id, sum(total) from invoice group by customer_id;
create view v_big (customer_id, total) as select customer_id, total from invoice where total > 50;
set term ^;
create procedure p_total (cid integer) returns (t numeric(15,2)) as
begin
  select sum(total) from invoice where customer_id = :cid into :t;
  suspend;
end^
create procedure p_old as begin end^
create trigger customer_bi for customer active before insert position 0 as
begin
  new.id = coalesce(new.id, gen_id(g_id, 1));
end^
set term ;^
create role clerk;
create role old_role;
grant select on v_totals to clerk;
grant select on customer to clerk;
grant old_role to clerk;
commit;
set term ^;
execute block as
declare i integer = 1;
declare j integer;
begin
  while (i <= 60) do
  begin
    insert into customer (id, name, phone, fax) values (:i, 'Customer ' || :i, '0900' || :i, null);
    j = 1;
    while (j <= 4) do
    begin
      insert into invoice (id, customer_id, total, old_flag) values (:i * 10 + :j, :i, :i * 3.25 + :j, :j);
      insert into invoice_line (invoice_id, line_no, amount) values (:i * 10 + :j, 1, :i + :j * 0.5);
      insert into invoice_line (invoice_id, line_no, amount) values (:i * 10 + :j, 2, :j);
      j = j + 1;
    end
    i = i + 1;
  end
end^
set term ;^
insert into old_table values (1);
)";

// The statements a run printed (one line each; failures, the summary and the
// outcome of apply's second comparison are not).
std::vector<std::string> StatementLines(const std::string& out) {
  // Keeps the lines that start at column 0. Indented lines such as "  FAILED: ", lines starting
  // with '-' and the listed summary lines are dropped.
  std::vector<std::string> r;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l[0] != ' ' && l[0] != '-' && !Contains(l, "statement(s) failed") &&
        !Contains(l, "Nothing to change") && !Contains(l, "The target "))
      r.push_back(l);
  return r;
}

// A second apply with --allow-data-loss must exit 0, and a diff after it must find nothing. env
// carries the credentials when the target is on a server.
void ExpectConverged(const std::string& master, const std::string& target,
                     const std::vector<std::string>& env = {}) {
  Result again = RunFbSync({"apply", "--allow-data-loss", master, target}, env);
  EXPECT_EQ(again.exitCode, 0) << again.All();
  Result diff = RunFbSync({"diff", master, target}, env);
  EXPECT_EQ(diff.exitCode, 0) << "something left to change:\n" << diff.All();
}

// LostRows returns a line for each lost row and fills gone with the tables that disappeared
// entirely.
void ExpectRowsKept(const TSnapshot& before, const TSnapshot& after) {
  std::vector<std::string> gone;
  for (const std::string& l : LostRows(before, after, &gone)) ADD_FAILURE() << l;
  // Only the table that the reference no longer has goes.
  EXPECT_EQ(gone, std::vector<std::string>{"OLD_TABLE"});
}

// The master, the pristine target and its snapshot are built once for the whole suite, since the
// scripts are large. Each test copies the pristine file, so runs never share a target. The
// pointers are static because SetUpTestSuite is static, and they are deleted in reverse order of
// creation.
class Interrupted : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    master_ = new fbtest::TempDatabase("UTF8", 3, "master.fdb");
    pristine_ = new fbtest::TempDatabase("UTF8", 3, "target.fdb");
    ASSERT_TRUE(master_->RunScript(kMaster));
    ASSERT_TRUE(pristine_->RunScript(kTarget));
    before_ = new TSnapshot(TakeSnapshot(pristine_->path()));
  }
  static void TearDownTestSuite() {
    delete before_;
    delete pristine_;
    delete master_;
  }
  // A fresh copy of the customer's database.
  std::string FreshTarget(const std::string& name) {
    std::string path = dir_.file(name);
    // overwrite_existing lets a copy replace a file of the same name left from earlier.
    fs::copy_file(pristine_->path(), path, fs::copy_options::overwrite_existing);
    return path;
  }
  static fbtest::TempDatabase* master_;
  static fbtest::TempDatabase* pristine_;
  static TSnapshot* before_;
  fbtest::TempDir dir_;
};
fbtest::TempDatabase* Interrupted::master_ = nullptr;
fbtest::TempDatabase* Interrupted::pristine_ = nullptr;
TSnapshot* Interrupted::before_ = nullptr;

TEST_F(Interrupted, KilledAfterStatementKTheDatabaseOpensKeepsItsRowsAndTheNextRunFinishes) {
  // The whole run first: how many statements it makes, and that it converges.
  const std::string full = FreshTarget("full.fdb");
  Result r = RunFbSync({"apply", "--allow-data-loss", master_->path(), full});
  ASSERT_EQ(r.exitCode, 0) << r.All();
  // The length of the full run sets the kill points. It must exceed 30 so the fractions below fall
  // at distinct statements.
  const size_t n = StatementLines(r.out).size();
  ASSERT_GT(n, 30u) << r.out;
  ExpectConverged(master_->path(), full);
  ExpectRowsKept(*before_, TakeSnapshot(full));

  // Early (the header), through the drops, the table changes, the creations
  // and the grants, to the last but one.
  for (size_t k : {size_t{1}, size_t{4}, n / 5, n / 3, n / 2, 2 * n / 3, 4 * n / 5, n - 1}) {
    SCOPED_TRACE("killed after statement " + std::to_string(k) + " of " + std::to_string(n));
    const std::string t = FreshTarget("k" + std::to_string(k) + ".fdb");
    Result killed = RunFbSync({"apply", "--allow-data-loss", master_->path(), t},
                              {"FBSYNC_TEST_KILL_AFTER=" + std::to_string(k)});
    // The variable makes the program die by SIGKILL after k statements, and the exit code and the
    // k printed statement lines confirm it.
    EXPECT_EQ(killed.exitCode, 128 + SIGKILL) << killed.All();
    EXPECT_EQ(StatementLines(killed.out).size(), k) << killed.out;
    TSnapshot mid;
    // TakeSnapshot throws when the database cannot be opened.
    ASSERT_NO_THROW(mid = TakeSnapshot(t)) << "the database does not open";
    std::vector<std::string> gone;
    // Even half-done, no row may be lost. gone is not checked here, since OLD_TABLE may or may not
    // have been dropped yet.
    for (const std::string& l : LostRows(*before_, mid, &gone)) ADD_FAILURE() << l;
    ExpectConverged(master_->path(), t);
    ExpectRowsKept(*before_, TakeSnapshot(t));
  }
}

// --- the private server ------------------------------------------------------

struct Holder {
  // A second attachment with one transaction. Statements are kept in st until the Holder ends, and
  // because members are destroyed in reverse order, they go before the transaction and the
  // database.
  TFbDatabase db;
  TFbTransaction tr;
  std::vector<std::unique_ptr<TFbStatement>> st;
  void Run(const std::string& sql) {
    auto s = std::make_unique<TFbStatement>();
    s->SetDatabase(&db);
    s->SetTransaction(&tr);
    s->SetSQLText(sql);
    s->ExecQuery();
    st.push_back(std::move(s));
  }
};

TEST(ServerFaults, AWorkstationHoldingLocksIsWaitedForAndNothingIsTriedWhileItStays) {
  auto server = fbtest::PrivateServer();
  ASSERT_TRUE(server) << fbtest::NoServerHint();
  fbtest::NoEnvCredentials noEnv;
  fbtest::TempDatabase master("UTF8", 3, "master.fdb");
  fbtest::ServerDatabase target(*server, "UTF8");
  ASSERT_TRUE(master.RunScript(kMaster));
  ASSERT_TRUE(target.RunScript(kTarget));
  const std::vector<std::string> env{"ISC_USER=" + server->user,
                                     "ISC_PASSWORD=" + server->password};
  const zemdb::TLogin login{server->user, server->password};
  const TSnapshot before = TakeSnapshot(target.name(), login);

  {
    // A workstation left in an open transaction that changed rows of the
    // tables the script alters, and reads the procedure it replaces.
    Holder h;
    // Configure sets up the attachment to the server database.
    target.Configure(h.db);
    h.db.Open();
    h.tr.SetDefaultDatabase(&h.db);
    h.tr.StartTransaction();
    // Updating a column to itself makes new record versions that keep those rows locked until the
    // transaction ends; the select reads from the procedure that the script replaces.
    h.Run("update customer set phone = phone");
    h.Run("update invoice set total = total");
    h.Run("select * from p_total(1)");
    RunOptions o;
    o.env = env;
    // limitSeconds bounds the run, and r.hung reports whether that bound was reached.
    o.limitSeconds = 300;
    // The run waits for the workstation to leave; it stays, so nothing is
    // tried at all, and the run names it.
    Result r = RunFbSync(
        {"apply", "--allow-data-loss", "--wait-for-others", "1", master.path(), target.name()}, o);
    EXPECT_FALSE(r.hung) << r.All();
    // With the other attachment still present after the wait, the run exits 1 without trying a
    // single statement, names the attachment count and states that nothing changed.
    EXPECT_EQ(r.exitCode, 1) << r.All();
    EXPECT_EQ(Count(r.out, "  FAILED: "), 0) << r.out;
    EXPECT_TRUE(Contains(r.err, "1 other attachment(s) still use " + target.name())) << r.err;
    EXPECT_TRUE(Contains(r.err, "fbsync: nothing changed.")) << r.err;
    EXPECT_FALSE(Contains(r.All(), server->password));
    // Rolling back leaves the target's rows as they were, so the later apply meets no other
    // attachment.
    h.tr.Rollback();
    h.db.Close();
  }
  ExpectConverged(master.path(), target.name(), env);
  ExpectRowsKept(before, TakeSnapshot(target.name(), login));
}

// SIGTERM while a statement runs, standard output sent to a file: each
// statement committed before it is on record there. The fourth statement
// counts itself in G_STARTED and then runs until it is cancelled (bounded,
// should the cancel not come).
TEST(ServerFaults, SignalDuringAStatementKeepsTheLinesOfTheStatementsCommittedBefore) {
  auto server = fbtest::PrivateServer();
  ASSERT_TRUE(server) << fbtest::NoServerHint();
  fbtest::NoEnvCredentials noEnv;
  fbtest::ServerDatabase target(*server, "UTF8");
  ASSERT_TRUE(target.RunScript("create sequence g_started;\n"));
  fbtest::TempDir dir;
  const std::string script = dir.file("run.sql");
  // The fourth statement first raises G_STARTED to 1 and then counts toward 2000000000, so it runs
  // long enough to be interrupted.
  std::ofstream(script) << "create table t1 (id integer);\n"
                           "create table t2 (id integer);\n"
                           "create table t3 (id integer);\n"
                           "set term ^;\n"
                           "execute block as declare i bigint; begin\n"
                           "  i = gen_id(g_started, 1);\n"
                           "  while (i < 2000000000) do i = i + 1;\n"
                           "end^\n"
                           "set term ;^\n";
  RunOptions o;
  o.env = {"ISC_USER=" + server->user, "ISC_PASSWORD=" + server->password};
  o.limitSeconds = 300;
  // Called with the child's pid. It polls every 50 ms, at most 3000 times (about 150 s), reading
  // G_STARTED without raising it (step 0). Once the value passes 0 the fourth statement has begun,
  // and SIGTERM is sent.
  o.onStarted = [&](int pid) {
    Holder h;
    target.Configure(h.db);
    h.db.Open();
    h.tr.SetDefaultDatabase(&h.db);
    h.tr.StartTransaction();
    for (int i = 0; i < 3000; ++i) {
      h.Run("select gen_id(g_started, 0) from rdb$database");
      if (h.st.back()->Fields(0).AsInt64() > 0) break;
      usleep(50 * 1000);
    }
    ::kill(pid, SIGTERM);
    h.tr.Commit();
    h.db.Close();
  };
  Result r = RunFbSync({"exec", target.name(), script}, o);
  EXPECT_FALSE(r.hung) << r.All();
  // 128 + SIGTERM (15) gives 143.
  EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.All();
  // The three committed, and the cancelled one with its failure.
  EXPECT_EQ(StatementLines(r.out).size(), 4u) << r.out;
  for (const char* t : {"T1", "T2", "T3"}) EXPECT_TRUE(Contains(r.out, t)) << r.out;
  EXPECT_EQ(Count(r.out, "  FAILED: "), 1) << r.out;
}

// A server of this test alone, which it may take away and bring back.
class OwnServer {
 public:
  explicit OwnServer(std::string root) : fRoot(std::move(root)) {}
  // The destructor stops the server, so a failing test does not leave it running.
  ~OwnServer() { Script("stop"); }
  bool Start() {
    // Start reads connection.env again after each start, since port and password can change
    // between starts.
    if (!Script("start")) return false;
    std::ifstream f(fRoot + "/connection.env");
    std::map<std::string, std::string> v;
    for (std::string l; std::getline(f, l);)
      if (auto eq = l.find('='); eq != std::string::npos) v[l.substr(0, eq)] = l.substr(eq + 1);
    fPort = std::atoi(v["FBTEST_PORT"].c_str());
    fUser = v["FBTEST_USER"];
    fPassword = v["FBTEST_PASSWORD"];
    // atoi gives 0 for a missing or non-numeric port, which makes Start fail.
    return fPort > 0;
  }
  // The server process dies at once, as in a crash or a pulled cable.
  void Kill() {
    std::ifstream f(fRoot + "/firebird.pid");
    pid_t pid = 0;
    // Kills only when the pid file gives a positive number.
    if (f >> pid && pid > 0) ::kill(pid, SIGKILL);
  }
  std::string Name(const std::string& path) const {
    // Builds the "host/port:path" form that ParseDatabaseName accepts.
    return "127.0.0.1/" + std::to_string(fPort) + ":" + path;
  }
  std::vector<std::string> Env() const {
    return {"ISC_USER=" + fUser, "ISC_PASSWORD=" + fPassword};
  }
  zemdb::TLogin Login() const { return {fUser, fPassword}; }

 private:
  bool Script(const std::string& cmd) {
    const char* src = std::getenv("UPZ_SOURCE_DIR");
    std::string c = "bash '" + std::string(src ? src : ".") + "/tests/fbserver.sh' " + cmd + " '" +
                    fRoot + "' >/dev/null 2>&1";
    // The call is true only when the script exits 0; its output is thrown away.
    return std::system(c.c_str()) == 0;
  }
  std::string fRoot;
  int fPort = 0;
  std::string fUser, fPassword;
};

TEST(ServerFaults, ServerGoneDuringTheRunIsAClearErrorAndTheNextRunFinishes) {
  fbtest::NoEnvCredentials noEnv;
  fbtest::TempDir root;
  fbtest::TempDatabase master("UTF8", 3, "master.fdb");
  // The target is a local file, and the test's own server serves it through server.Name.
  fbtest::TempDatabase target("UTF8", 3, "target.fdb");
  ASSERT_TRUE(master.RunScript(kMaster));
  ASSERT_TRUE(target.RunScript(kTarget));
  const TSnapshot before = TakeSnapshot(target.path());

  OwnServer server(root.file("fb"));
  ASSERT_TRUE(server.Start());
  RunOptions o;
  o.env = server.Env();
  // FBSYNC_TEST_STOP_AFTER is set to 20, and the onStopped callback kills the server process.
  o.env.push_back("FBSYNC_TEST_STOP_AFTER=20");
  o.limitSeconds = 300;
  o.onStopped = [&] { server.Kill(); };
  Result r =
      RunFbSync({"apply", "--allow-data-loss", master.path(), server.Name(target.path())}, o);
  EXPECT_FALSE(r.hung) << r.All();
  // The lost connection stops the run at the first statement that meets it:
  // one failure, exit 1, nothing tried after it.
  EXPECT_EQ(r.exitCode, 1) << r.All();
  EXPECT_EQ(Count(r.out, "FAILED"), 1) << r.All();
  // The client library's words for the lost connection reach the output.
  EXPECT_TRUE(Contains(r.All(), "connection") || Contains(r.All(), "network")) << r.All();

  ASSERT_TRUE(server.Start());  // a fresh start: new port and password
  ExpectConverged(master.path(), server.Name(target.path()), server.Env());
  // The same file served by the restarted server keeps every row except those of OLD_TABLE.
  ExpectRowsKept(before, TakeSnapshot(server.Name(target.path()), server.Login()));
}

}  // namespace
