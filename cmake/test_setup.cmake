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

# Every test's timeout and the harness's waits on the one time scale (HELVANE_TIME_SCALE).
include(test_timing)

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
