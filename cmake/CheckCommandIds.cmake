# Every command, bar, indicator and resource ID is defined once, in the ID header of the
# folder that owns it (<folder>/*_ids.h), and used from there: fails on a name defined
# twice, on one number under two names, and on an ID's number written anywhere else in the
# IDE's sources and tests.
#   cmake -DQUILL_SOURCE_DIR=<top of the sources> -P cmake/CheckCommandIds.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT QUILL_SOURCE_DIR)
  message(FATAL_ERROR "CheckCommandIds: pass -DQUILL_SOURCE_DIR=<top of the sources>")
endif()

set(ide_folders app build debugger editor help platform syntax)
set(test_folders tests/app tests/build tests/debugger tests/editor tests/help tests/platform
                 tests/support tests/system)

set(headers "")
foreach(folder IN LISTS ide_folders)
  file(GLOB_RECURSE found RELATIVE ${QUILL_SOURCE_DIR} ${QUILL_SOURCE_DIR}/${folder}/*_ids.h)
  list(APPEND headers ${found})
endforeach()
list(SORT headers)

# Numbers below 256 (separators, show commands, small bar and resource numbers) say too
# little to look for.
set(faults "")
set(numbers "")
foreach(header IN LISTS headers)
  file(STRINGS ${QUILL_SOURCE_DIR}/${header} lines
       REGEX "constexpr[ \t]+(unsigned|int)[ \t]+[A-Z_][A-Z0-9_]*[ \t]*=[ \t]*[0-9]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "constexpr[ \t]+(unsigned|int)[ \t]+([A-Z_][A-Z0-9_]*)[ \t]*=[ \t]*(0[xX][0-9A-Fa-f]+|[0-9]+)")
      continue()
    endif()
    set(name ${CMAKE_MATCH_2})
    set(literal ${CMAKE_MATCH_3})
    math(EXPR value "${literal}")
    if(DEFINED defined_${name})
      list(APPEND faults "${name} is defined twice: in ${defined_${name}} and ${header}")
    else()
      set(defined_${name} ${header})
    endif()
    if(value LESS 256)
      continue()
    endif()
    if(DEFINED named_${value})
      list(APPEND faults "${value} has two names: ${named_${value}} and ${name} (${header})")
      continue()
    endif()
    set(named_${value} "${name} (${header})")
    set(home_${value} ${header})
    list(APPEND numbers ${value})
  endforeach()
endforeach()

if(numbers)
  list(JOIN numbers "|" alternatives)
  set(word "(^|[^0-9A-Za-z_.])(${alternatives})([^0-9A-Za-z_.]|$)")
  set(sources "")
  foreach(folder IN LISTS ide_folders test_folders)
    file(GLOB_RECURSE found RELATIVE ${QUILL_SOURCE_DIR} ${QUILL_SOURCE_DIR}/${folder}/*.h
         ${QUILL_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  list(SORT sources)
  foreach(source IN LISTS sources)
    file(STRINGS ${QUILL_SOURCE_DIR}/${source} lines REGEX "${word}")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "${word}" hit "${line}")
      if(NOT hit) # a piece of a line that held a semicolon
        continue()
      endif()
      set(value ${CMAKE_MATCH_2})
      if(source STREQUAL home_${value})
        continue()
      endif()
      string(STRIP "${line}" line)
      list(APPEND faults "${source}: ${value} written as a number, not as ${named_${value}}: ${line}")
    endforeach()
  endforeach()
endif()

list(LENGTH headers header_count)
list(LENGTH numbers number_count)
message("${number_count} IDs in ${header_count} headers: ${headers}")
if(faults)
  list(JOIN faults "\n  " report)
  message(FATAL_ERROR "Command ID faults:\n  ${report}")
endif()
message("Every ID is defined once and used by its name.")
