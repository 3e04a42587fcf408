# CLI11 and nlohmann/json are header-only, so the build machine's copies serve
# any target. A cross build cannot put the machine's whole include folder on
# its path (its C library headers would shadow the target's), so it sees the
# two libraries through a folder that links to them alone. The folder was
# checked by cmake/OptionalParts.cmake.
set(shim ${PROJECT_BINARY_DIR}/build-machine-headers)
file(MAKE_DIRECTORY ${shim})
foreach(library CLI nlohmann)
    file(CREATE_LINK ${TALVEX_BUILD_MACHINE_INCLUDEDIR}/${library} ${shim}/${library} SYMBOLIC)
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${shim})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${shim})
