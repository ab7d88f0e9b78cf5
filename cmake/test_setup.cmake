# GoogleTest: the system package natively, built from Debian's source for the cross build.
if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  # Debian's source tree defines GTest::gtest and GTest::gtest_main itself.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()

# The public test pictures, beside the repository; a clone on its own lacks them.
get_filename_component(helvane_bmpsuite_dir ${PROJECT_SOURCE_DIR}/../shared/testdata/bmpsuite ABSOLUTE)
# Tests that skip print why and exit with this code.
set(helvane_skip_code 77)
# The screenshot reader's test and the contract check are Python.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The one time scale: a slower machine sets HELVANE_TIME_SCALE once (configure with
# -DHELVANE_TIME_SCALE=3), and every test's timeout and every wait of the test harness is that
# many times longer. The harness reads it from the environment each test is given.
set(HELVANE_TIME_SCALE 1 CACHE STRING "Multiplies every test's timeout and every wait of the test harness")
if(NOT HELVANE_TIME_SCALE MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "HELVANE_TIME_SCALE must be a whole number from 1 up, not '${HELVANE_TIME_SCALE}'")
endif()

# helvane_test_properties(NAME TIMEOUT SECONDS [ENVIRONMENT VAR=VALUE...] [LABELS LABEL...]
#                         [SKIP_RETURN_CODE CODE] [RESOURCE_LOCK NAME]):
# every test's properties go through here: the timeout times the time scale, and the scale in
# the test's environment.
function(helvane_test_properties name)
  cmake_parse_arguments(ARG "" "TIMEOUT;SKIP_RETURN_CODE;RESOURCE_LOCK" "ENVIRONMENT;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "test ${name}: a TIMEOUT is needed, and ${ARG_UNPARSED_ARGUMENTS} is not known here")
  endif()
  math(EXPR timeout "${ARG_TIMEOUT} * ${HELVANE_TIME_SCALE}")
  set(environment ${ARG_ENVIRONMENT} HELVANE_TIME_SCALE=${HELVANE_TIME_SCALE})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${environment}")
  foreach(property LABELS SKIP_RETURN_CODE RESOURCE_LOCK)
    if(DEFINED ARG_${property})
      set_tests_properties(${name} PROPERTIES ${property} "${ARG_${property}}")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY helvane_scaled_tests ${name})
endfunction()

# Fails the configuration for a test whose timeout did not go through helvane_test_properties.
function(helvane_check_test_timeouts directory)
  get_property(tests DIRECTORY ${directory} PROPERTY TESTS)
  get_property(scaled GLOBAL PROPERTY helvane_scaled_tests)
  foreach(test IN LISTS tests)
    if(NOT test IN_LIST scaled)
      message(FATAL_ERROR "test ${test} (${directory}): set its properties with helvane_test_properties, "
                          "so that HELVANE_TIME_SCALE scales its timeout")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    helvane_check_test_timeouts(${subdirectory})
  endforeach()
endfunction()

# helvane_add_case_tests(SCRIPT KIND TIMEOUT SECONDS [TEST_PREFIX PREFIX] [EXCLUDE NAME...]):
# each case KIND_<name> of a case script (see the runner in tests/e2e/lib.sh, which lists them)
# as the test PREFIX_<name> (PREFIX: KIND unless given), labelled PREFIX, run on the built
# program. The cases share the screen and the keyboard focus, hence the lock.
function(helvane_add_case_tests script kind)
  cmake_parse_arguments(ARG "" "TIMEOUT;TEST_PREFIX" "EXCLUDE" ${ARGN})
  if(NOT ARG_TEST_PREFIX)
    set(ARG_TEST_PREFIX ${kind})
  endif()
  execute_process(COMMAND bash ${script} --list OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${script} --list failed (${status})")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^${kind} ([a-z0-9_]+)$" OR CMAKE_MATCH_1 IN_LIST ARG_EXCLUDE)
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    # The program is a plain argument: a .exe is run with wine by the script itself.
    add_test(NAME ${ARG_TEST_PREFIX}_${name} COMMAND bash ${script} $<TARGET_FILE:helvane> ${name})
    helvane_test_properties(${ARG_TEST_PREFIX}_${name} TIMEOUT ${ARG_TIMEOUT} LABELS ${ARG_TEST_PREFIX}
                            RESOURCE_LOCK display SKIP_RETURN_CODE ${helvane_skip_code})
  endforeach()
endfunction()

# One test binary is one CTest test: under wine every process start is costly, so the
# cases of a binary run in one process.
function(helvane_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENVIRONMENT;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  helvane_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  helvane_test_properties(${name} TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT ${ARG_ENVIRONMENT} LABELS ${ARG_LABELS})
endfunction()
