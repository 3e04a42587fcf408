# The manual: `docs` runs Doxygen over the public header (an undocumented
# export or parameter fails it), `man` builds docs/man/*.scd to roff with
# scdoc and installs the pages.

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

# The man pages go with the tools, compressed as Debian policy asks. With
# TALVEX_BUILD_MAN at AUTO and no scdoc, the configure and the install both
# say that the tools go without their pages.
if(TALVEX_BUILD_TOOLS AND NOT WIN32)
    talvex_part(TALVEX_BUILD_MAN "Build and install the man pages of the tools")
    find_program(SCDOC_EXECUTABLE scdoc)
    find_program(GZIP_EXECUTABLE gzip)
    set(man_found FALSE)
    if(SCDOC_EXECUTABLE AND GZIP_EXECUTABLE)
        set(man_found TRUE)
    endif()
    talvex_settle_part(TALVEX_BUILD_MAN man_found scdoc)
    if(TALVEX_BUILD_MAN)
        file(GLOB man_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.scd)
        set(man_pages)
        foreach(source ${man_sources})
            get_filename_component(page ${source} NAME_WLE)
            set(output ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
            add_custom_command(OUTPUT ${output}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
                COMMAND sh -c "\"$1\" < \"$2\" | \"$3\" -9n > \"$4\""
                    man ${SCDOC_EXECUTABLE} ${source} ${GZIP_EXECUTABLE} ${output}
                DEPENDS ${source}
                COMMENT "scdoc ${page}"
                VERBATIM)
            list(APPEND man_pages ${output})
        endforeach()
        add_custom_target(man ALL DEPENDS ${man_pages})
        install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
    else()
        add_target_needing(man scdoc)
        install(CODE "message(WARNING \"The tools are installed without their man pages: \"
            \"they are built with scdoc (Debian package scdoc) and TALVEX_BUILD_MAN\")"
            COMPONENT tools)
    endif()
endif()
