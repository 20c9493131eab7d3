# The end-to-end tests of the database work also run the program against the
# private Firebird server (remote customer database, bad password, wrong path).
list(APPEND UPZ_TEST_PROPERTIES_test_app FIXTURES_REQUIRED fbserver)
