# refdb_probe: starts like the updater, with the reference database image
# embedded, for the tests of tests/tools.
add_executable(refdb_probe ${CMAKE_CURRENT_LIST_DIR}/support/refdb_probe/refdb_probe.cpp)
target_link_libraries(refdb_probe PRIVATE upz_app upz_test_support)
upz_embed_resources(refdb_probe)
cmake_language(DEFER CALL add_dependencies test_tools refdb_probe refimage)
