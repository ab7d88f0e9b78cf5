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
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${ARG_ENVIRONMENT}"
                                          LABELS "${ARG_LABELS}")
endfunction()
