# Shared helpers for the folders' CMakeLists.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)
include(VelmoGstPlugins)

# velmo_add_test(NAME SOURCES src... [LIBS lib...] [ENV VAR=VALUE...]
#                [TIMEOUT s] [PROCESSORS n])
# One GoogleTest executable; every test case becomes a CTest test. PROCESSORS
# tells CTest how many cores each case keeps busy (programs that encode
# video), so that a parallel run does not starve the real-time ones.
function(velmo_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;PROCESSORS" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # The environment goes through env(1) as the test's launcher: a list given to
  # the discovered tests' ENVIRONMENT property would be split at its semicolons,
  # and discovery itself needs the same environment. A test's own variables
  # come after the suite's, so they win.
  set(launcher /usr/bin/env ${VELMO_SUITE_GST_ENV} ${T_ENV} VELMO_SOURCE_DIR=${CMAKE_SOURCE_DIR} VELMO_BUILD_DIR=${CMAKE_BINARY_DIR})
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  if(NOT T_PROCESSORS)
    set(T_PROCESSORS 1)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${T_TIMEOUT} PROCESSORS ${T_PROCESSORS})
endfunction()
