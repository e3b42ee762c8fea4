# 64-bit Windows, built with mingw-w64 on Debian: the build that Wine
# (wine64) runs for the smoke tests.
#   cmake -S . -B build-win64 -G Ninja --toolchain cmake/toolchains/mingw-x86_64.cmake
set(ORLANT_MINGW_TRIPLE x86_64-w64-mingw32)
set(ORLANT_MINGW_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
