# The command-line tool's tests reach a target on the private server.
list(APPEND UPZ_TEST_PROPERTIES_test_cli FIXTURES_REQUIRED fbserver)
