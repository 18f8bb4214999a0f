# Lists the include edges between the source folders and fails on one that points up or
# sideways, on the toolkit in a toolkit-free core, and on raw Scintilla messages outside
# the rich-edit control.
#   cmake -DQUILL_SOURCE_DIR=<top of the sources> -P cmake/CheckLayering.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT QUILL_SOURCE_DIR)
  message(FATAL_ERROR "CheckLayering: pass -DQUILL_SOURCE_DIR=<top of the sources>")
endif()

# The layers, the more specific folder first, and what each may include besides itself.
# Every folder under tools/ is a program of its own; tools may share with each other.
# The runner in tools/dosrun is layered in itself: the processor and the host side by side
# at the bottom, the devices on the processor, the BIOS on both, DOS on the BIOS, and the
# machine that wires them on top; the other tools (the debugger) use all of it.
set(runner tools/dosrun/host tools/dosrun/cpu tools/dosrun/devices tools/dosrun/bios
           tools/dosrun/dos tools/dosrun)
set(layers platform/core platform syntax relay build/core build help/core help debugger/core
           debugger editor app
           tools/text ${runner} tools)
set(may_use_platform/core "")
set(may_use_platform platform/core)
set(may_use_syntax platform/core)
set(may_use_relay "")
set(may_use_build/core "")
set(may_use_build platform platform/core build/core relay syntax)
set(may_use_help/core "")
set(may_use_help platform platform/core help/core)
set(may_use_debugger/core "")
set(may_use_debugger platform platform/core debugger/core build/core)
set(may_use_editor platform platform/core syntax)
set(may_use_app editor build build/core help help/core debugger debugger/core platform platform/core
    syntax relay)
set(may_use_tools/text "")
set(may_use_tools/dosrun/host tools/text)
set(may_use_tools/dosrun/cpu tools/text)
set(may_use_tools/dosrun/devices tools/dosrun/cpu tools/text)
set(may_use_tools/dosrun/bios tools/dosrun/devices tools/dosrun/cpu tools/dosrun/host tools/text)
set(may_use_tools/dosrun/dos tools/dosrun/bios tools/dosrun/devices tools/dosrun/cpu
                             tools/dosrun/host tools/text)
set(may_use_tools/dosrun tools/dosrun/dos tools/dosrun/bios tools/dosrun/devices
                         tools/dosrun/cpu tools/dosrun/host tools/text)
set(may_use_tools ${runner} tools/text)
# Plain C++: no Qt, no QScintilla.
set(toolkit_free platform/core syntax relay build/core help/core debugger/core tools/text ${runner}
    tools)

function(layer_of path out)
  foreach(layer IN LISTS layers)
    if(path STREQUAL layer OR path MATCHES "^${layer}/")
      set(${out} ${layer} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

set(faults "")
set(edges "")
file(GLOB_RECURSE sources RELATIVE ${QUILL_SOURCE_DIR}
     ${QUILL_SOURCE_DIR}/platform/*.h ${QUILL_SOURCE_DIR}/platform/*.cpp
     ${QUILL_SOURCE_DIR}/syntax/*.h ${QUILL_SOURCE_DIR}/syntax/*.cpp
     ${QUILL_SOURCE_DIR}/relay/*.h ${QUILL_SOURCE_DIR}/relay/*.cpp
     ${QUILL_SOURCE_DIR}/build/*.h ${QUILL_SOURCE_DIR}/build/*.cpp
     ${QUILL_SOURCE_DIR}/editor/*.h ${QUILL_SOURCE_DIR}/editor/*.cpp
     ${QUILL_SOURCE_DIR}/help/*.h ${QUILL_SOURCE_DIR}/help/*.cpp
     ${QUILL_SOURCE_DIR}/debugger/*.h ${QUILL_SOURCE_DIR}/debugger/*.cpp
     ${QUILL_SOURCE_DIR}/app/*.h ${QUILL_SOURCE_DIR}/app/*.cpp
     ${QUILL_SOURCE_DIR}/tools/*.h ${QUILL_SOURCE_DIR}/tools/*.cpp)
list(SORT sources)

foreach(source IN LISTS sources)
  layer_of(${source} from)
  get_filename_component(folder ${source} DIRECTORY)
  file(STRINGS ${QUILL_SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include|SendScintilla")
  foreach(line IN LISTS lines)
    if(line MATCHES "SendScintilla[ \t]*\\(" AND NOT line MATCHES "^[ \t]*(#|//)"
       AND NOT source MATCHES "^platform/rich_edit")
      list(APPEND faults "${source}: a Scintilla message outside the rich-edit control: ${line}")
      continue()
    endif()
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<(Q[A-Za-z]*)[/>]" AND from IN_LIST toolkit_free)
      list(APPEND faults "${source}: the toolkit in the toolkit-free ${from}/: <${CMAKE_MATCH_1}>")
      continue()
    endif()
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(included ${CMAKE_MATCH_1})
    # A path from the top of the sources; else the first file that exists on the
    # include path: the including file's folder, and for a tool the runner's top
    # ("cpu/cpu.h") and tools/ ("text/ascii.h"). One found nowhere counts as the
    # including folder's.
    if(included MATCHES "^(platform|syntax|relay|build|help|debugger|editor|app|tools)/")
      set(target_path ${included})
    else()
      set(bases ${folder})
      if(source MATCHES "^tools/")
        list(APPEND bases tools/dosrun tools)
      endif()
      set(target_path "")
      foreach(base IN LISTS bases)
        get_filename_component(candidate ${base}/${included} ABSOLUTE BASE_DIR /)
        string(REGEX REPLACE "^/" "" candidate ${candidate})
        if(EXISTS ${QUILL_SOURCE_DIR}/${candidate})
          set(target_path ${candidate})
          break()
        endif()
      endforeach()
      if(NOT target_path)
        get_filename_component(target_path ${folder}/${included} ABSOLUTE BASE_DIR /)
        string(REGEX REPLACE "^/" "" target_path ${target_path})
      endif()
    endif()
    layer_of(${target_path} to)
    if(NOT to OR to STREQUAL from)
      continue()
    endif()
    list(APPEND edges "${from} -> ${to}")
    if(NOT to IN_LIST may_use_${from})
      list(APPEND faults "${source}: ${from}/ may not use ${to}/: #include \"${included}\"")
    endif()
  endforeach()
endforeach()

# The edges, each with the number of includes that make it.
set(listed "")
set(unique_edges ${edges})
list(REMOVE_DUPLICATES unique_edges)
list(SORT unique_edges)
foreach(edge IN LISTS unique_edges)
  set(count 0)
  foreach(other IN LISTS edges)
    if(other STREQUAL edge)
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  string(APPEND listed "  ${edge} (${count})\n")
endforeach()
message("Include edges between folders:\n${listed}")

if(faults)
  list(JOIN faults "\n  " report)
  message(FATAL_ERROR "Layering faults:\n  ${report}")
endif()
message("No include points up or sideways.")
