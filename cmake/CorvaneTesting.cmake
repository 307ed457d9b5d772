# corvane_add_test(<target> SOURCES <files...> [LIBS <libs...>])
# One GoogleTest binary; each of its tests becomes a CTest entry.
function(corvane_add_test target)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} platform_testing GTest::gtest GTest::gtest_main Threads::Threads)
  # Tests find their data beside __FILE__, which a compiler cache with a base
  # directory makes relative to the build directory, where every compile runs.
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                       PROPERTIES TIMEOUT 600)
endfunction()
