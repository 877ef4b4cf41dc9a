# Tests of the Windows build: GoogleTest compiled from Debian's sources with
# the cross compiler, and every test program run through Wine in a private
# prefix inside the build tree (tools/wine-run.sh).
set(QUORVEL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
if(NOT EXISTS ${QUORVEL_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${QUORVEL_GOOGLETEST_SOURCE} (Debian package googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${QUORVEL_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main gmock gmock_main)
  # Their own code, not held to our warning flags.
  target_compile_options(${lib} PRIVATE -w -Wno-error)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()

find_program(QUORVEL_WINE wine REQUIRED)
set(QUORVEL_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
# Every test command that names a target of ours runs through this.
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${PROJECT_SOURCE_DIR}/tools/wine-run.sh ${QUORVEL_WINE_PREFIX})

# Test sources that fork processes, switch users, speak to a Unix socket or
# read ELF files:
# a regular expression on the file names, left out of the Windows test
# programs (quorvel_test). Their cases keep running in the Linux lanes.
set(QUORVEL_LINUX_ONLY_TEST_SOURCES
  "(^|/)(PrivateProfileTest|ProfileSharingTest|ProfileFullDiskTest|ProfileLockRightsTest|ProfileCrashTest|PipeTransportTest|TestTraceServer|TraceChannelTest|TraceGlobalTest|FixDllVersionsTest|SystemLogTest)\\.cpp$")
