# Shared by the mingw-w64 toolchain files: a Windows program built on
# Debian. The including file sets ORLANT_MINGW_TRIPLE first.
#
# The -posix compilers are used because their C++ library has std::thread,
# std::mutex and std::condition_variable. Everything is linked statically
# (the C and C++ runtimes and winpthreads), so the .exe needs only DLLs that
# Windows itself ships.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ORLANT_MINGW_PROCESSOR})

set(CMAKE_C_COMPILER ${ORLANT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORLANT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORLANT_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${ORLANT_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ORLANT_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${ORLANT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built here do not run here: Wine runs them when a test asks.
set(ORLANT_GUI OFF CACHE BOOL "The Qt front end is not built for Windows")
set(ORLANT_TESTS OFF CACHE BOOL "Tests of a cross build run under Wine, when asked for")
set(ORLANT_BENCH OFF CACHE BOOL "Benchmarks are not built for Windows")
