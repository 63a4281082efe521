# cv_add_tests(<target> LABELS <label>... SOURCES <file>... LIBS <lib>... [TIMEOUT <seconds>])
# One test executable per test folder, discovered by ctest when tests run
# (not at build time, so a parallel build never waits on a sanitised binary).
# Tests never play through a sound card: OpenAL Soft gets its null back end
# (tests that want real samples open its loopback device themselves).
# Each test may take 300 s unless TIMEOUT gives more (whole-program runs).

# What the tests and the programs they run keep under the data home (the
# default cloud folder, for one) stays in the build tree, never in the home
# of the user running them.
set(CV_TEST_DATA_HOME ${CMAKE_BINARY_DIR}/test-data-home)

function(cv_add_tests target)
  cmake_parse_arguments(T "" "TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "ALSOFT_DRIVERS=null"
      ENVIRONMENT_MODIFICATION "XDG_DATA_HOME=set:${CV_TEST_DATA_HOME}")
endfunction()

# cv_golden_output(<target>)
# A program whose tests compare pictures with golden images writes the
# pictures it drew into a folder of its own in the build tree, wherever it is
# started from.
function(cv_golden_output target)
  target_compile_definitions(${target} PRIVATE CV_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/${target}_actual/")
endfunction()
