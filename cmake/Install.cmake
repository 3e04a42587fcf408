# Installs the header, the library with its SONAME, a CMake package
# (find_package(Talvex) gives Talvex::Talvex) and a pkg-config file: the
# library in the runtime component, the rest in development.
include(CMakePackageConfigHelpers)

install(TARGETS Talvex EXPORT TalvexTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
        NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
if(WIN32)
    install(FILES src/Talvex.def DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()
install(EXPORT TalvexTargets
    NAMESPACE Talvex::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Talvex
    COMPONENT development)

configure_package_config_file(cmake/TalvexConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/TalvexConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Talvex)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TalvexConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/TalvexConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/TalvexConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Talvex
    COMPONENT development)

# The .pc finds the prefix from its own place, so an unpacked or moved tree works.
file(RELATIVE_PATH TALVEX_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TALVEX_PC_TO_PREFIX "${TALVEX_PC_TO_PREFIX}")
configure_file(cmake/talvex.pc.in ${CMAKE_CURRENT_BINARY_DIR}/talvex.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/talvex.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
