# Building and freeing the object model: dependency links and memory.
if(benchmark_FOUND)
  add_executable(bench_model ${CMAKE_CURRENT_LIST_DIR}/model_bench.cpp)
  target_link_libraries(bench_model PRIVATE upz_engine benchmark::benchmark_main)
endif()
