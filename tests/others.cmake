# fbsync and the update run with other attachments on the target: the private
# 3.0 server, and the 5.0 server for the soak of the update run.
list(APPEND UPZ_TEST_PROPERTIES_test_cli_others FIXTURES_REQUIRED fbserver)
list(APPEND UPZ_TEST_PROPERTIES_test_app_others FIXTURES_REQUIRED fbserver)
list(APPEND UPZ_TEST_PROPERTIES_test_app_others FIXTURES_REQUIRED fb5server)
