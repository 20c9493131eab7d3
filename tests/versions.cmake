# fbsync on Firebird 4.0/5.0 catalogues and across versions runs on the
# private 4.0 and 5.0 servers (tests/fbversions.cmake).
list(APPEND UPZ_TEST_PROPERTIES_test_cli_versions FIXTURES_REQUIRED fb4server)
list(APPEND UPZ_TEST_PROPERTIES_test_cli_versions FIXTURES_REQUIRED fb5server)
