# The manual: `docs` runs Doxygen over the public header (an undocumented
# export or parameter fails it), `man` builds docs/man/*.scd to roff with
# scdoc and installs the pages; the examples build and run against
# talvex-sim with the tests.

# A target that says which Debian package it needs, and fails.
function(add_target_needing target package)
    add_custom_target(${target}
        COMMAND ${CMAKE_COMMAND} -E echo "${target} needs ${package}: install the Debian package ${package}"
        COMMAND ${CMAKE_COMMAND} -E false
        VERBATIM)
endfunction()

find_program(DOXYGEN_EXECUTABLE doxygen)
if(DOXYGEN_EXECUTABLE)
    configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${CMAKE_CURRENT_BINARY_DIR}/Doxyfile @ONLY)
    add_custom_target(docs
        COMMAND ${DOXYGEN_EXECUTABLE} ${CMAKE_CURRENT_BINARY_DIR}/Doxyfile
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Doxygen: the interface reference in ${CMAKE_CURRENT_BINARY_DIR}/reference"
        VERBATIM)
else()
    add_target_needing(docs doxygen)
endif()

if(TALVEX_BUILD_TOOLS AND NOT WIN32)
    find_program(SCDOC_EXECUTABLE scdoc)
    file(GLOB man_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.scd)
    if(SCDOC_EXECUTABLE)
        set(man_pages)
        foreach(source ${man_sources})
            get_filename_component(page ${source} NAME_WLE)
            set(output ${CMAKE_CURRENT_BINARY_DIR}/man/${page})
            add_custom_command(OUTPUT ${output}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
                COMMAND sh -c "${SCDOC_EXECUTABLE} < \"$1\" > \"$2\"" scdoc ${source} ${output}
                DEPENDS ${source}
                COMMENT "scdoc ${page}"
                VERBATIM)
            list(APPEND man_pages ${output})
            # Section 8 is the service's, in its own package.
            if(page MATCHES "\\.8$")
                install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT talvexd)
            else()
                install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
            endif()
        endforeach()
        add_custom_target(man ALL DEPENDS ${man_pages})
    else()
        add_target_needing(man scdoc)
    endif()
endif()

# On Windows the examples run against the build machine's simulator, which
# the Wine suite asks for whenever the tools are built.
if(TALVEX_BUILD_TESTS AND TALVEX_BUILD_TOOLS)
    add_subdirectory(examples)
endif()
