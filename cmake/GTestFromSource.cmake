# GoogleTest for the Windows build, compiled from the sources that Debian's
# googletest package installs: no Windows build of it is packaged. Its own
# CMake files define the GTest:: targets that find_package(GTest) would.
set(TALVEX_GTEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest sources to build for the target")
if(NOT EXISTS ${TALVEX_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${TALVEX_GTEST_SOURCE_DIR}: "
        "install the Debian package googletest or set TALVEX_GTEST_SOURCE_DIR")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "Install GoogleTest with the library" FORCE)
add_subdirectory(${TALVEX_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
