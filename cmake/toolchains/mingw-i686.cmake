# The shipped program: 32-bit Windows, built with mingw-w64 on Debian
# (tools/deps_windows.sh installs the compilers).
#   cmake -S . -B build-win32 -G Ninja --toolchain cmake/toolchains/mingw-i686.cmake
set(ORLANT_MINGW_TRIPLE i686-w64-mingw32)
set(ORLANT_MINGW_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
