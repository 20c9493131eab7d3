// The object model under load: one domain used by many columns, freed column
// by column in either order or all at once with the collection (the time per
// column must not grow with the number of users of the domain), and the heap
// taken by a bare structure of 2,000 tables and 46,000 columns.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Tbl.h"

namespace {

constexpr int kFieldsPerTable = 20;

std::string Name(const char* prefix, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%06d", prefix, i);
  return buf;
}

// A collection with one domain and aColumns columns that use it, in tables of
// kFieldsPerTable columns each. Table names fall as they are made, so that the
// last table of the sorted list is the first made and freeing from the end of
// the list costs the table list nothing.
void Build(TObjs& objs, int aColumns, int aDomains = 1) {
  objs.SetDatabaseType(dbInterBase);
  std::vector<TDmnData*> domains;
  for (int d = 0; d < aDomains; ++d) {
    auto dmn = std::make_unique<TDmnData>(&objs);
    dmn->SetObjName(Name("D", d));
    domains.push_back(static_cast<TDmnData*>(objs.AddObj(std::move(dmn))));
  }
  TTblData* tbl = nullptr;
  for (int c = 0; c < aColumns; ++c) {
    if (c % kFieldsPerTable == 0) {
      auto t = std::make_unique<TTblData>(&objs);
      t->SetObjName(Name("T", 999999 - c / kFieldsPerTable));
      tbl = static_cast<TTblData*>(objs.AddObj(std::move(t)));
    }
    auto f = std::make_unique<TFldData>(&objs);
    f->SetObjName(Name("COLUMN_", c));
    TFldData* fld = tbl->AddField(std::move(f));
    objs.LinkDepend(fld, domains[static_cast<size_t>(c % aDomains)]);
  }
}

// Frees the tables one by one, first made first: each column's entry is at
// the front of the domain's list when it goes.
void BM_FreeColumnsFirstFirst(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    TObjs objs;
    Build(objs, n);
    state.ResumeTiming();
    while (objs.Tbl.Count() > 0) objs.Tbl.Delete(objs.Tbl.Count() - 1);
    benchmark::DoNotOptimize(objs.Dmn[0]->UseIn().Count());
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FreeColumnsFirstFirst)->DenseRange(5000, 20000, 5000)->Complexity(benchmark::oN);

// The same, last made first.
void BM_FreeColumnsLastFirst(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    TObjs objs;
    Build(objs, n);
    state.ResumeTiming();
    while (objs.Tbl.Count() > 0) objs.Tbl.Delete(0);
    benchmark::DoNotOptimize(objs.Dmn[0]->UseIn().Count());
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FreeColumnsLastFirst)->DenseRange(5000, 20000, 5000)->Complexity(benchmark::oN);

// The whole collection at once.
void BM_ClearCollection(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    TObjs objs;
    Build(objs, n);
    state.ResumeTiming();
    objs.Clear();
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ClearCollection)->DenseRange(5000, 20000, 5000)->Complexity(benchmark::oN);

// Heap taken by two bare structures of 2,000 tables and 46,000 columns, the
// columns spread over 200 domains (names, tables, columns and the two entries
// of each column's link; the kinds' own data comes on top).
void BM_TwoBareStructures(benchmark::State& state) {
  double bytes = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    {
      TObjs master, target;
      Build(master, 46000, 200);
      Build(target, 46000, 200);
      bytes = static_cast<double>(mallinfo2().uordblks - before);
    }
  }
  state.counters["MB"] = bytes / (1024.0 * 1024.0);
  state.counters["TDbObj"] = sizeof(TDbObj);
  state.counters["TDependObj"] = sizeof(TDependObj);
  state.counters["TFldData"] = sizeof(TFldData);
}
BENCHMARK(BM_TwoBareStructures)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
