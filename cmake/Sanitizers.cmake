# TALVEX_SANITIZE: a -fsanitize= list for the whole tree, e.g.
# "address,undefined" or "thread". TALVEX_FUZZ adds libFuzzer's coverage to
# every object, so that one clang tree holds both the sanitized suites and
# the fuzz targets.
set(TALVEX_SANITIZE "" CACHE STRING "Sanitizers for the whole tree (-fsanitize=)")
option(TALVEX_FUZZ "Build the fuzz targets (clang)" OFF)

if(TALVEX_SANITIZE)
    add_compile_options(-fsanitize=${TALVEX_SANITIZE} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${TALVEX_SANITIZE})
    # clang links its runtime into executables only; the library, linked with
    # --no-undefined, needs the shared runtime, and so then does every
    # executable, which finds it where the compiler keeps it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND TALVEX_SANITIZE MATCHES "address")
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                        OUTPUT_VARIABLE runtimeDir OUTPUT_STRIP_TRAILING_WHITESPACE)
        add_compile_options(-shared-libasan)
        add_link_options(-shared-libasan "LINKER:-rpath,${runtimeDir}")
    endif()
endif()
if(TALVEX_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
