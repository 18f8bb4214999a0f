# Test helpers. Every test runs through scripts/test-env, which gives it a private
# temporary home (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR, HOME) and the
# offscreen Qt platform, so no test touches the real user's settings.

set(QUILL_TEST_ENV ${CMAKE_SOURCE_DIR}/scripts/test-env)
set(QUILL_QTEST_SHARD ${CMAKE_SOURCE_DIR}/scripts/qtest-shard)

# Each test's scratch folder carries this tree's tag in its name, so that the last entry,
# test_scratch_is_removed, finds any this suite left in the temporary folder.
string(MD5 QUILL_TEST_TAG "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${QUILL_TEST_TAG}" 0 8 QUILL_TEST_TAG)
add_test(NAME test_scratch_stale COMMAND ${CMAKE_COMMAND} -DQUILL_TEST_TAG=${QUILL_TEST_TAG}
         -DQUILL_REMOVE=ON -P ${CMAKE_SOURCE_DIR}/cmake/CheckTestScratch.cmake)
set_tests_properties(test_scratch_stale PROPERTIES FIXTURES_SETUP quill_scratch)
add_test(NAME test_scratch_is_removed COMMAND ${CMAKE_COMMAND} -DQUILL_TEST_TAG=${QUILL_TEST_TAG}
         -P ${CMAKE_SOURCE_DIR}/cmake/CheckTestScratch.cmake)
set_tests_properties(test_scratch_is_removed PROPERTIES FIXTURES_CLEANUP quill_scratch)
# The check finds a folder left behind, and names what is in it.
set(planted ${CMAKE_BINARY_DIR}/planted-scratch)
file(MAKE_DIRECTORY ${planted}/quill-test-planted.a1b2c3/data/mime)
file(TOUCH ${planted}/quill-test-planted.a1b2c3/data/mime/version)
add_test(NAME test_scratch_check_reports_a_leftover
         COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${planted} ${CMAKE_COMMAND} -DQUILL_TEST_TAG=planted
                 -P ${CMAKE_SOURCE_DIR}/cmake/CheckTestScratch.cmake)
set_tests_properties(test_scratch_check_reports_a_leftover PROPERTIES
                     PASS_REGULAR_EXPRESSION "left their scratch folders behind:.*quill-test-planted.a1b2c3: data data/mime data/mime/version")

# What every entry that runs through scripts/test-env shares.
function(quill_scratch_test entry)
  set_tests_properties(${entry} PROPERTIES ENVIRONMENT QUILL_TEST_TAG=${QUILL_TEST_TAG}
                                           FIXTURES_REQUIRED quill_scratch)
endfunction()

# Every test program links tests/support (scratch folder, files, processes, DOSBox).

# Registers the ctest entries of one test program. A program of several seconds may be
# split into SHARDS entries (name/0, name/1, ...) that run side by side, each with a share
# of its tests. COST, the program's usual seconds, lets ctest start the long ones first
# also on a first run, which has no timings of an earlier one to go by.
function(quill_register_test name kind shards timeout cost)
  if(NOT shards)
    set(shards 1)
  endif()
  # A test that hangs (a modal dialog nobody answers) fails after its time-out
  # instead of holding up the whole run.
  if(NOT timeout)
    set(timeout 180)
  endif()
  set(entries)
  math(EXPR last "${shards} - 1")
  foreach(share RANGE ${last})
    if(shards EQUAL 1)
      set(entry ${name})
      set(command ${QUILL_TEST_ENV} $<TARGET_FILE:${name}>)
    elseif(kind STREQUAL "qtest")
      set(entry ${name}/${share})
      set(command ${QUILL_TEST_ENV} ${QUILL_QTEST_SHARD} ${share} ${shards} $<TARGET_FILE:${name}>)
    else()
      set(entry ${name}/${share})
      set(command ${QUILL_TEST_ENV} env GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${share}
                  $<TARGET_FILE:${name}>)
    endif()
    add_test(NAME ${entry} COMMAND ${command})
    list(APPEND entries ${entry})
    set_tests_properties(${entry} PROPERTIES TIMEOUT ${timeout})
    quill_scratch_test(${entry})
    if(cost)
      math(EXPR share_cost "(${cost} + ${shards} - 1) / ${shards}")
      set_tests_properties(${entry} PROPERTIES COST ${share_cost})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY quill_test_entries_${name} ${entries})
endfunction()

# The ctest entries of a test program (several when it is split into shards); empty when
# the program is not built.
function(quill_test_entries name out)
  get_property(entries GLOBAL PROPERTY quill_test_entries_${name})
  set(${out} ${entries} PARENT_SCOPE)
endfunction()

# quill_add_gtest(NAME name SOURCES ... [LIBS ...] [TIMEOUT seconds] [SHARDS n] [COST seconds])
function(quill_add_gtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;SHARDS;COST" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} quill_test_support GTest::gtest
                        GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE QUILL_BIN_DIR="${QUILL_BIN_DIR}"
                             QUILL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  quill_register_test(${T_NAME} gtest "${T_SHARDS}" "${T_TIMEOUT}" "${T_COST}")
endfunction()

# quill_add_qtest(NAME name SOURCES ... [LIBS ...] [TIMEOUT seconds] [SHARDS n] [COST seconds]):
# a Qt Test program; its shares are every n-th test function (scripts/qtest-shard).
function(quill_add_qtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;SHARDS;COST" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin
                                             AUTOMOC ON)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} quill_test_support Qt6::Test)
  target_compile_definitions(${T_NAME} PRIVATE QUILL_BIN_DIR="${QUILL_BIN_DIR}"
                             QUILL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  quill_register_test(${T_NAME} qtest "${T_SHARDS}" "${T_TIMEOUT}" "${T_COST}")
endfunction()

# quill_add_fuzzer(NAME name LIBS ... [OPTIONS ...] [SEEDS folder ...]): with clang, the
# coverage-guided fuzzer name_fuzzer from the folder's fuzz_target.cpp, its corpus folder
# name-fuzz-corpus in the build tree (first, so new inputs land there and never in the
# sources), and name_fuzzer_bounded, a 15-second run with the given libFuzzer options.
function(quill_add_fuzzer)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(F "" "NAME" "LIBS;OPTIONS;SEEDS" ${ARGN})
  set(fuzzer ${F_NAME}_fuzzer)
  set(corpus ${CMAKE_BINARY_DIR}/${F_NAME}-fuzz-corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_executable(${fuzzer} fuzz_target.cpp)
  set_target_properties(${fuzzer} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  target_compile_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
  target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${fuzzer} PRIVATE ${F_LIBS})
  add_test(NAME ${fuzzer}_bounded COMMAND ${QUILL_TEST_ENV} $<TARGET_FILE:${fuzzer}>
           -max_total_time=15 ${F_OPTIONS} ${corpus} ${F_SEEDS})
  set_tests_properties(${fuzzer}_bounded PROPERTIES TIMEOUT 60)
  quill_scratch_test(${fuzzer}_bounded)
endfunction()
