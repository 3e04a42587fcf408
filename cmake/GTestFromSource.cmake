# GoogleTest for the Windows build, compiled from the sources that Debian's
# googletest package installs (cmake/OptionalParts.cmake found them). Its
# own CMake files define the GTest:: targets that find_package(GTest) would.
set(INSTALL_GTEST OFF CACHE BOOL "Install GoogleTest with the library" FORCE)
add_subdirectory(${TALVEX_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Test programs list their tests under Wine when ctest starts, so in the
# prefix that the run prepared, not at build time in the user's own.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
