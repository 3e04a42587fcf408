# What every Windows program of the tree shares. libgcc, libstdc++ and
# winpthread are linked in, into the DLL and every test program alike, so
# nothing needs more than the system's own DLLs; and all programs land in
# one folder beside Talvex.dll, where Wine finds a program's DLLs.
add_link_options(-static)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
