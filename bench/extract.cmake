# Extraction of a generated 2,000-table database beside isql-fb -x (bench/run.sh).
add_executable(extract_bench ${CMAKE_CURRENT_LIST_DIR}/extract_bench.cpp)
target_link_libraries(extract_bench PRIVATE upz_engine)
