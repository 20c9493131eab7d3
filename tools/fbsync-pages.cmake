# fbsync's manual page and bash completion, made from its table of options
# (cli/FbSyncOptions.cpp) into the build folder, which installs them. The
# copies in the source tree (doc/fbsync.1, cli/fbsync.bash-completion) are
# compared with these by test_cli; `make pages` brings them up to date.
add_executable(fbsync-pages ${CMAKE_CURRENT_LIST_DIR}/fbsync-pages.cpp)
target_link_libraries(fbsync-pages PRIVATE upz_cli)
set(UPZ_FBSYNC_PAGES ${CMAKE_BINARY_DIR}/fbsync.1 ${CMAKE_BINARY_DIR}/fbsync.bash-completion)
add_custom_command(OUTPUT ${UPZ_FBSYNC_PAGES}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:fbsync-pages>
    ${CMAKE_SOURCE_DIR}/doc/fbsync.1 ${UPZ_FBSYNC_PAGES}
  DEPENDS fbsync-pages ${CMAKE_SOURCE_DIR}/doc/fbsync.1
  COMMENT "Making fbsync's manual page and bash completion")
add_custom_target(pages ALL DEPENDS ${UPZ_FBSYNC_PAGES})
