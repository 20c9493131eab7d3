# Cost of running a script statement by statement, each committed (Google Benchmark).
if(benchmark_FOUND)
  add_executable(bench_sqlexec ${CMAKE_CURRENT_LIST_DIR}/sqlexec_bench.cpp)
  target_link_libraries(bench_sqlexec PRIVATE upz_engine benchmark::benchmark_main)
endif()
