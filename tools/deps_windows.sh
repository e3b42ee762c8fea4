#!/usr/bin/env bash
# Installs the Debian 12 packages for the Windows build: the mingw-w64 cross
# compilers for i686 (the shipped 32-bit program) and x86_64, and Wine with
# Xvfb to run the x86_64 programs. Only the job that builds for Windows runs
# this; tools/deps.sh stays free of it, so the Linux job never pays for it.
#
# The -posix variants of the compilers are the ones whose C++ library has
# std::thread, std::mutex and std::condition_variable (winpthreads); the
# -win32 variants lack them.
set -euo pipefail
# shellcheck source=install_packages.bash
source "$(dirname "$0")/install_packages.bash"
packages=(
  cmake ninja-build
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64
  wine wine64 xvfb xauth x11-utils imagemagick python3
)
install_packages "${packages[@]}"
