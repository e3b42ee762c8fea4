# Fails when a source includes across the program's layers (run as a test:
#   cmake -DSOURCE_DIR=<tree holding src/> -P check_layers.cmake).
#
# The core (src/model, app, serial, link, transfers, guide) includes no
# toolkit or operating-system header and uses none of the system's error
# codes: it speaks to the platform only through src/platform/*.h and knows
# failures only by their ErrorKind. Its folders are layers.
#
# A back end (src/platform/posix, qt, win32) includes only the platform
# interfaces (src/platform/*.h), its own folder and src/common: it serves the
# core and never reaches up into it, into the simulated readout, the
# services or a front end, nor sideways into another back end. What a
# program needs of several of them is put together above them (src/main_*,
# src/services, src/qt_program).
cmake_minimum_required(VERSION 3.16)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers.cmake: give -DSOURCE_DIR=<the tree holding src/>")
endif()

# Appends to ${out} "<file>:<line>: <text><note>" for each line of file that
# matches regex; file(STRINGS) gives the lines, their numbers come from where
# each one stands in the file.
function(matching_lines file regex note out)
  file(STRINGS ${file} lines REGEX "${regex}")
  if(NOT lines)
    return()
  endif()
  file(READ ${file} content)
  set(content "\n${content}")
  file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
  set(found ${${out}})
  set(from 0)
  foreach(line IN LISTS lines)
    string(SUBSTRING "${content}" ${from} -1 rest)
    string(FIND "${rest}" "\n${line}" at)
    if(at EQUAL -1)
      list(APPEND found "${name}: ${line}${note}")
      continue()
    endif()
    math(EXPR at "${from} + ${at} + 1")
    string(SUBSTRING "${content}" 0 ${at} before)
    string(REGEX REPLACE "[^\n]" "" newlines "${before}")
    string(LENGTH "${newlines}" number)
    string(LENGTH "${line}" length)
    math(EXPR from "${at} + ${length}")
    list(APPEND found "${name}:${number}: ${line}${note}")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

set(include_line "^[ \t]*#[ \t]*include[ \t]*")
set(heading_core_bad "The core must not include platform headers, back ends or higher layers")
set(heading_codes "The core must not use the system's error codes (test ErrorKind)")
set(heading_backend_bad "A back end must not include the core, the simulated readout, the services, a front end or another back end")

# --- the core ----------------------------------------------------------------
file(GLOB_RECURSE core_sources
  ${SOURCE_DIR}/src/model/* ${SOURCE_DIR}/src/app/* ${SOURCE_DIR}/src/serial/* ${SOURCE_DIR}/src/link/*
  ${SOURCE_DIR}/src/transfers/* ${SOURCE_DIR}/src/guide/*)
set(forbidden "${include_line}[<\"](Q[A-Za-z]*|Qt[A-Za-z]*/.*|windows\\.h|unistd\\.h|fcntl\\.h|termios\\.h|poll\\.h|pthread\\.h|spawn\\.h|dirent\\.h|sys/.*|linux/.*|asm/.*)[>\"]")
set(errno_names "errno|E(NOENT|BADF|BUSY|ACCES|PERM|INVAL|IO|NXIO|NODEV|TIMEDOUT|AGAIN|WOULDBLOCK|INTR|NOTTY|NOTSUP|OPNOTSUPP|ISDIR|NOTDIR|ROFS|NOSPC|EXIST|PIPE)")
set(errno_use "(^|[^A-Za-z0-9_])(${errno_names})([^A-Za-z0-9_]|$)|#[ \t]*include[ \t]*<(cerrno|errno\\.h)>")
# Nor a back end, the simulated readout or a front end's helpers: the core
# reaches them only through the platform interfaces.
set(backends "${include_line}\"(platform/(posix|qt|win32)/|sim/|common/|cli/|services/|qt_program/)")
set(core_bad "")
set(codes "")
foreach(file IN LISTS core_sources)
  matching_lines(${file} "${forbidden}" "" core_bad)
  matching_lines(${file} "${backends}" "" core_bad)
  matching_lines(${file} "${errno_use}" "" codes)
endforeach()
# The core's folders are layers, each including only those beneath it (and
# itself): a lower one reports, the one above decides. So no include circle
# can form between them.
set(rank_model 0)
set(rank_serial 1)
set(rank_link 1)
set(rank_guide 2)
set(rank_transfers 2)
set(rank_app 3)
foreach(file IN LISTS core_sources)
  string(REGEX MATCH "/src/([a-z]+)/" _ "${file}")
  set(own ${CMAKE_MATCH_1})
  foreach(other IN ITEMS model serial link guide transfers app)
    if(NOT other STREQUAL own AND NOT rank_${other} LESS rank_${own})
      matching_lines(${file} "${include_line}\"${other}/" " (${own}/ may include only the layers beneath it)" core_bad)
    endif()
  endforeach()
endforeach()

# --- the back ends -------------------------------------------------------------
# The program's own top folders: an include naming one of them is ours, any
# other is the system's or a toolkit's (<QWidget>, <sys/ioctl.h>). The known
# names count even where this tree lacks the folder.
file(GLOB top_entries LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
set(own_folders model app serial link transfers guide sim services cli common platform qt_program)
foreach(entry IN LISTS top_entries)
  if(IS_DIRECTORY ${SOURCE_DIR}/src/${entry})
    list(APPEND own_folders ${entry})
  endif()
endforeach()
list(REMOVE_DUPLICATES own_folders)

set(backend_bad "")
foreach(backend IN ITEMS posix qt win32)
  set(rule " (a back end includes only platform/*.h, platform/${backend}/ and common/)")
  file(GLOB_RECURSE backend_sources ${SOURCE_DIR}/src/platform/${backend}/*)
  foreach(file IN LISTS backend_sources)
    file(STRINGS ${file} includes REGEX "${include_line}[<\"]")
    set(wrong "")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "${include_line}[<\"]([^>\"]*)[>\"]" _ "${line}")
      set(path "${CMAKE_MATCH_1}")
      if(path MATCHES "(^|/)\\.\\.(/|$)")
        # Climbing out of the folder reaches whatever lies above.
        list(APPEND wrong "${path}")
      elseif(path MATCHES "^([^/]+)/(.*)$")
        set(top ${CMAKE_MATCH_1})
        set(below ${CMAKE_MATCH_2})
        if(top STREQUAL "platform")
          # An interface, or a header of this back end's own folder.
          if(below MATCHES "/" AND NOT below MATCHES "^${backend}/")
            list(APPEND wrong "${path}")
          endif()
        elseif(top IN_LIST own_folders AND NOT top STREQUAL "common")
          list(APPEND wrong "${path}")
        endif()
      endif()
    endforeach()
    list(REMOVE_DUPLICATES wrong)
    foreach(path IN LISTS wrong)
      string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${path}")
      matching_lines(${file} "${include_line}[<\"]${pattern}[>\"]" "${rule}" backend_bad)
    endforeach()
  endforeach()
endforeach()

# Each finding on a line of its own, indented so that it is not wrapped;
# SEND_ERROR fails the run once every group has been reported.
set(failed FALSE)
foreach(group IN ITEMS core_bad codes backend_bad)
  if(${group})
    list(JOIN ${group} "\n  " text)
    message(SEND_ERROR "${heading_${group}}:\n  ${text}")
    set(failed TRUE)
  endif()
endforeach()
if(NOT failed)
  message(STATUS "layers: clean")
endif()
