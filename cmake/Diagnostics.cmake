# The extension exports (version, error detail, result texts, tracing) in the
# core, and the DLL's version resource. Every number comes from VERSION
# through PROJECT_VERSION; the header's macros are checked against it by the
# tests.
target_sources(talvex_core PRIVATE
    src/diagnostics/call_start.cpp
    src/diagnostics/error_detail.cpp
    src/diagnostics/failure_sentences.cpp
    src/diagnostics/result_text.cpp
    src/diagnostics/trace.cpp
    src/diagnostics/version.cpp)
if(WIN32)
    target_sources(talvex_core PRIVATE src/diagnostics/os_error_text_win32.cpp)
    enable_language(RC)
    configure_file(cmake/Talvex.rc.in ${PROJECT_BINARY_DIR}/Talvex.rc @ONLY)
    target_sources(Talvex PRIVATE ${PROJECT_BINARY_DIR}/Talvex.rc)
else()
    target_sources(talvex_core PRIVATE src/diagnostics/os_error_text_posix.cpp)
endif()
