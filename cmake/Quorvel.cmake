# quorvel_layer(<name> [DEPS <targets>...])
# One static library per layer, built from every .cpp of the calling directory
# (not its subdirectories). Headers are included as "layer/File.h" from the
# project root.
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
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} ${scope} ${ARG_DEPS})
  endif()
endfunction()

# quorvel_test(<name> SOURCES <files>... [DEPS <targets>...] [QT] [ENV <k=v>...])
# A GoogleTest program; every case becomes its own CTest entry. QT tests get a
# main() of their own (tests/support/QtTestMain.cpp) that sets up a
# QApplication on the offscreen platform.
function(quorvel_test name)
  if(NOT QUORVEL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT;NO_MAIN" "" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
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
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 120)
endfunction()
