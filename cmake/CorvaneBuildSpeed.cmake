# Build-speed settings. Included before any target is made, so every library,
# program and test made afterwards gets them without a call of its own: a new
# source file in a globbed folder, a new test file (corvane_add_test) or a
# new target needs nothing here.
#
# Unity build: the sources of a target are compiled in batches, each batch one
# translation unit, so the standard and GoogleTest headers are parsed and
# their templates instantiated once per batch instead of once per file.
# Files of one batch share one anonymous namespace: two files of a target
# that define the same internal name (a helper, a constant, a fixture class)
# clash. Rename one of them; a file that cannot be renamed now goes in the
# corvane_unity_skip list of the top CMakeLists.txt, a target with many
# clashes in its corvane_unity_off list. (-DCORVANE_UNITY_BATCH=0 puts each
# target in one batch: it shows every clash at once.) -DCORVANE_UNITY=OFF
# builds file by file; CI builds unity.
option(CORVANE_UNITY "Compile the sources of each target in batches" ON)
set(CORVANE_UNITY_BATCH 8 CACHE STRING "Sources per unity batch (0: the whole target)")
if(CORVANE_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${CORVANE_UNITY_BATCH})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC takes a source included by a batch for a header and warns that its
    # classes use its own anonymous namespace, which is right in a source.
    add_compile_options($<$<AND:$<COMPILE_LANGUAGE:CXX>,$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>>:-Wno-subobject-linkage>)
  endif()
endif()

# corvane_test_speed(<target>): what corvane_add_test gives every test
# program. Test files are big and need little optimisation: batches twice the
# size, and the precompiled GoogleTest and standard headers built once, in
# corvane_test_pch, for every test program (same flags, so it is valid for
# each of them).
function(corvane_test_speed target)
  if(CORVANE_UNITY AND NOT CORVANE_UNITY_BATCH EQUAL 0)
    math(EXPR batch "${CORVANE_UNITY_BATCH} * 2")
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
  if(NOT TARGET corvane_test_pch)
    set(src ${CMAKE_BINARY_DIR}/corvane_test_pch.cc)
    file(CONFIGURE OUTPUT ${src} CONTENT "// Holds the test programs' precompiled headers.\n")
    add_executable(corvane_test_pch ${src})
    corvane_test_options(corvane_test_pch)
    target_precompile_headers(corvane_test_pch PRIVATE <gtest/gtest.h> <string> <vector> <memory>
                              <functional> <thread> <filesystem> <map>)
  endif()
  target_precompile_headers(${target} REUSE_FROM corvane_test_pch)
endfunction()

# corvane_unity_skip(<files or globs...>): sources (paths from the top folder)
# compiled on their own, for clashes not renamed yet. Called once, after every
# folder is added; the property is set in every folder, whichever target uses
# them.
function(corvane_unity_skip)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(i 0)
  list(LENGTH dirs n)
  while(i LESS n)
    list(GET dirs ${i} d)
    get_property(subs DIRECTORY ${d} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
    list(LENGTH dirs n)
    math(EXPR i "${i} + 1")
  endwhile()
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/)
  file(GLOB files CONFIGURE_DEPENDS ${ARGN})
  set_source_files_properties(${files} DIRECTORY ${dirs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# corvane_unity_off(<targets...>): targets whose sources still clash in many
# places, compiled file by file until they are renamed.
function(corvane_unity_off)
  foreach(t ${ARGN})
    if(TARGET ${t})
      set_target_properties(${t} PROPERTIES UNITY_BUILD OFF)
    endif()
  endforeach()
endfunction()
