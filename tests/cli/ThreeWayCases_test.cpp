// Three-way synchronisation cases as data. Every folder tests/cases/three/<case>/
// holds
//   base.sql        DDL of the master as last shipped
//   master.sql      DDL of the new master
//   target.sql      DDL and rows of the customer's database
//   placements.txt  the placements the first comparison reports, one
//                   "placement OBJECT" a line ("target-added TABLE CUST",
//                   "conflict PROCEDURE P", "held COLUMN T.OLD")
//   prefer          optional: "master" or "target", given as --prefer
//   exit            optional: apply's exit code (default 0)
//   check.sql       optional: SELECTs whose rows must be the same before and
//                   after the run
//   args            optional: further arguments of both runs ("--server-version 2.5")
//   base-is         optional: "target", "master" or "target-link": BASE is given
//                   as that database (or a symbolic link to the target)
//   refused         optional: the run is refused (exit 1, nothing changed) with
//                   this text among its messages; placements.txt is then left out
// For each case the runner builds the three databases, runs `fbsync diff
// --base` and checks the placements, runs `fbsync apply --base` and checks
// its exit code and that no statement failed, then compares three-way again:
// nothing is left to change, the catalogue check finds the target's catalogue
// that of MASTER as placed, the placements are the drift, the customer's own
// objects, the held drops and (without --prefer master) the conflicts of the
// first comparison, every conflict's target side is as it was, and the rows
// of check.sql are unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FbSyncProcess.h"
#include "support/fbtest.h"
#include "support/zemdb.h"

namespace fs = std::filesystem;

namespace {

using fbsynctest::Result;
using fbsynctest::RunFbSync;
using fbsynctest::Slurp;

struct Case {
  std::string name;
  fs::path dir;
};

std::vector<Case> FindThreeWayCases() {
  std::vector<Case> r;
  const char* src = std::getenv("UPZ_SOURCE_DIR");
  const fs::path root = fs::path(src ? src : ".") / "tests" / "cases" / "three";
  if (!fs::is_directory(root)) return r;
  for (const auto& c : fs::directory_iterator(root))
    if (fs::exists(c.path() / "base.sql")) r.push_back({c.path().filename().string(), c.path()});
  std::sort(r.begin(), r.end(), [](const Case& a, const Case& b) { return a.dir < b.dir; });
  return r;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> r;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!Trimmed(l).empty()) r.push_back(Trimmed(l));
  return r;
}

// A placement as placements.txt writes it.
std::string PlacementLine(const nlohmann::json& p) {
  std::string kind = p["kind"].get<std::string>();
  std::transform(kind.begin(), kind.end(), kind.begin(), ::toupper);
  const std::string object = p["object"].get<std::string>();
  return p["placement"].get<std::string>() + " " + (kind == "GRANT" ? object : kind + " " + object);
}

struct Diffed {
  nlohmann::json doc;
  std::multiset<std::string> placements;
  std::map<std::string, std::string> conflictTargets;  // object -> the target's side
};

Diffed DiffThreeWay(const std::vector<std::string>& args) {
  std::vector<std::string> a{"diff"};
  a.insert(a.end(), args.begin(), args.end());
  a.insert(a.end(), {"--format", "json"});
  const Result r = RunFbSync(a);
  Diffed d;
  EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 2) << r.All();
  try {
    d.doc = nlohmann::json::parse(r.out);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "no JSON document: " << e.what() << "\n" << r.All();
    return d;
  }
  for (const auto& p : d.doc["placements"]) {
    d.placements.insert(PlacementLine(p));
    if (p["placement"] == "conflict")
      d.conflictTargets[PlacementLine(p)] = p["sides"]["target"].get<std::string>();
  }
  return d;
}

class ThreeWayCases : public ::testing::TestWithParam<Case> {};

TEST_P(ThreeWayCases, KeepsTheTargetsOwnAndMakesTheMastersChanges) {
  const Case& c = GetParam();
  fbtest::TempDatabase base("UTF8", 3, "base.fdb");
  fbtest::TempDatabase master("UTF8", 3, "master.fdb");
  fbtest::TempDatabase target("UTF8", 3, "target.fdb");
  ASSERT_TRUE(base.RunScript(Slurp((c.dir / "base.sql").string()))) << "base.sql";
  ASSERT_TRUE(master.RunScript(Slurp((c.dir / "master.sql").string()))) << "master.sql";
  ASSERT_TRUE(target.RunScript(Slurp((c.dir / "target.sql").string()))) << "target.sql";
  std::string basePath = base.path();
  const std::string baseIs =
      fs::exists(c.dir / "base-is") ? Trimmed(Slurp((c.dir / "base-is").string())) : "";
  if (baseIs == "target") basePath = target.path();
  if (baseIs == "master") basePath = master.path();
  if (baseIs == "target-link") {
    basePath = target.path() + ".link.fdb";
    fs::remove(basePath);
    fs::create_symlink(target.path(), basePath);
  }
  std::vector<std::string> args{"--base", basePath, master.path(), target.path()};
  if (fs::exists(c.dir / "args")) {
    std::istringstream words(Slurp((c.dir / "args").string()));
    for (std::string w; words >> w;) args.push_back(w);
  }
  std::string prefer;
  if (fs::exists(c.dir / "prefer")) {
    prefer = Trimmed(Slurp((c.dir / "prefer").string()));
    args.insert(args.end(), {"--prefer", prefer});
  }
  const int wantExit = fs::exists(c.dir / "exit") ? std::stoi(Slurp((c.dir / "exit").string())) : 0;

  auto rows = [&] {
    if (!fs::exists(c.dir / "check.sql")) return std::string();
    const fbtest::IsqlResult r = fbtest::RunIsqlFile(target.path(), (c.dir / "check.sql").string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The values, not the widths of isql's columns (a column the master
    // widens is shown wider).
    std::string values;
    for (const std::string& l : Lines(r.output)) {
      if (l.find_first_not_of("= ") == std::string::npos) continue;
      std::istringstream words(l);
      for (std::string w; words >> w;) values += w + " ";
      values += "\n";
    }
    return values;
  };
  const std::string rowsBefore = rows();

  if (fs::exists(c.dir / "refused")) {
    const std::string why = Trimmed(Slurp((c.dir / "refused").string()));
    for (const char* command : {"diff", "apply"}) {
      std::vector<std::string> a{command};
      a.insert(a.end(), args.begin(), args.end());
      const Result r = RunFbSync(a);
      EXPECT_EQ(r.exitCode, 1) << command << "\n" << r.All();
      EXPECT_TRUE(fbsynctest::Contains(r.err, why)) << command << "\n" << r.All();
    }
    EXPECT_EQ(rows(), rowsBefore);
    if (baseIs == "target-link") fs::remove(basePath);
    return;
  }

  const Diffed first = DiffThreeWay(args);
  const std::vector<std::string> want = Lines(Slurp((c.dir / "placements.txt").string()));
  EXPECT_EQ(first.placements, std::multiset<std::string>(want.begin(), want.end()));

  std::vector<std::string> apply{"apply"};
  apply.insert(apply.end(), args.begin(), args.end());
  const Result run = RunFbSync(apply);
  EXPECT_EQ(run.exitCode, wantExit) << run.All();
  EXPECT_EQ(run.out.find("FAILED"), std::string::npos) << run.All();

  const Diffed second = DiffThreeWay(args);
  EXPECT_TRUE(second.doc["changes"].empty()) << second.doc.dump(2);
  // The catalogues agree: the target's as rendered is MASTER's as placed
  // (what the placement keeps of the target left out on both sides).
  ASSERT_TRUE(second.doc.contains("catalogue")) << second.doc.dump(2);
  EXPECT_TRUE(second.doc["catalogue"]["differs"].empty()) << second.doc["catalogue"].dump(2);
  std::multiset<std::string> left;
  for (const std::string& p : first.placements)
    if (p.starts_with("target-") || p.starts_with("held ") ||
        (p.starts_with("conflict ") && prefer != "master"))
      left.insert(p);
  std::multiset<std::string> found;
  for (const std::string& p : second.placements)
    if (!p.starts_with("both-alike ")) found.insert(p);
  EXPECT_EQ(found, left);
  for (const auto& [object, text] : second.conflictTargets) {
    if (first.conflictTargets.count(object)) {
      EXPECT_EQ(text, first.conflictTargets.at(object)) << object << " was changed";
    }
  }
  EXPECT_EQ(rows(), rowsBefore);
}

// The accounting database: the older version's reference as BASE, the new
// reference as MASTER, and a customer's database of the older version with a
// table of its own holding rows, a view over a vendor table whose column the
// new version changes, an index of its own and a vendor procedure changed.
// The accounting database: the older version's reference as BASE, the new
// reference as MASTER, and a customer's database of the older version with a
// table of its own holding rows, a view over a vendor table whose column the
// new version changes, an index of its own and a vendor procedure changed.
// What the vendor's changes leave undone on the older version's rows (its
// known refusals and failures) is the same as for a database without the
// customer's objects, run alike.
TEST(ThreeWayAccounting, KeepsTheCustomersObjectsAndRowsAndMakesTheVendorsChanges) {
  fbtest::TempDir dir;
  const std::string base = dir.file("old.fdb"), master = dir.file("ref.fdb"),
                    target = dir.file("zem.fdb"), plain = dir.file("plain.fdb");
  zemdb::CopyVersion("old", base);
  zemdb::CopyVersion("ref", master);
  for (const std::string& db : {target, plain}) {
    zemdb::CopyVersion("old", db);
    // What the update run's maintenance does before the structure is read:
    // the department rows go, so that the new key column can be NOT NULL.
    zemdb::Exec(db, {"delete from dmpb"});
  }
  zemdb::Exec(target, {"CREATE TABLE MY_GHI_CHU (ID INTEGER NOT NULL, MA_KH VARCHAR(20), NOI_DUNG "
                       "VARCHAR(200), CONSTRAINT PK_MY_GHI_CHU PRIMARY KEY (ID))",
                       "INSERT INTO MY_GHI_CHU VALUES (1, 'KH01', 'gọi lại thứ hai')",
                       "INSERT INTO MY_GHI_CHU VALUES (2, 'KH02', 'nợ cũ')",
                       "INSERT INTO MY_GHI_CHU VALUES (3, NULL, NULL)",
                       "CREATE VIEW V_MY_KHACH AS SELECT MA_KH, TEN_KH, DIA_CHI FROM DMKH",
                       "CREATE INDEX IX_MY_DMVT_DVT ON DMVT (DVT)",
                       "ALTER PROCEDURE PGHI_NHATKY (PNOI_DUNG VARCHAR(500)) AS BEGIN INSERT INTO "
                       "NHATKY (NOI_DUNG) VALUES ('[KH] ' || :PNOI_DUNG); END"});
  const std::string select = "SELECT ID, MA_KH, NOI_DUNG FROM MY_GHI_CHU ORDER BY ID";
  const zemdb::TRows rows = zemdb::Rows(target, select);
  const std::multiset<std::string> customers{
      "target-added TABLE MY_GHI_CHU", "target-added PRIMARY KEY PK_MY_GHI_CHU",
      "target-added VIEW V_MY_KHACH", "target-added INDEX IX_MY_DMVT_DVT",
      "target-changed PROCEDURE PGHI_NHATKY"};
  auto argsFor = [&](const std::string& db) {
    return std::vector<std::string>{"--base", base, master, db, "--allow-data-loss"};
  };
  auto placementsBut = [](const Diffed& d, const std::multiset<std::string>& seen) {
    std::multiset<std::string> r;
    for (const std::string& p : d.placements)
      if (!p.starts_with("both-alike ") && !seen.count(p)) r.insert(p);
    return r;
  };
  auto changes = [](const Diffed& d) {
    std::multiset<std::string> r;
    for (const auto& c : d.doc["changes"])
      r.insert(c["action"].get<std::string>() + " " + c["kind"].get<std::string>() + " " +
               c["name"].get<std::string>());
    return r;
  };

  const Diffed first = DiffThreeWay(argsFor(target));
  std::multiset<std::string> own;
  for (const std::string& p : first.placements)
    if (!p.starts_with("master-") && !p.starts_with("both-")) own.insert(p);
  EXPECT_EQ(own, customers);

  std::vector<std::string> apply{"apply"}, applyPlain{"apply"};
  for (const std::string& a : argsFor(target)) apply.push_back(a);
  for (const std::string& a : argsFor(plain)) applyPlain.push_back(a);
  const Result run = RunFbSync(apply);
  const Result plainRun = RunFbSync(applyPlain);
  EXPECT_EQ(run.exitCode, plainRun.exitCode) << run.All() << "\n---\n" << plainRun.All();
  EXPECT_TRUE(
      fbsynctest::Contains(run.All(), "PROCEDURE PGHI_NHATKY: kept: changed in the target (drift)"))
      << run.All();

  // Every vendor change made that is made without the customer's objects:
  // the customer's objects are all that is left besides, and their rows.
  const Diffed second = DiffThreeWay(argsFor(target));
  const Diffed plainSecond = DiffThreeWay(argsFor(plain));
  EXPECT_EQ(changes(second), changes(plainSecond)) << second.doc.dump(2);
  EXPECT_EQ(placementsBut(second, placementsBut(plainSecond, {})), customers);
  EXPECT_EQ(zemdb::Rows(target, select), rows);
  EXPECT_NO_THROW(zemdb::Rows(target, "SELECT COUNT(*) FROM V_MY_KHACH"));
  EXPECT_EQ(zemdb::Scalar(target,
                          "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = "
                          "'IX_MY_DMVT_DVT'"),
            "1");
  EXPECT_NE(zemdb::Scalar(target,
                          "SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE "
                          "RDB$PROCEDURE_NAME = 'PGHI_NHATKY'")
                .find("[KH] "),
            std::string::npos);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Folders, ThreeWayCases, ::testing::ValuesIn(FindThreeWayCases()),
                         CaseName);

}  // namespace
