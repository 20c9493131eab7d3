# The private Firebird server of the tests: started on 127.0.0.1 (a free port,
# a fresh SYSDBA password) before the tests that need it and stopped after them,
# whether they pass or fail. Its root is the build folder's fbserver/; the tests
# read connection.env there (tests/support/fbtest.h: PrivateServer). Its UDR
# engine loads the tests' module from the folder tests/fbroot.cmake builds it in.
set(UPZ_FBSERVER_ROOT ${CMAKE_BINARY_DIR}/fbserver)
add_test(NAME fbserver_start
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fbserver.sh start ${UPZ_FBSERVER_ROOT}
    ${CMAKE_BINARY_DIR}/fbroot/udr)
add_test(NAME fbserver_stop
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fbserver.sh stop ${UPZ_FBSERVER_ROOT})
set_tests_properties(fbserver_start PROPERTIES FIXTURES_SETUP fbserver TIMEOUT 60)
set_tests_properties(fbserver_stop PROPERTIES FIXTURES_CLEANUP fbserver TIMEOUT 60)

list(APPEND UPZ_TEST_PROPERTIES_test_platform_firebird FIXTURES_REQUIRED fbserver)
list(APPEND UPZ_TEST_PROPERTIES_test_engine_access FIXTURES_REQUIRED fbserver)
list(APPEND UPZ_TEST_PROPERTIES_test_engine_script FIXTURES_REQUIRED fbserver)
list(APPEND UPZ_TEST_PROPERTIES_test_engine_extract FIXTURES_REQUIRED fbserver)
# The case folders marked on-fb3-server (tests/cases/CaseRunner_test.cpp).
list(APPEND UPZ_TEST_PROPERTIES_test_cases FIXTURES_REQUIRED fbserver)
