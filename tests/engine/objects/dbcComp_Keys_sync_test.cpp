// Synchronisation of keys, indices, generators, exceptions, roles and grants
// as data: each case folder under tests/cases/{key,index,generator,exception,
// role,grant} holds master.sql and target.sql (run into two fresh Firebird
// databases) and expected.sql (the statements the comparison writes, each
// ended by ";" on its line end). The statements run on the target one by one,
// each committed on its own; then a second comparison must find nothing to
// change. Optional files: failing.sql, the statements that must fail (they
// stay in the second comparison, nothing else may), and data.sql, a query of
// one integer whose value the run must not change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/compare/dbcDBComparer.h"
#include "engine/extract/IBExtractFixture.h"
#include "engine/model/dbcCompObj.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/FbAccess.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string Lf(std::string s) {
  std::string r;
  for (char c : s)
    if (c != '\r') r += c;
  return r;
}

// The statements of the script that go to the server, as written.
std::vector<std::string> Statements(const TCustomSQLExec& x) {
  std::vector<std::string> r;
  for (int i = 0; i < x.StatementsCount(); ++i) {
    const TStatement* st = x.GetStatement(i);
    switch (st->Typ) {
      case stComment:
      case stConnect:
      case stReconnect:
      case stSet:
      case stSetNames:
      case stSqlDialect:
        continue;
      default:
        r.push_back(Lf(st->TrimmedText()));
    }
  }
  return r;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string r;
  for (const std::string& s : v) r += s + ";\n";
  return r;
}

// The comparison of two extracted structures, as the updater sets it up.
std::vector<std::string> Compare(ExtractRig& m, ExtractRig& t) {
  EXPECT_TRUE(m.ext.ExtractDatabase()) << testing::PrintToString(m.ev.errors);
  EXPECT_TRUE(t.ext.ExtractDatabase()) << testing::PrintToString(t.ev.errors);
  TSQLExec exec;
  TDBComparer cmp;
  cmp.SetDatabaseType(dbInterBase);
  cmp.SetCompareObjects(AllCmpObjs - TCmpObjSetType{coDescription});
  cmp.IBServerOptions().SetSQLServerVersion(st_Firebird_25);
  cmp.SetDBStructureMaster(&m.structure);
  cmp.SetDBStructureTarget(&t.structure);
  cmp.SetSQLExec(&exec);
  std::vector<std::string> errors;
  cmp.SetOnErrorMessage([&errors](TObject*, const std::string& e) { errors.push_back(e); });
  cmp.CompareDatabases();
  EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
  return Statements(exec);
}

// Runs each statement in a transaction of its own; the texts of those that fail.
std::vector<std::string> Execute(const fbtest::TempDatabase& db,
                                 const std::vector<std::string>& aStatements) {
  std::vector<std::string> failed;
  TFbDatabase fb;
  db.Configure(fb);
  fb.Open();
  TFbTransaction tr;
  tr.SetDefaultDatabase(&fb);
  for (const std::string& text : aStatements) {
    TFbStatement st;
    st.SetDatabase(&fb);
    st.SetTransaction(&tr);
    st.SetParamCheck(false);
    try {
      tr.StartTransaction();
      st.SetSQLText(text);
      st.ExecQuery();
      tr.Commit();
    } catch (const std::exception& e) {
      if (tr.Active()) tr.Rollback();
      failed.push_back(text);
    }
  }
  fb.Close();
  return failed;
}

std::int64_t DataValue(const fbtest::TempDatabase& db, const std::string& aQuery) {
  TFbDatabase fb;
  db.Configure(fb);
  fb.Open();
  TFbTransaction tr;
  tr.SetDefaultDatabase(&fb);
  TFbStatement st;
  st.SetDatabase(&fb);
  st.SetTransaction(&tr);
  tr.StartTransaction();
  st.SetSQLText(aQuery);
  st.ExecQuery();
  std::int64_t v = st.Fields(0).AsInt64();
  st.Close();
  tr.Commit();
  fb.Close();
  return v;
}

std::vector<std::string> CaseDirs() {
  std::vector<std::string> r;
  const char* src = std::getenv("UPZ_SOURCE_DIR");
  const fs::path root = fs::path(src ? src : ".") / "tests" / "cases";
  for (const char* kind : {"key", "index", "generator", "exception", "role", "grant"}) {
    const fs::path d = root / kind;
    if (!fs::is_directory(d)) continue;
    for (const auto& e : fs::directory_iterator(d))
      if (fs::exists(e.path() / "master.sql")) r.push_back(e.path().string());
  }
  std::sort(r.begin(), r.end());
  return r;
}

class KeysSync : public ::testing::TestWithParam<std::string> {};

TEST_P(KeysSync, ConvergesOnFirebird3) {
  const fs::path dir = GetParam();
  ExtractRig m, t;
  ASSERT_TRUE(m.db.RunScript(ReadFile(dir / "master.sql")));
  ASSERT_TRUE(t.db.RunScript(ReadFile(dir / "target.sql")));
  const std::string dataQuery = fs::exists(dir / "data.sql") ? ReadFile(dir / "data.sql") : "";
  const std::int64_t before = dataQuery.empty() ? 0 : DataValue(t.db, dataQuery);

  const std::vector<std::string> script = Compare(m, t);
  const std::string actual = Joined(script);
  if (fs::exists(dir / "expected.sql"))
    EXPECT_EQ(actual, Lf(ReadFile(dir / "expected.sql"))) << dir;
  else
    ADD_FAILURE() << dir << ": no expected.sql; the script is:\n" << actual;

  const std::vector<std::string> failed = Execute(t.db, script);
  const std::string wantFailed =
      fs::exists(dir / "failing.sql") ? Lf(ReadFile(dir / "failing.sql")) : "";
  EXPECT_EQ(Joined(failed), wantFailed) << dir;
  if (!dataQuery.empty()) EXPECT_EQ(DataValue(t.db, dataQuery), before) << dir;

  // A second comparison finds nothing to change (but what failed).
  EXPECT_EQ(Joined(Compare(m, t)), wantFailed) << dir;
}

INSTANTIATE_TEST_SUITE_P(Cases, KeysSync, ::testing::ValuesIn(CaseDirs()), [](const auto& i) {
  fs::path p(i.param);
  std::string n = p.parent_path().filename().string() + "_" + p.filename().string();
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

}  // namespace
