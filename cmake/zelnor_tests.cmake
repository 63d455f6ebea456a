# How the test programs are registered with CTest. Every test gets a time limit, so that a hang (a
# deadlock in the read-ahead, a child program that never exits) fails its test instead of stalling
# CI; the test every_test_has_a_time_limit fails on any test registered without one.
#
# Limits are at least five times the slowest run seen of any test of the program (normal and
# sanitizer builds, on a shared machine), and never under 30 seconds.

# zelnor_discover_tests(TARGET TIMEOUT seconds [TEST_FILTER filter] [LABELS label...])
# Registers each GoogleTest case of TARGET as a test of its own.
function(zelnor_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT;TEST_FILTER" "LABELS")
  if(NOT arg_TIMEOUT)
    message(FATAL_ERROR "zelnor_discover_tests(${target}): a TIMEOUT in seconds is needed")
  endif()
  set(filter)
  if(DEFINED arg_TEST_FILTER)
    set(filter TEST_FILTER "${arg_TEST_FILTER}")
  endif()
  set(labels)
  if(arg_LABELS)
    set(labels LABELS "${arg_LABELS}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${filter} PROPERTIES TIMEOUT ${arg_TIMEOUT} ${labels})
endfunction()

# zelnor_add_test(NAME TIMEOUT seconds COMMAND command... [ENVIRONMENT var=value...] [LABELS label...])
# Registers one command as a test.
function(zelnor_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "COMMAND;ENVIRONMENT;LABELS")
  if(NOT arg_TIMEOUT OR NOT arg_COMMAND)
    message(FATAL_ERROR "zelnor_add_test(${name}): a TIMEOUT in seconds and a COMMAND are needed")
  endif()
  add_test(NAME ${name} COMMAND ${arg_COMMAND})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  if(arg_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
  if(arg_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
  endif()
endfunction()
