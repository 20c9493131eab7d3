// What the executor's one-transaction-per-statement costs on an embedded
// Firebird database: a script of CREATE TABLE and DROP TABLE statements run by
// TIBSQLExec (each statement committed by itself), beside the same statements
// in one transaction committed once.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/access/dbcConnection_FIB.h"
#include "engine/script/dbcIBSQLExec.h"
#include "platform/FbAccess.h"

namespace {

// A database in a fresh folder, removed at the end of the program.
struct BenchDatabase {
  std::string dir, path;
  BenchDatabase() {
    std::string base = std::filesystem::temp_directory_path().string();
    if (const char* b = std::getenv("UPZ_BINARY_DIR")) base = b;
    std::string tmpl = base + "/upz-bench-sqlexec.XXXXXX";
    dir = mkdtemp(tmpl.data());
    path = dir + "/bench.fdb";
    TFbDatabase db;
    Configure(db);
    db.CreateDatabase();
    db.Close();
  }
  ~BenchDatabase() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void Configure(TFbDatabase& db) const {
    db.SetDBName(path);
    db.DBParams().SetText("user_name=SYSDBA\nlc_ctype=UTF8");
  }
};

const BenchDatabase& Database() {
  static const BenchDatabase db;
  return db;
}

std::string Create(int i) {
  return "CREATE TABLE T" + std::to_string(i) + " (ID INTEGER NOT NULL, NAME VARCHAR(40))";
}
std::string Drop(int i) {
  return "DROP TABLE T" + std::to_string(i);
}

void BM_ExecuteScriptEachCommitted(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TFbDatabase CnnD;
  Database().Configure(CnnD);
  TDBCConnectionFIB cn;
  cn.SetDatabase(&CnnD);
  TIBSQLExec exec;
  exec.SetDBCConnection(&cn);
  int errors = 0;
  exec.SetOnErrorMessage([&errors](TObject*, const std::string&) { ++errors; });
  for (int i = 0; i < n; ++i) exec.Add(Create(i), stStatement, "T", dboTable, odbCreate);
  for (int i = 0; i < n; ++i) exec.Add(Drop(i), stStatement, "T", dboTable, odbDrop);
  cn.SetConnected(true);
  for (auto _ : state) benchmark::DoNotOptimize(exec.ExecuteScript());
  if (errors) state.SkipWithError("statements failed");
  state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_ExecuteScriptEachCommitted)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SameStatementsInOneTransaction(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TFbDatabase db;
  Database().Configure(db);
  db.Open();
  TFbTransaction tr;
  tr.SetDefaultDatabase(&db);
  TFbStatement q;
  q.SetDatabase(&db);
  q.SetTransaction(&tr);
  for (auto _ : state) {
    // Firebird runs the DDL of one transaction at its commit: the tables are
    // made and dropped in two transactions, as few as the statements allow.
    tr.StartTransaction();
    for (int i = 0; i < n; ++i) q.SetSQLText(Create(i)), q.ExecQuery();
    tr.Commit();
    tr.StartTransaction();
    for (int i = 0; i < n; ++i) q.SetSQLText(Drop(i)), q.ExecQuery();
    tr.Commit();
  }
  state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_SameStatementsInOneTransaction)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
