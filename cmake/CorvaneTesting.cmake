# corvane_test_options(<target>): the libraries and flags of a test program.
function(corvane_test_options target)
  target_link_libraries(${target} PRIVATE platform_testing GTest::gtest GTest::gtest_main Threads::Threads)
  # Test code needs no optimisation (the work it tests runs in the libraries,
  # which keep theirs): at -O0 the test programs compile in a third less time
  # with GCC and a third of it with clang under the sanitizers, and run about
  # as fast. Nor the fuzzers' coverage counters, nor, under the sanitizers,
  # line tables: a report's lines are in the code under test.
  target_compile_options(${target} PRIVATE -O0 $<$<BOOL:${CORVANE_FUZZ}>:-fno-sanitize=fuzzer-no-link>
                         $<$<BOOL:${CORVANE_SANITIZE}>:-g0>)
  # SDL's flags define _REENTRANT for the tests that use it directly (no
  # effect with glibc); every test defines it so that the one precompiled
  # header fits them all.
  target_compile_definitions(${target} PRIVATE _REENTRANT)
endfunction()

# corvane_discover_suites(<target>): each GoogleTest suite of the program
# becomes a CTest entry <target>.<suite>, listed when ctest runs (run one
# test with the program's --gtest_filter).
# A suite named in the target's CORVANE_TEST_SHARDS property as <suite>=<K>
# becomes K entries <target>.<suite>.<k>, each run with CORVANE_CUT_SHARD=k/K
# (the cut-point tests take every K-th point from the k-th).
function(corvane_discover_suites target)
  set(inc ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${inc} CONTENT
       "set(target ${target})\nset(exe \"$<TARGET_FILE:${target}>\")\nset(dir \"${CMAKE_CURRENT_BINARY_DIR}\")\nset(shards \"$<TARGET_PROPERTY:${target},CORVANE_TEST_SHARDS>\")\ninclude(\"${PROJECT_SOURCE_DIR}/cmake/CorvaneTestSuites.cmake\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${inc})
endfunction()

# corvane_add_test(<target> SOURCES <files...> [LIBS <libs...>])
# One GoogleTest binary, one CTest entry per suite. The build speed settings
# (cmake/CorvaneBuildSpeed.cmake) come with it.
function(corvane_add_test target)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS})
  corvane_test_options(${target})
  corvane_test_speed(${target})
  corvane_discover_suites(${target})
endfunction()

# corvane_add_fuzzer(<name> SOURCES <files...> [LIBS <libs...>])
# One libFuzzer target, built only with -DCORVANE_FUZZ=ON and collected in the
# `fuzzers` target; scripts/fuzz.sh runs every fuzz_* it finds. Seeds may sit
# in a testdata/<name> folder beside the source.
if(CORVANE_FUZZ AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()
function(corvane_add_fuzzer name)
  if(NOT CORVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
endfunction()
