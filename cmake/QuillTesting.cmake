# Test helpers. Every test runs through scripts/test-env, which gives it a private
# temporary home (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR, HOME) and the
# offscreen Qt platform, so no test touches the real user's settings.

set(QUILL_TEST_ENV ${CMAKE_SOURCE_DIR}/scripts/test-env)

# Every test program links tests/support (scratch folder, files, processes, DOSBox).

# quill_add_gtest(NAME name SOURCES ... [LIBS ...] [TIMEOUT seconds])
function(quill_add_gtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} quill_test_support GTest::gtest
                        GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE QUILL_BIN_DIR="${QUILL_BIN_DIR}"
                             QUILL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${QUILL_TEST_ENV} $<TARGET_FILE:${T_NAME}>)
  # A test that hangs (a modal dialog nobody answers) fails after its time-out
  # instead of holding up the whole run.
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 180)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# quill_add_qtest(NAME name SOURCES ... [LIBS ...] [TIMEOUT seconds]): a Qt Test program.
function(quill_add_qtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin
                                             AUTOMOC ON)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} quill_test_support Qt6::Test)
  target_compile_definitions(${T_NAME} PRIVATE QUILL_BIN_DIR="${QUILL_BIN_DIR}"
                             QUILL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${QUILL_TEST_ENV} $<TARGET_FILE:${T_NAME}>)
  # A test that hangs (a modal dialog nobody answers) fails after its time-out
  # instead of holding up the whole run.
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 180)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
