# The Windows zip, Talvex-<version>-win64.zip: the installed tree (DLL,
# import library, .def, header, CMake and pkg-config files, talvexctl.exe)
# with a README written for Windows. With TALVEX_BUILD_WINDOWS_EXTRAS it also
# holds what a Windows developer reaches for beside the C interface: the guide
# (doc/), the HTML reference of the header (doc/reference/), the C# assembly
# (dotnet/) and the Pascal units (pascal/), all from the sources of docs/ and
# bindings/.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME Talvex-${PROJECT_VERSION}-win64)
install(FILES LICENSE CHANGELOG.md DESTINATION . COMPONENT runtime)
install(FILES docs/windows/README.md DESTINATION . COMPONENT runtime)

talvex_part(TALVEX_BUILD_WINDOWS_EXTRAS
    "Install the guide, the HTML reference, the C# assembly and the Pascal units")
find_program(MCS_EXECUTABLE mcs)
set(extras_found FALSE)
if(DOXYGEN_EXECUTABLE AND MCS_EXECUTABLE)
    set(extras_found TRUE)
endif()
talvex_settle_part(TALVEX_BUILD_WINDOWS_EXTRAS extras_found "doxygen mono-mcs")
if(NOT TALVEX_BUILD_WINDOWS_EXTRAS)
    return()
endif()

file(GLOB guide CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${guide} DESTINATION doc COMPONENT development)

add_custom_target(talvex_windows_reference ALL)
add_dependencies(talvex_windows_reference docs)
install(DIRECTORY ${PROJECT_BINARY_DIR}/reference/html/ DESTINATION doc/reference
    COMPONENT development)

# The assembly is plain managed code: the same file serves .NET Framework,
# .NET and Mono on Windows, where it finds Talvex.dll by the usual search.
file(GLOB assembly_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bindings/dotnet/src/*.cs)
set(assembly ${PROJECT_BINARY_DIR}/dotnet/Talvex.Net.dll)
add_custom_command(OUTPUT ${assembly}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/dotnet
    COMMAND ${MCS_EXECUTABLE} -nologo -target:library -warnaserror+ -warn:4 -out:${assembly}
        ${assembly_sources}
    DEPENDS ${assembly_sources}
    COMMENT "mcs Talvex.Net.dll"
    VERBATIM)
add_custom_target(talvex_windows_assembly ALL DEPENDS ${assembly})
install(FILES ${assembly} DESTINATION dotnet COMPONENT development)

# Free Pascal and Delphi compile units for their own version, so the units
# go as sources.
file(GLOB units CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bindings/pascal/*.pas)
install(FILES ${units} DESTINATION pascal COMPONENT development)
