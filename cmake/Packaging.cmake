# Release packages through CPack: on Linux three Debian packages split as
# Debian splits a library (libtalvex1, libtalvex-dev, talvex-tools), for
# Windows one zip (Talvex-<version>-win64.zip). The install rules put every
# file into one of three components: runtime, development and tools.
# scripts/package.sh builds them from Release trees of its own.
set(CPACK_PACKAGE_NAME Talvex)
set(CPACK_PACKAGE_VENDOR "The Talvex authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Host-side driver for RFID security portal controllers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

if(WIN32)
    install(FILES LICENSE README.md CHANGELOG.md DESTINATION . COMPONENT runtime)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME Talvex-${PROJECT_VERSION}-win64)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Talvex authors")
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # dpkg-shlibdeps finds the system libraries each package needs; the
    # packages' need of one another comes from the component dependencies.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
    set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
    # libtalvex1 tells other packages built against it what to depend on.
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

    option(TALVEX_DEBIAN_DOCS "Install each Debian package's copyright file" OFF)
    function(talvex_debian_package component package section)
        string(TOUPPER ${component} upper)
        set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package} PARENT_SCOPE)
        set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section} PARENT_SCOPE)
        if(TALVEX_DEBIAN_DOCS)
            install(FILES LICENSE RENAME copyright
                DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
        endif()
    endfunction()
    talvex_debian_package(runtime libtalvex1 libs)
    talvex_debian_package(development libtalvex-dev libdevel)
    talvex_debian_package(tools talvex-tools utils)
    talvex_debian_package(talvexd talvexd net)
    # The configuration is the administrator's: an upgrade keeps their edits.
    set(CPACK_DEBIAN_TALVEXD_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/gateway/debian/conffiles)
    # The web console's counts chart draws with Debian's charting library.
    set(CPACK_DEBIAN_TALVEXD_PACKAGE_RECOMMENDS "libjs-chart.js")
    if(TALVEX_DEBIAN_DOCS)
        install(FILES CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libtalvex1
            COMPONENT runtime)
    endif()
endif()

set(CPACK_COMPONENTS_ALL runtime development)
if(TALVEX_BUILD_TOOLS)
    list(APPEND CPACK_COMPONENTS_ALL tools)
    if(NOT WIN32)
        list(APPEND CPACK_COMPONENTS_ALL talvexd)
    endif()
endif()
include(CPack)
cpack_add_component(runtime DISPLAY_NAME "Shared library"
    DESCRIPTION "The Talvex shared library, which host programs load")
cpack_add_component(development DISPLAY_NAME "Development files" DEPENDS runtime
    DESCRIPTION "Header, import library, pkg-config file and CMake package for building hosts")
# Manual pages belong in the tools component, installed under
# ${CMAKE_INSTALL_MANDIR}, and in tests/package/debian_files.txt beside the tools.
cpack_add_component(tools DISPLAY_NAME "Command-line tools" DEPENDS runtime
    DESCRIPTION "talvexctl, which drives controllers, and talvex-sim, which plays them")
cpack_add_component(talvexd DISPLAY_NAME "Portal gateway" DEPENDS runtime
    DESCRIPTION "talvexd, which polls many portals, stores every event before acknowledging it and forwards them")
