# Speed of the body parser and dependency search (bench/run.sh).
add_executable(parser_bench ${CMAKE_CURRENT_LIST_DIR}/parser_bench.cpp)
target_link_libraries(parser_bench PRIVATE upz_engine)
