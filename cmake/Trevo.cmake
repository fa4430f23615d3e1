# Helpers that give every module the same shape: include/<module>/ for what others use,
# src/ for the code, test/ for its unit tests.

# The calling folder's include/ (offered to users) and src/ (private) on `name`'s include
# path, each where it exists.
function(_trevo_module_folders name)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  endif()
endfunction()

# trevo_library(NAME [STATIC|SHARED] [HIDDEN] [LINK libs...] [PUBLIC_LINK libs...] [SOURCES ...])
# Sources default to every src/*.cpp of the calling folder.
function(trevo_library name)
  cmake_parse_arguments(A "STATIC;SHARED;HIDDEN" "" "LINK;PUBLIC_LINK;SOURCES" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  endif()
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
    target_link_options(${name} PRIVATE ${TREVO_NO_UNDEFINED_FLAG})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  if(A_HIDDEN)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  endif()
  _trevo_module_folders(${name})
  target_link_libraries(${name} PRIVATE ${A_LINK} PUBLIC ${A_PUBLIC_LINK})
  trevo_warnings(${name})
endfunction()

# trevo_plugin(NAME [LINK libs...] [SOURCES ...]): a module loaded by name at run time,
# named exactly as the deliverable (no "lib" prefix), symbols hidden but for the exports.
function(trevo_plugin name)
  cmake_parse_arguments(A "" "" "LINK;SOURCES" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  endif()
  add_library(${name} MODULE ${A_SOURCES})
  set_target_properties(${name} PROPERTIES
      PREFIX ""
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON
      LIBRARY_OUTPUT_DIRECTORY ${TREVO_PLUGIN_OUTPUT_DIR})
  target_link_options(${name} PRIVATE ${TREVO_NO_UNDEFINED_FLAG})
  _trevo_module_folders(${name})
  target_link_libraries(${name} PRIVATE ${A_LINK})
  trevo_warnings(${name})
endfunction()

# trevo_tests(NAME [LINK libs...] [SOURCES ...] [LABELS ...] [LONG]): one GoogleTest binary;
# sources default to every test/*.cpp of the calling folder. Labels default to "unit"; the
# label "threads" marks a program whose code starts or serves threads: the program joins the
# target `threads_programs`, which the ThreadSanitizer build makes, and `ctest -L threads`
# runs its tests there.
# ctest knows the program twice: each test case on its own (label "case", for a person who
# runs or picks some), and the whole program as one test (label "program"), its cases in a
# shuffled order in one process, so that a case that leans on what another left behind fails
# where it is written. The gate runs the whole programs (`ctest -LE case`): each case once,
# without a process of its own to start for each. A LONG program (minutes as a whole) starts
# before the others, so that a parallel run does not end on it alone; one of SHARDS n is
# known as n programs instead (name_1 of n and on), each running every n-th case, shuffled
# within it, so that its parts run side by side.
function(trevo_tests name)
  cmake_parse_arguments(A "LONG" "SHARDS" "LINK;SOURCES;LABELS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test/*.cpp)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LINK} GTest::gtest GTest::gmock GTest::gtest_main
                                        Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/test)
  trevo_warnings(${name})
  trevo_test_code(${name})
  if(NOT A_LABELS OR A_LABELS STREQUAL "threads")
    list(PREPEND A_LABELS unit)
  endif()
  if(threads IN_LIST A_LABELS)
    set_property(GLOBAL APPEND PROPERTY TREVO_THREADS_PROGRAMS ${name})
  endif()
  gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES TIMEOUT 300 ENVIRONMENT "TREVO_PLUGIN_DIR=${TREVO_PLUGIN_OUTPUT_DIR}")
  # The discovered tests get their labels from a script ctest reads after the discovery's own:
  # a list of labels does not pass through the discovery's properties whole.
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_file}
       "foreach(_test IN LISTS ${name}_TESTS)\n"
       "  set_tests_properties(\"\${_test}\" PROPERTIES LABELS \"case;${A_LABELS}\")\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  # The seed of the order is in the output; --gtest_random_seed=N runs that order again.
  set(environment "TREVO_PLUGIN_DIR=${TREVO_PLUGIN_OUTPUT_DIR}")
  if(NOT A_SHARDS)
    add_test(NAME ${name} COMMAND ${name} --gtest_shuffle --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    set(programs ${name})
  else()
    set(programs)
    math(EXPR last "${A_SHARDS} - 1")
    foreach(index RANGE ${last})
      math(EXPR number "${index} + 1")
      set(shard ${name}_${number}_of_${A_SHARDS})
      add_test(NAME ${shard} COMMAND ${name} --gtest_shuffle --gtest_brief=1)
      set_tests_properties(${shard} PROPERTIES ENVIRONMENT
          "${environment};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${index}")
      list(APPEND programs ${shard})
    endforeach()
  endif()
  set_tests_properties(${programs} PROPERTIES LABELS "program;${A_LABELS}" TIMEOUT 1500)
  if(A_LONG)
    set_tests_properties(${programs} PROPERTIES COST 1000)
  endif()
endfunction()

# Test code is compiled with TREVO_TEST_FLAGS (the gate builds leave it unoptimised: what it
# checks is the product's code, optimised as it ships, and unoptimised test code compiles in
# half the time) and, where the target allows, reads the common headers from one header
# precompiled once for every test program (trevo_test_pch).
function(trevo_test_code target)
  target_compile_options(${target} PRIVATE ${TREVO_TEST_FLAGS})
  get_target_property(type ${target} TYPE)
  if(TREVO_TEST_PCH AND type STREQUAL "EXECUTABLE")
    target_precompile_headers(${target} REUSE_FROM trevo_test_pch)
    target_compile_options(${target} PRIVATE ${TREVO_TEST_PCH_FLAGS})
  endif()
endfunction()

# A header compiled with other code-generation options is read again in full, in silence:
# -Winvalid-pch says so instead. Qt's programs must be compiled with -fPIC, and one header
# serves them all only if every test program is.
set(TREVO_TEST_PCH_FLAGS -Winvalid-pch -fPIC)

# The header every test program reads first, precompiled once for all of them: a program of
# its own so that it is compiled with exactly the options of a test program.
function(trevo_test_pch_target)
  if(NOT TREVO_TEST_PCH)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/trevo_test_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
  add_executable(trevo_test_pch EXCLUDE_FROM_ALL ${source})
  target_link_libraries(trevo_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  trevo_warnings(trevo_test_pch)
  target_compile_options(trevo_test_pch PRIVATE ${TREVO_TEST_FLAGS} ${TREVO_TEST_PCH_FLAGS})
  target_precompile_headers(trevo_test_pch PRIVATE
      <gtest/gtest.h> <gmock/gmock.h> <algorithm> <atomic> <chrono> <condition_variable>
      <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional> <map>
      <memory> <mutex> <optional> <sstream> <string> <thread> <vector>)
endfunction()

# The programs labelled "threads", as one target.
function(trevo_threads_target)
  get_property(programs GLOBAL PROPERTY TREVO_THREADS_PROGRAMS)
  add_custom_target(threads_programs)
  if(programs)
    add_dependencies(threads_programs ${programs})
  endif()
endfunction()

# trevo_fuzz(NAME SOURCES ... [LINK libs...]): a libFuzzer target. In the fuzz build it
# links the libFuzzer driver; elsewhere it links a replay main, and ctest replays the
# committed corpus in corpus/ beside it.
function(trevo_fuzz name)
  cmake_parse_arguments(A "" "" "LINK;SOURCES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LINK})
  trevo_warnings(${name})
  if(TREVO_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE trevo_fuzz_replay)
  endif()
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  if(TREVO_FUZZ)
    # libFuzzer adds what it finds to its first corpus folder: a scratch one in the build
    # tree, so that the committed seeds (read only) stay as they are.
    set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}.found)
    file(MAKE_DIRECTORY ${found})
    set(test_name ${name}.smoke)
    add_test(NAME ${test_name}
             COMMAND ${name} -runs=20000 -max_total_time=20 ${found} ${corpus})
  else()
    set(test_name ${name}.replay)
    add_test(NAME ${test_name} COMMAND ${name} ${corpus})
  endif()
  set_tests_properties(${test_name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# trevo_bench(NAME SOURCES ... [LINK libs...]): a Google Benchmark program (built when
# TREVO_BENCH is on; run them from the release preset).
function(trevo_bench name)
  cmake_parse_arguments(A "" "" "LINK;SOURCES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LINK} benchmark::benchmark Threads::Threads)
  trevo_warnings(${name})
endfunction()

# Adds every immediate sub-folder that has a CMakeLists.txt.
function(trevo_add_subdirs)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# A program's cases (a gtest filter) run again on the coarse clocks of kernels that tick every
# 4 and 20 ms (tests/support/coarseclock), as test programs of their own labelled
# "coarseclock" and the given labels. Not in the ThreadSanitizer and libFuzzer builds, whose
# runtimes read the clocks before a preloaded library can stand in for them.
if(NOT TREVO_SANITIZE MATCHES "thread" AND NOT TREVO_FUZZ)
  set(TREVO_COARSE_CLOCK ON)
endif()
function(trevo_coarse_clock_tests program filter)
  cmake_parse_arguments(A "" "" "LABELS" ${ARGN})
  if(NOT TREVO_COARSE_CLOCK)
    return()
  endif()
  foreach(tick 4 20)
    set(test ${program}_coarse_clock_${tick}ms)
    add_test(NAME ${test} COMMAND ${program} --gtest_filter=${filter} --gtest_brief=1)
    # A sanitizer's runtime that is not the first library loaded would refuse to start: its
    # option is added to those the run was given.
    set_tests_properties(${test} PROPERTIES
        LABELS "coarseclock;${A_LABELS}" TIMEOUT 600
        ENVIRONMENT "TREVO_PLUGIN_DIR=${TREVO_PLUGIN_OUTPUT_DIR};TREVO_COARSE_TICK_MS=${tick};LD_PRELOAD=$<TARGET_FILE:trevo_coarse_clock>"
        ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=path_list_append:verify_asan_link_order=0")
  endforeach()
endfunction()
