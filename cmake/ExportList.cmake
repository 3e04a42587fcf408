# Run as a script: cmake -DDEF=Talvex.def -DFORM=dll|elf [-DEXTRA=file] -DOUTPUT=file -P ExportList.cmake
# Writes the exports that Talvex.def lists, as the tests compare them with
# a built library: FORM dll gives "ordinal name" lines as the DLL's export
# table shows them; FORM elf gives the names that the .so exports, which are
# the .def's plain names and, for the class boilerplate that the .def lists
# under MSVC's decorated names, the lines of EXTRA.
file(STRINGS ${DEF} lines REGEX "@[0-9]+")
set(text "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*\"([^\"]+)\"[ \t]*=[ \t]*[A-Za-z0-9_]+[ \t]+@([0-9]+)")
        set(name ${CMAKE_MATCH_1})
        set(decorated TRUE)
    elseif(line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+)")
        set(name ${CMAKE_MATCH_1})
        set(decorated FALSE)
    else()
        message(FATAL_ERROR "${DEF}: cannot read the export line: ${line}")
    endif()
    if(FORM STREQUAL "dll")
        string(APPEND text "${CMAKE_MATCH_2} ${name}\n")
    elseif(NOT decorated)
        string(APPEND text "${name}\n")
    endif()
endforeach()
if(FORM STREQUAL "elf" AND EXTRA)
    file(STRINGS ${EXTRA} extra REGEX "^[^#]")
    foreach(name IN LISTS extra)
        string(APPEND text "${name}\n")
    endforeach()
endif()
file(WRITE ${OUTPUT} "${text}")
