# Decoding speed of the reference database image (Google Benchmark).
if(benchmark_FOUND)
  add_executable(bench_refimage ${CMAKE_CURRENT_LIST_DIR}/refimage_bench.cpp)
  target_link_libraries(bench_refimage PRIVATE upz_app benchmark::benchmark_main)
  add_dependencies(bench_refimage refimage_image)
endif()
