# The Windows DLL: the core with the Win32 platform layer. Talvex.def is the
# one list of exports and their ordinals. libgcc, libstdc++ and winpthread are
# linked in, into the DLL and every test program alike, so nothing needs more
# than the system's own DLLs.
add_link_options(-static)

add_library(talvex_platform OBJECT
    src/platform/win32/clock.cpp
    src/platform/win32/serial.cpp
    src/platform/win32/socket.cpp
    src/platform/win32/text.cpp)
target_include_directories(talvex_platform PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_definitions(talvex_platform PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
target_compile_options(talvex_platform PRIVATE ${TALVEX_LIBRARY_OPTIONS})

add_library(Talvex SHARED src/platform/win32/msvc_constructor.cpp src/Talvex.def)
target_link_libraries(Talvex PRIVATE talvex_core talvex_platform talvex_platform_shared ws2_32)
# Talvex.dll with the import library Talvex.lib, which MinGW and MSVC
# linkers both take.
set_target_properties(Talvex PROPERTIES
    PREFIX ""
    IMPORT_PREFIX ""
    IMPORT_SUFFIX ".lib")
install(FILES src/Talvex.def DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Wine finds a program's DLLs in the program's own folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set_target_properties(Talvex PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

if(TALVEX_BUILD_TESTS)
    if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
        message(FATAL_ERROR "The Windows tests run under wine64: install the Debian package "
            "wine64, or configure with -DTALVEX_BUILD_TESTS=OFF")
    endif()
    include(cmake/GTestFromSource.cmake)
    # Test programs list their tests under Wine when ctest starts, so in the
    # prefix that the run prepared, not at build time in the user's own.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
