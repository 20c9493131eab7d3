# The private Firebird 4.0 and 5.0 servers of the tests (fixtures fb4server and
# fb5server), run from the relocatable builds in UPZ_FIREBIRD_BUILDS (at ctest
# time the environment variable of that name wins over the cache entry). Each
# is unpacked once into the build folder's fb4server/ or fb5server/, started on
# 127.0.0.1 (a free port, a fresh SYSDBA password) before the tests that need it
# and stopped after them, whether they pass or fail. The tests read
# connection.env there (tests/support/fbtest.h: VersionServer). Without a build
# the fixture succeeds and those tests skip, unless CI=true.
# A program opts in with
#   list(APPEND UPZ_TEST_PROPERTIES_<program> FIXTURES_REQUIRED fb5server)
if(DEFINED ENV{UPZ_FIREBIRD_BUILDS})
  set(upz_builds_default "$ENV{UPZ_FIREBIRD_BUILDS}")
else()
  get_filename_component(upz_builds_default "${CMAKE_SOURCE_DIR}/../shared/firebird" ABSOLUTE)
endif()
set(UPZ_FIREBIRD_BUILDS "${upz_builds_default}" CACHE PATH
  "Folder of the relocatable Firebird 4.0/5.0 builds the tests run servers from")

foreach(major 4 5)
  set(root ${CMAKE_BINARY_DIR}/fb${major}server)
  add_test(NAME fb${major}server_start
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fbversion.sh start ${major} ${root}
      ${UPZ_FIREBIRD_BUILDS})
  add_test(NAME fb${major}server_stop
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fbversion.sh stop ${root})
  set_tests_properties(fb${major}server_start PROPERTIES FIXTURES_SETUP fb${major}server
    TIMEOUT 120)
  set_tests_properties(fb${major}server_stop PROPERTIES FIXTURES_CLEANUP fb${major}server
    TIMEOUT 60)
endforeach()

list(APPEND UPZ_TEST_PROPERTIES_test_engine_versions FIXTURES_REQUIRED fb4server)
list(APPEND UPZ_TEST_PROPERTIES_test_engine_versions FIXTURES_REQUIRED fb5server)
list(APPEND UPZ_TEST_PROPERTIES_test_cases FIXTURES_REQUIRED fb4server)
list(APPEND UPZ_TEST_PROPERTIES_test_cases FIXTURES_REQUIRED fb5server)
list(APPEND UPZ_TEST_PROPERTIES_test_cli FIXTURES_REQUIRED fb5server)
list(APPEND UPZ_TEST_PROPERTIES_test_app FIXTURES_REQUIRED fb5server)
