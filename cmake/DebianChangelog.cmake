# Run as a script: cmake -DINPUT=CHANGELOG.md -DPACKAGE=name -DMAINTAINER=text -DOUTPUT=file -P DebianChangelog.cmake
# Writes CHANGELOG.md in the format of a Debian changelog, which a native
# package's /usr/share/doc/PACKAGE/changelog.gz must have: one entry per
# released version ("## [X.Y.Z] - YYYY-MM-DD"), each bullet of it one item,
# prefixed by its kind (Added, Changed, ...), wrapped at 78 columns.
# Unreleased changes have no version to go under and are left out.
file(STRINGS ${INPUT} lines)
set(text "")
set(entry "")
set(version "")
set(kind "")
set(item "")

# Appends the item gathered so far to the entry, wrapped.
macro(flush_item)
    if(NOT item STREQUAL "" AND NOT version STREQUAL "")
        string(REGEX REPLACE "[`*]" "" item "${item}")
        string(REPLACE " " ";" words "${kind}: ${item}")
        set(line "  *")
        foreach(word IN LISTS words)
            string(LENGTH "${line} ${word}" length)
            if(length GREATER 78)
                string(APPEND entry "${line}\n")
                set(line "   ")
            endif()
            string(APPEND line " ${word}")
        endforeach()
        string(APPEND entry "${line}\n")
    endif()
    set(item "")
endmacro()

# Closes the entry of the version being read.
macro(flush_entry)
    flush_item()
    if(NOT version STREQUAL "")
        execute_process(COMMAND date -u -R -d "${date} 00:00:00"
            OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        string(APPEND text "${PACKAGE} (${version}) unstable; urgency=medium\n\n${entry}\n"
            " -- ${MAINTAINER}  ${stamp}\n\n")
    endif()
    set(entry "")
    set(version "")
endmacro()

foreach(line IN LISTS lines)
    if(line MATCHES "^## \\[([0-9][^]]*)\\] - ([0-9-]+)")
        flush_entry()
        set(version ${CMAKE_MATCH_1})
        set(date ${CMAKE_MATCH_2})
    elseif(line MATCHES "^## ")
        flush_entry()
    elseif(line MATCHES "^### (.*)")
        flush_item()
        set(kind ${CMAKE_MATCH_1})
    elseif(line MATCHES "^- (.*)")
        flush_item()
        set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  +(.*)" AND NOT item STREQUAL "")
        string(APPEND item " ${CMAKE_MATCH_1}")
    endif()
endforeach()
flush_entry()
string(REGEX REPLACE "\n\n$" "\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
