# Cross-compiling for 64-bit Windows with Debian's mingw-w64. Tests run
# through Wine (tools/wine-run.sh).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUORVEL_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
