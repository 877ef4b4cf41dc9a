# Cross-compiling for 32-bit Windows with Debian's mingw-w64: the program
# for nodes whose client libraries are 32-bit DLLs. This machine cannot run
# 32-bit code, so the tree is checked by building it and reading its files.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUORVEL_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
