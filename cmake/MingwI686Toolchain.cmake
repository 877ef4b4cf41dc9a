# Cross-compiling for 32-bit Windows with Debian's mingw-w64: the program
# for nodes whose client libraries are 32-bit DLLs. Its tests run under
# 32-bit Wine in a root file system of their own (tools/run-windows32-lane.sh):
# the host's Wine is 64-bit only.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUORVEL_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
