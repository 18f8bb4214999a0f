# The scratch folders of one build tree's tests (scripts/test-env names them
# quill-test-TAG.XXXXXX in the temporary folder): after the suite there must be none.
# With QUILL_REMOVE, before the suite, those a killed run left are removed.
#   cmake -DQUILL_TEST_TAG=tag [-DQUILL_REMOVE=ON] -P CheckTestScratch.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT QUILL_TEST_TAG)
  message(FATAL_ERROR "CheckTestScratch.cmake needs QUILL_TEST_TAG")
endif()
set(temporary /tmp)
if(DEFINED ENV{TMPDIR} AND "$ENV{TMPDIR}" MATCHES "^/")
  set(temporary $ENV{TMPDIR})
endif()
file(GLOB left LIST_DIRECTORIES true ${temporary}/quill-test-${QUILL_TEST_TAG}.*)
if(QUILL_REMOVE)
  if(left)
    file(REMOVE_RECURSE ${left})
  endif()
elseif(left)
  set(shown)
  foreach(folder IN LISTS left)
    file(GLOB_RECURSE inside RELATIVE ${folder} LIST_DIRECTORIES true ${folder}/*)
    list(JOIN inside " " inside)
    list(APPEND shown "${folder}: ${inside}")
  endforeach()
  list(JOIN shown "\n  " shown)
  message(FATAL_ERROR "The tests left their scratch folders behind:\n  ${shown}")
endif()
