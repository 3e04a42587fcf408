# Release packages through CPack: on Linux Debian packages split as Debian
# splits a library (libtalvex1, libtalvex-dev, talvex-tools) and the gateway
# (talvexd), for Windows one
# zip (Talvex-<version>-win64.zip). The install rules put every file into one
# component per package. scripts/package-debian.sh and
# scripts/package-windows.sh build them from Release trees of their own;
# docs/packages.md tells users how to install them.
#
# A new package is one component: its install rules, one
# talvex_debian_package() line and one cpack_add_component() below, and its
# files in tests/package/debian_files.txt.
set(CPACK_PACKAGE_NAME Talvex)
set(CPACK_PACKAGE_VENDOR "The Talvex authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL runtime development)
if(TALVEX_BUILD_TOOLS)
    list(APPEND CPACK_COMPONENTS_ALL tools)
    if(NOT WIN32)
        list(APPEND CPACK_COMPONENTS_ALL talvexd)
    endif()
endif()

if(WIN32)
    include(${PROJECT_SOURCE_DIR}/cmake/WindowsZip.cmake)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(TALVEX_DEBIAN_MAINTAINER "The Talvex authors <talvex@example.org>"
        CACHE STRING "The Maintainer field of the Debian packages and their changelog")
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TALVEX_DEBIAN_MAINTAINER})
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # dpkg-shlibdeps finds the system libraries each package needs; the
    # packages' need of one another comes from the component dependencies.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
    set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
    # libtalvex1 tells other packages built against it what to depend on, and
    # has dpkg run ldconfig when it comes and goes.
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)

    # Each package's copyright and changelog in its own folder under
    # /usr/share/doc. The packages are native (no Debian revision), so the
    # changelog is CHANGELOG.md in Debian's format, compressed as policy asks.
    option(TALVEX_DEBIAN_DOCS "Install each Debian package's copyright file and changelog" OFF)
    if(TALVEX_DEBIAN_DOCS)
        find_program(GZIP_EXECUTABLE gzip REQUIRED)
        set(plain ${PROJECT_BINARY_DIR}/debian/changelog)
        set(changelog ${plain}.gz)
        add_custom_command(OUTPUT ${changelog}
            COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DPACKAGE=talvex
                -DMAINTAINER=${TALVEX_DEBIAN_MAINTAINER} -DOUTPUT=${plain}
                -P ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
            COMMAND ${GZIP_EXECUTABLE} -9nf ${plain}
            DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
            VERBATIM)
        add_custom_target(talvex_debian_changelog ALL DEPENDS ${changelog})
    endif()
    function(talvex_debian_package component package section description)
        string(TOUPPER ${component} upper)
        set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package} PARENT_SCOPE)
        set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section} PARENT_SCOPE)
        set(CPACK_DEBIAN_${upper}_DESCRIPTION "${description}" PARENT_SCOPE)
        if(TALVEX_DEBIAN_DOCS)
            install(FILES ${PROJECT_SOURCE_DIR}/LICENSE RENAME copyright
                DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
            install(FILES ${changelog}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
        endif()
    endfunction()
    # The first line of each description is the package's synopsis: CPack
    # puts a project-wide CPACK_PACKAGE_DESCRIPTION_SUMMARY before it, so
    # none is set.
    talvex_debian_package(runtime libtalvex1 libs
        "shared library for RFID security portal controllers
Talvex is the host-side driver library for the controllers of UHF RFID
security portals: tag reading, infrared direction sensing, EAS alarm, relay,
buzzer, LEDs and voice prompts, over RS-232 or TCP.
.
This package holds libTalvex.so.1, which host programs load.")
    talvex_debian_package(development libtalvex-dev libdevel
        "development files for the Talvex portal controller library
Talvex is the host-side driver library for the controllers of UHF RFID
security portals.
.
This package holds what a host program is built with: the header Talvex.h,
the libTalvex.so link, a pkg-config file (talvex) and a CMake package
(find_package(Talvex), target Talvex::Talvex).")
    talvex_debian_package(tools talvex-tools utils
        "tools for RFID security portal controllers
Three programs for the controllers that the Talvex library drives:
talvexctl drives a controller from the command line, talvex-sim plays
controllers over TCP and ptys so that hosts can be tested without a portal,
and talvex-spy sits between a host and a controller and shows their traffic.")
    talvex_debian_package(talvexd talvexd net
        "gateway for many RFID security portals
talvexd keeps links to the controllers of many RFID security portals, stores
each tag, channel and EAS message durably before it acknowledges it, and
forwards the events to a JSON Lines file, webhooks and MQTT, with an HTTP API,
metrics and a web console. It runs as a hardened systemd service.")
    # The configuration is the administrator's: an upgrade keeps their edits.
    set(CPACK_DEBIAN_TALVEXD_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/gateway/debian/conffiles)
    # The web console's counts chart draws with Debian's charting library.
    set(CPACK_DEBIAN_TALVEXD_PACKAGE_RECOMMENDS "libjs-chart.js")
endif()

include(CPack)
cpack_add_component(runtime DISPLAY_NAME "Shared library"
    DESCRIPTION "The Talvex shared library, which host programs load")
cpack_add_component(development DISPLAY_NAME "Development files" DEPENDS runtime
    DESCRIPTION "Header, pkg-config file and CMake package for building hosts")
# Manual pages belong in the tools component, installed under
# ${CMAKE_INSTALL_MANDIR}, and in tests/package/debian_files.txt beside the tools.
cpack_add_component(tools DISPLAY_NAME "Command-line tools" DEPENDS runtime
    DESCRIPTION "talvexctl, which drives controllers; talvex-sim, which plays them; talvex-spy, which shows their traffic")
cpack_add_component(talvexd DISPLAY_NAME "Portal gateway" DEPENDS runtime
    DESCRIPTION "talvexd, which polls many portals, stores every event before acknowledging it and forwards them")
