# Test timeouts on one time scale, for the native and Windows tests (through test_setup.cmake)
# and the web build's browser cases alike.
#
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
