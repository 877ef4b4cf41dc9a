# quorvel_layer_include(<target> <PUBLIC|INTERFACE>)
# Gives the target an include directory of its own that holds only the headers
# of the calling directory, as "layer/File.h" (symbolic links, made afresh at
# every configure). The layers a target links hand on theirs, so a source sees
# its own layer and the layers its DEPS declare, directly or through another
# layer, and nothing else: including any other layer's header does not
# compile.
function(quorvel_layer_include target scope)
  file(RELATIVE_PATH layer ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${layer})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${layer}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# quorvel_layer(<name> [DEPS <targets>...])
# One static library per layer, built from every .cpp of the calling directory
# (not its subdirectories). Headers are included as "layer/File.h", from the
# layer itself and the layers of its DEPS only (see quorvel_layer_include).
function(quorvel_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    # Headers only, so far.
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  quorvel_layer_include(${name} ${scope})
  if(ARG_DEPS)
    target_link_libraries(${name} ${scope} ${ARG_DEPS})
  endif()
endfunction()

# quorvel_test(<name> SOURCES <files>... [DEPS <targets>...] [QT] [ENV <k=v>...] [LOCK <resource>])
# A GoogleTest program; every case becomes its own CTest entry. QT tests get a
# main() of their own (tests/support/QtTestMain.cpp) that sets up a
# QApplication on the offscreen platform.
function(quorvel_test name)
  if(NOT QUORVEL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT;NO_MAIN" "LOCK" "SOURCES;DEPS;ENV" ${ARGN})
  if(QUORVEL_CORE_ONLY)
    # Tests of Qt code or on the simulators are not part of a core build.
    if(ARG_QT)
      return()
    endif()
    foreach(dep ${ARG_DEPS})
      if(NOT TARGET ${dep})
        return()
      endif()
    endforeach()
  endif()
  if(WIN32)
    # Test sources that drive Linux itself (processes, sockets, users) stay
    # in the Linux lanes; the Windows lane has its own for those services.
    list(FILTER ARG_SOURCES EXCLUDE REGEX "${QUORVEL_LINUX_ONLY_TEST_SOURCES}")
    if(NOT ARG_SOURCES)
      return()
    endif()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(WIN32)
    target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/windows/PosixForTests.h)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock)
  if(ARG_QT)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/QtTestMain.cpp)
    target_link_libraries(${name} PRIVATE Qt6::Widgets Qt6::Test)
  elseif(NOT ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  # The environment is one list-valued property: its separators must survive
  # being passed on as a single argument.
  set(environment QT_QPA_PLATFORM=offscreen QUORVEL_BUILD_DIR=${PROJECT_BINARY_DIR} ${ARG_ENV})
  string(REPLACE ";" "\\;" environment "${environment}")
  # A cross build lists the cases when ctest runs (through Wine), not while
  # it builds, so building needs no Wine.
  # There the properties are written out per value, so a list-valued one
  # (the environment) would pair the properties after it wrongly: the
  # Windows tests read no environment of ours and get none.
  if(CMAKE_CROSSCOMPILING)
    set(discovery DISCOVERY_MODE PRE_TEST)
    if(ARG_ENV)
      message(FATAL_ERROR "${name}: ENV is not passed to the tests of a cross build")
    endif()
    set(environment)
  else()
    set(discovery)
    set(environment ENVIRONMENT "${environment}")
  endif()
  # LOCK names a resource the cases share with other tests (a registered
  # simulator): they never run at the same time as those.
  set(lock)
  if(ARG_LOCK)
    set(lock RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60 ${discovery}
    PROPERTIES TIMEOUT 120 ${lock} ${environment})
endfunction()

# quorvel_whole_program_ready(<out>): whether the program and every simulator
# are part of this build.
function(quorvel_whole_program_ready out)
  set(ready TRUE)
  foreach(needed quorvel norvicaster-sim quorvel-trace fixsim)
    if(NOT TARGET ${needed})
      set(ready FALSE)
    endif()
  endforeach()
  set(${out} ${ready} PARENT_SCOPE)
endfunction()

# quorvel_whole_program(<target>)
# Gives a test or benchmark of the whole program the harness of tests/e2e, the
# paths of the real program, the simulators and the simulated node's libraries
# (both flavours), and makes it depend on them.
function(quorvel_whole_program target)
  find_program(DBUS_DAEMON dbus-daemon REQUIRED)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/e2e/ChildProcess.cpp
                                   ${PROJECT_SOURCE_DIR}/tests/e2e/QuorvelWorld.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE Threads::Threads)
  target_compile_definitions(${target} PRIVATE
    QUORVEL_BIN="$<TARGET_FILE:quorvel>"
    NORVICASTER_SIM_BIN="$<TARGET_FILE:norvicaster-sim>"
    QUORVEL_TRACE_BIN="$<TARGET_FILE:quorvel-trace>"
    FIXSIM_BIN="$<TARGET_FILE:fixsim>"
    DBUS_DAEMON_BIN="${DBUS_DAEMON}"
    SIM_IFIX_DIR="${PROJECT_BINARY_DIR}/sim/ifix/ifix-node"
    SIM_FIX32_DIR="${PROJECT_BINARY_DIR}/sim/ifix/fix32-node")
  add_dependencies(${target} quorvel norvicaster-sim quorvel-trace fixsim_nodes)
endfunction()

# quorvel_split_debug_info(<target>)
# In an optimised build, the program as shipped: after the link its debug
# information is moved into <file>.debug beside it, the program stripped and
# given a link to that file (its name and checksum), where a debugger looks.
function(quorvel_split_debug_info target)
  if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
    return()
  endif()
  set(file $<TARGET_FILE_NAME:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all ${file}
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Debug information of ${target} into a file of its own"
    VERBATIM)
endfunction()

# quorvel_fuzz_target(<name> SOURCE <file> [INSTRUMENT <files>...] [LIBS <targets>...] [REPLAY_LIBS <targets>...])
# A libFuzzer target in a fuzzing build (make fuzz): SOURCE with the code it
# reads compiled in (INSTRUMENT), so that this code carries the coverage
# instrumentation, linked to LIBS. In a Linux build with tests it is instead
# replay_<name>, SOURCE with fuzz/ReplayMain.cpp linked to LIBS and
# REPLAY_LIBS (which hold the INSTRUMENT code), and the test
# FuzzCorpus.<name> runs it over the corpus kept in the repository
# (fuzz/<dir>/corpus/<name>).
function(quorvel_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE" "INSTRUMENT;LIBS;REPLAY_LIBS" ${ARGN})
  if(QUORVEL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      message(STATUS "${name} needs clang for libFuzzer; not built")
      return()
    endif()
    add_executable(${name} ${ARG_SOURCE} ${ARG_INSTRUMENT})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined
                           -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    return()
  endif()
  if(NOT QUORVEL_TESTS OR WIN32)
    return()
  endif()
  foreach(lib ${ARG_LIBS} ${ARG_REPLAY_LIBS})
    if(NOT TARGET ${lib})
      return()
    endif()
  endforeach()
  add_executable(replay_${name} ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
  target_include_directories(replay_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(replay_${name} PRIVATE ${ARG_LIBS} ${ARG_REPLAY_LIBS})
  add_test(NAME FuzzCorpus.${name} COMMAND replay_${name} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set_tests_properties(FuzzCorpus.${name} PROPERTIES TIMEOUT 300)
endfunction()
