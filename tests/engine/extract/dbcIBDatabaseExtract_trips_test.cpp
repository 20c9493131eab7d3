// Round trips of an extraction over the network: what a catalogue holds many
// rows of comes over in round trips that do not grow with the rows, and comes
// over whole, whatever its names hold.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "IBExtractFixture.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Tbl.h"

namespace {

// A relay on 127.0.0.1 in front of a server that counts round trips: each
// time the client sends after the server has answered (or first sends on a
// connection) is one. Connections are relayed one after the other.
class TripCountingRelay {
 public:
  explicit TripCountingRelay(int aTargetPort) : fTarget(aTargetPort) {
    fListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fListen < 0 || bind(fListen, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        listen(fListen, 4) != 0 || getsockname(fListen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    fPort = ntohs(a.sin_port);
    fThread = std::thread([this] { Serve(); });
  }
  ~TripCountingRelay() {
    fStop = true;
    if (fThread.joinable()) fThread.join();
    if (fListen >= 0) close(fListen);
  }
  int Port() const { return fPort; }
  int Trips() const { return fTrips; }

 private:
  static bool Forward(int aFrom, int aTo) {
    char buf[65536];
    const ssize_t n = read(aFrom, buf, sizeof buf);
    if (n <= 0) return false;
    for (ssize_t sent = 0; sent < n;) {
      const ssize_t w = write(aTo, buf + sent, static_cast<size_t>(n - sent));
      if (w <= 0) return false;
      sent += w;
    }
    return true;
  }
  void Relay(int aClient) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(fTarget));
    if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      const int one = 1;
      setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      setsockopt(aClient, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      bool answered = true;
      for (;;) {
        pollfd p[2] = {{aClient, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(p, 2, 100) < 0) break;
        if (p[0].revents) {
          if (answered) ++fTrips;
          answered = false;
          if (!Forward(aClient, server)) break;
        }
        if (p[1].revents) {
          answered = true;
          if (!Forward(server, aClient)) break;
        }
        if (fStop) break;
      }
    }
    if (server >= 0) close(server);
    close(aClient);
  }
  void Serve() {
    while (!fStop) {
      pollfd p{fListen, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const int c = accept(fListen, nullptr, nullptr);
      if (c >= 0) Relay(c);
    }
  }

  int fTarget;
  int fListen = -1;
  int fPort = 0;
  std::atomic<int> fTrips{0};
  std::atomic<bool> fStop{false};
  std::thread fThread;
};

// A schema of aTables tables of ten columns, each with a SELECT to one of
// seven users and an UPDATE of two columns to a user whose name holds what a
// packed row is made of (length digits, ':' and '-') and letters beyond ASCII.
std::string GrantSchema(int aTables) {
  std::string sql;
  for (int i = 0; i < aTables; ++i) {
    const std::string t = "\"T:" + std::to_string(i) + "-Bảng\"";
    sql += "create table " + t +
           " (A integer, \"12:Cột-\" integer, C varchar(20) default 'x', D numeric(18, 2),"
           " E date, F smallint, G bigint, H char(3), I varchar(80), J double precision);\n";
    sql += "grant select on " + t + " to U" + std::to_string(i % 7) + ";\n";
    sql += "grant update (A, \"12:Cột-\") on " + t + " to \"Người-dùng:3\";\n";
  }
  return sql;
}

struct TGrantRun {
  int Trips = 0;
  std::set<std::string> Defs;
  int Fields = 0;
};

// The tables and grants of a database of the private server, read through
// the relay.
TGrantRun ExtractGrantsThroughRelay(const fbtest::ServerInfo& aServer, int aTables) {
  TGrantRun run;
  fbtest::ServerDatabase rdb(aServer, "UTF8");
  if (!rdb.RunScript(GrantSchema(aTables))) return run;
  TripCountingRelay relay(aServer.port);
  EXPECT_NE(relay.Port(), 0);
  TFbDatabase cnn;
  rdb.Configure(cnn);
  const std::string name = rdb.name();
  cnn.SetDBName(aServer.host + "/" + std::to_string(relay.Port()) + name.substr(name.find(':')));
  TDBCConnectionFIB cn;
  cn.SetDatabase(&cnn);
  TDBStructure s;
  TIBDBExtract ext;
  ExtractEvents ev;
  ev.Wire(ext);
  ext.SetDBCConnection(&cn);
  ext.SetDBStructure(&s);
  TCmpObjSetType only;
  only.Include(coTable);
  only.Include(coGrant);
  ext.SetExtractObjects(only);
  EXPECT_TRUE(ext.ExtractDatabase()) << (ev.errors.empty() ? "" : ev.errors[0]);
  run.Trips = relay.Trips();
  for (TGntData* g : s.Metadata()->Gnt) run.Defs.insert(g->Def());
  for (TTblData* t : s.Metadata()->Tbl) run.Fields += t->Flds.Count();
  return run;
}

// 3,000 columns and 900 grants (2,400 privilege rows with their owner's) take
// hardly more round trips than 30 and 9: the rows come packed, many to a
// fetched row. Read as they are, the columns alone took a round trip per
// 150 or so.
TEST(ExtractTrips, ColumnsAndGrantsComeInRoundTripsThatDoNotGrowWithTheirRows) {
  auto srv = fbtest::PrivateServer();
  ASSERT_TRUE(srv) << fbtest::NoServerHint();
  const TGrantRun few = ExtractGrantsThroughRelay(*srv, 3);
  const TGrantRun many = ExtractGrantsThroughRelay(*srv, 300);
  ASSERT_GT(few.Trips, 0);
  EXPECT_LE(many.Trips, few.Trips + 4) << "3 tables: " << few.Trips << ", 300: " << many.Trips;
  EXPECT_EQ(many.Fields, 3000);

  // Every grant whole, names as they are, over more than one packed text.
  EXPECT_EQ(many.Defs.size(), 600u);
  for (int i : {0, 151, 299}) {
    const std::string t = "\"T:" + std::to_string(i) + "-Bảng\"";
    EXPECT_EQ(many.Defs.count("GRANT SELECT ON " + t + " TO U" + std::to_string(i % 7)), 1u) << t;
    EXPECT_EQ(many.Defs.count("GRANT UPDATE (\"12:Cột-\", A) ON " + t + " TO \"Người-dùng:3\""), 1u)
        << t;
  }
}

// A text too long to travel packed (a default of 1,500 characters, read as a
// blob) makes its query read its rows as they are: nothing is lost.
TEST(ExtractTrips, ATextTooLongToPackIsReadWhole) {
  auto srv = fbtest::PrivateServer();
  ASSERT_TRUE(srv) << fbtest::NoServerHint();
  fbtest::ServerDatabase rdb(*srv, "UTF8");
  const std::string text(1500, 'x');
  ASSERT_TRUE(rdb.RunScript("create table T (A varchar(2000) default '" + text +
                            "', B integer default 7);\n"));
  TFbDatabase cnn;
  rdb.Configure(cnn);
  TDBCConnectionFIB cn;
  cn.SetDatabase(&cnn);
  TDBStructure s;
  TIBDBExtract ext;
  ExtractEvents ev;
  ev.Wire(ext);
  ext.SetDBCConnection(&cn);
  ext.SetDBStructure(&s);
  ASSERT_TRUE(ext.ExtractDatabase()) << (ev.errors.empty() ? "" : ev.errors[0]);
  TTblData* t = s.Metadata()->GetTable("T");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->Flds.Count(), 2);
  EXPECT_EQ(t->Flds[0]->FDefValue, "'" + text + "'");
  EXPECT_EQ(t->Flds[1]->FDefValue, "7");
}

}  // namespace
