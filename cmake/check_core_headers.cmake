# Fails when a core source includes a toolkit or operating-system header, or
# uses the system's error codes. The core speaks to the platform only through
# src/platform/*.h, and knows failures only by their ErrorKind.
cmake_minimum_required(VERSION 3.16)
file(GLOB_RECURSE sources
  ${SOURCE_DIR}/src/app/* ${SOURCE_DIR}/src/serial/* ${SOURCE_DIR}/src/link/*
  ${SOURCE_DIR}/src/transfers/* ${SOURCE_DIR}/src/guide/*)
set(forbidden "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]*|Qt[A-Za-z]*/.*|windows\\.h|unistd\\.h|fcntl\\.h|termios\\.h|poll\\.h|pthread\\.h|spawn\\.h|dirent\\.h|sys/.*|linux/.*|asm/.*)[>\"]")
set(errno_names "errno|E(NOENT|BADF|BUSY|ACCES|PERM|INVAL|IO|NXIO|NODEV|TIMEDOUT|AGAIN|WOULDBLOCK|INTR|NOTTY|NOTSUP|OPNOTSUPP|ISDIR|NOTDIR|ROFS|NOSPC|EXIST|PIPE)")
set(errno_use "(^|[^A-Za-z0-9_])(${errno_names})([^A-Za-z0-9_]|$)|#[ \t]*include[ \t]*<(cerrno|errno\\.h)>")
# Nor a back end, the simulated readout or a front end's helpers: the core
# reaches them only through the platform interfaces.
set(backends "^[ \t]*#[ \t]*include[ \t]*\"(platform/(posix|qt|win32)/|sim/|common/|cli/)")
set(bad "")
set(codes "")
foreach(file IN LISTS sources)
  file(STRINGS ${file} lines REGEX "${forbidden}")
  foreach(line IN LISTS lines)
    list(APPEND bad "${file}: ${line}")
  endforeach()
  file(STRINGS ${file} lines REGEX "${backends}")
  foreach(line IN LISTS lines)
    list(APPEND bad "${file}: ${line}")
  endforeach()
  file(STRINGS ${file} lines REGEX "${errno_use}")
  foreach(line IN LISTS lines)
    list(APPEND codes "${file}: ${line}")
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "The core must not include platform headers or back ends:\n${text}")
endif()
if(codes)
  list(JOIN codes "\n" text)
  message(FATAL_ERROR "The core must not use the system's error codes (test ErrorKind):\n${text}")
endif()
message(STATUS "core headers: clean")
