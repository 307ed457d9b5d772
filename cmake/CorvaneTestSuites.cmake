# Run by ctest (through a test include file, see corvane_discover_suites):
# lists the suites of the GoogleTest program `exe` and adds one test per
# suite, named <target>.<suite>, running that suite's tests in one process.
# A process per test would spend more time starting than testing.
execute_process(COMMAND "${exe}" --gtest_list_tests WORKING_DIRECTORY "${dir}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  # Shows up as a failing test instead of silently testing nothing.
  add_test("${target}.LIST_FAILED" "${exe}" --gtest_list_tests)
  return()
endif()
string(REGEX MATCHALL "(^|\n)[^ \n]+\\.[^\n]*" lines "${out}")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\n?([^ ]+)\\..*$" "\\1" suite "${line}")
  if(suite MATCHES "^DISABLED_")
    continue()
  endif()
  set(count 0)
  foreach(entry IN LISTS shards)
    if(entry MATCHES "^${suite}=([0-9]+)$")
      set(count ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(count GREATER 1)
    math(EXPR last "${count} - 1")
    foreach(k RANGE ${last})
      add_test("${target}.${suite}.${k}" "${exe}" "--gtest_filter=${suite}.*")
      set_tests_properties("${target}.${suite}.${k}" PROPERTIES WORKING_DIRECTORY "${dir}" TIMEOUT 600
                           ENVIRONMENT "CORVANE_CUT_SHARD=${k}/${count}")
    endforeach()
    continue()
  endif()
  add_test("${target}.${suite}" "${exe}" "--gtest_filter=${suite}.*")
  set_tests_properties("${target}.${suite}" PROPERTIES WORKING_DIRECTORY "${dir}" TIMEOUT 600)
endforeach()
