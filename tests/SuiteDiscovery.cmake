# Writes the CTest cases of a test executable whose tests may share a
# process: one case per test suite (--gtest_filter=Suite.*), not one per test.
# Starting a sanitized executable costs a good part of a second, more than
# most of its tests take.  Run after each link:
#   cmake -D EXE=<file> -D WORKDIR=<dir> -D OUT=<file> -P SuiteDiscovery.cmake
execute_process(COMMAND "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}"
                OUTPUT_VARIABLE listed
                ERROR_VARIABLE errors
                RESULT_VARIABLE result
                TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${listed}\n${errors}")
endif()
string(REPLACE "\n" ";" lines "${listed}")
set(cases "")
foreach(line IN LISTS lines)
  # A suite's line ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."); its
  # tests follow, indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND cases
           "add_test([=[${suite}.*]=] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([=[${suite}.*]=] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
           " ENVIRONMENT [==[QT_QPA_PLATFORM=offscreen]==])\n")
  endif()
endforeach()
if(cases STREQUAL "")
  message(FATAL_ERROR "${EXE} listed no test suite")
endif()
file(WRITE "${OUT}" "${cases}")
