#!/usr/bin/env bash
# Builds the Windows programs on Debian with mingw-w64: the shipped 32-bit
# build in build-win32 and the 64-bit one (the one Wine runs) in build-win64.
# Install the compilers first with tools/deps_windows.sh.
#
#   tools/build_windows.sh [extra cmake options...]
#
# Each build is configured once and then rebuilt; the targets given in
# ORLANT_WINDOWS_TARGETS (default: all) are built.
set -euo pipefail
cd "$(dirname "$0")/.."
build_type=${CMAKE_BUILD_TYPE:-Release}
read -r -a targets <<<"${ORLANT_WINDOWS_TARGETS:-all}"
for arch in i686:build-win32 x86_64:build-win64; do
  toolchain=cmake/toolchains/mingw-${arch%%:*}.cmake
  dir=${arch##*:}
  echo "== ${dir} (${toolchain})"
  cmake -S . -B "$dir" -G Ninja --toolchain "$toolchain" -DCMAKE_BUILD_TYPE="$build_type" "$@"
  cmake --build "$dir" --target "${targets[@]}"
done
