# A private Firebird root for the tests' embedded engine (the test programs and
# the isql-fb they start find it through FIREBIRD, set in their environment),
# so that the UDR engine loads the tests' module upz_udr from the build folder
# and nothing is written into the system's Firebird folders.
#
# Everything but plugins.conf is the system's: firebird.conf, databases.conf,
# the plugins and messages are links to it. The character set module must be a
# real file under the root (through a link it loads once and its character sets
# are then "not installed"). The lock folder is not the root's: it stays
# /tmp/firebird (or FIREBIRD_LOCK), shared with every other engine on the
# machine. The private server (tests/fbserver.sh) lays out a root of its own
# and loads the module from the same folder.
set(UPZ_FBROOT ${CMAKE_BINARY_DIR}/fbroot)
set(UPZ_UDR_DIR ${UPZ_FBROOT}/udr)
set(UPZ_FB_LIB /usr/lib/x86_64-linux-gnu/firebird/3.0)

file(MAKE_DIRECTORY ${UPZ_FBROOT}/intl ${UPZ_UDR_DIR})
foreach(item plugins UDF firebird.msg firebird.conf databases.conf fbtrace.conf)
  if(EXISTS ${UPZ_FB_LIB}/${item})
    file(CREATE_LINK ${UPZ_FB_LIB}/${item} ${UPZ_FBROOT}/${item} SYMBOLIC)
  endif()
endforeach()
file(COPY ${UPZ_FB_LIB}/intl/libfbintl.so DESTINATION ${UPZ_FBROOT}/intl)
file(CREATE_LINK ${UPZ_FB_LIB}/intl/fbintl.conf ${UPZ_FBROOT}/intl/fbintl.conf SYMBOLIC)
# The UDR engine gives up at the first of its "path" folders that does not hold
# the module (3.0.11 measured), so the tests' folder is the only one.
file(WRITE ${UPZ_FBROOT}/plugins.conf
  "Plugin = UDR {\n\tModule = $(dir_plugins)/udr_engine\n\tConfig = UDR_config\n}\n\n"
  "Config = UDR_config {\n\tpath = ${UPZ_UDR_DIR}\n}\n")

add_subdirectory(support/udr)
list(APPEND UPZ_TEST_ENV "FIREBIRD=${UPZ_FBROOT}")
