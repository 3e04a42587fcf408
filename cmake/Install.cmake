# Installs the header, the library with its SONAME, a CMake package
# (find_package(Talvex) gives Talvex::Talvex) and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS Talvex EXPORT TalvexTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT TalvexTargets
    NAMESPACE Talvex::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Talvex)

configure_package_config_file(cmake/TalvexConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/TalvexConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Talvex)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TalvexConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/TalvexConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/TalvexConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Talvex)

configure_file(cmake/talvex.pc.in ${CMAKE_CURRENT_BINARY_DIR}/talvex.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/talvex.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
