# The optional parts of the tree. Each TALVEX_BUILD_<PART> is ON, OFF or AUTO:
# AUTO builds the part when what it needs is found and otherwise turns it off
# with one line naming the option and the Debian packages; ON asks for it, so
# that a missing dependency stops the configure instead.

# Declares the part's cache entry, AUTO by default in a tree of its own and
# OFF when the project is taken in with add_subdirectory.
function(talvex_part option description)
    set(default OFF)
    if(PROJECT_IS_TOP_LEVEL)
        set(default AUTO)
    endif()
    set(${option} ${default} CACHE STRING "${description}: ON, OFF or AUTO")
    set_property(CACHE ${option} PROPERTY STRINGS AUTO ON OFF)
endfunction()

# Settles the part once its dependencies were looked for: `found` says
# whether all were, `packages` is what to install when not. The result is a
# plain ON or OFF in the caller's scope, over the cache entry.
macro(talvex_settle_part option found packages)
    if(${option} STREQUAL "AUTO")
        if(${found})
            set(${option} ON)
        else()
            message(STATUS "${option} is off: install the Debian packages ${packages} to build it")
            set(${option} OFF)
        endif()
    elseif(${option})
        if(NOT ${found})
            message(FATAL_ERROR "${option} is ON, but what it needs is missing: "
                "install the Debian packages ${packages}, or configure with -D${option}=OFF")
        endif()
        set(${option} ON)
    else()
        set(${option} OFF)
    endif()
endmacro()

talvex_part(TALVEX_BUILD_TESTS "Build the test suites")
talvex_part(TALVEX_BUILD_TOOLS "Build talvex-sim, talvexctl and talvex-spy")
talvex_part(TALVEX_BUILD_BENCHMARKS "Build the benchmarks")
# BUILD_TESTING off turns the tests off too, as in other CMake projects.
if(DEFINED BUILD_TESTING AND NOT BUILD_TESTING)
    set(TALVEX_BUILD_TESTS OFF)
endif()

if(NOT TALVEX_BUILD_TOOLS STREQUAL "OFF")
    if(CMAKE_CROSSCOMPILING)
        # A cross build takes the header-only CLI11 and nlohmann/json from the
        # build machine (cmake/BuildMachineHeaders.cmake).
        set(TALVEX_BUILD_MACHINE_INCLUDEDIR /usr/include
            CACHE PATH "Include folder with the build machine's CLI and nlohmann headers")
        set(tools_found TRUE)
        if(NOT EXISTS ${TALVEX_BUILD_MACHINE_INCLUDEDIR}/CLI
           OR NOT EXISTS ${TALVEX_BUILD_MACHINE_INCLUDEDIR}/nlohmann)
            set(tools_found FALSE)
        endif()
    else()
        find_package(CLI11 QUIET)
        find_package(nlohmann_json 3 QUIET)
        set(tools_found FALSE)
        if(CLI11_FOUND AND nlohmann_json_FOUND)
            set(tools_found TRUE)
        endif()
    endif()
endif()
talvex_settle_part(TALVEX_BUILD_TOOLS tools_found "libcli11-dev nlohmann-json3-dev")

if(NOT TALVEX_BUILD_TESTS STREQUAL "OFF")
    if(WIN32)
        # The Windows tests run under Wine, with GoogleTest built from the
        # sources Debian ships (no Windows build of it is packaged).
        set(TALVEX_GTEST_SOURCE_DIR /usr/src/googletest
            CACHE PATH "GoogleTest sources to build for the target")
        set(tests_found FALSE)
        if(CMAKE_CROSSCOMPILING_EMULATOR AND EXISTS ${TALVEX_GTEST_SOURCE_DIR}/CMakeLists.txt)
            set(tests_found TRUE)
        endif()
        set(tests_packages "googletest wine64")
    else()
        # The install suite builds hosts with pkg-config and make as well.
        find_package(GTest QUIET)
        find_program(TALVEX_PKG_CONFIG pkg-config)
        find_program(TALVEX_MAKE make)
        set(tests_found FALSE)
        if(GTest_FOUND AND TALVEX_PKG_CONFIG AND TALVEX_MAKE)
            set(tests_found TRUE)
        endif()
        set(tests_packages "libgtest-dev libgmock-dev pkg-config make")
    endif()
endif()
talvex_settle_part(TALVEX_BUILD_TESTS tests_found "${tests_packages}")

if(WIN32)
    # The benchmarks time links on Linux.
    if(TALVEX_BUILD_BENCHMARKS AND NOT TALVEX_BUILD_BENCHMARKS STREQUAL "AUTO")
        message(FATAL_ERROR "The benchmarks run on Linux only: configure with "
            "-DTALVEX_BUILD_BENCHMARKS=OFF")
    endif()
    set(TALVEX_BUILD_BENCHMARKS OFF)
elseif(NOT TALVEX_BUILD_BENCHMARKS STREQUAL "OFF")
    find_package(benchmark QUIET)
    set(benchmarks_found ${benchmark_FOUND})
endif()
talvex_settle_part(TALVEX_BUILD_BENCHMARKS benchmarks_found libbenchmark-dev)

# Under Wine, talvexctl.exe and the examples are tested against talvex-sim
# of a Linux build of this tree (scripts/test-windows.sh gives one); without
# it those tests are left out and the rest is built and tested as ever.
if(WIN32 AND TALVEX_BUILD_TESTS AND TALVEX_BUILD_TOOLS)
    set(TALVEX_BUILD_MACHINE_SIM "" CACHE FILEPATH
        "talvex-sim built for the build machine, for the tests of talvexctl.exe and the examples")
    if(NOT EXISTS "${TALVEX_BUILD_MACHINE_SIM}")
        message(STATUS "The tests of talvexctl.exe and the examples are left out: they need "
            "talvex-sim of a Linux build, given as TALVEX_BUILD_MACHINE_SIM")
        set(TALVEX_BUILD_MACHINE_SIM "")
    endif()
endif()
