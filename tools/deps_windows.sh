#!/usr/bin/env bash
# Installs the Debian 12 packages for the Windows build: the mingw-w64 cross
# compilers for i686 (the shipped 32-bit program) and x86_64, Wine with Xvfb
# to run both (wine32 from the i386 architecture for the i686 programs,
# wine64 for the x86_64 ones), and NSIS for the installer. Only the job that builds for Windows runs
# this; tools/deps.sh stays free of it, so the Linux job never pays for it.
#
# The -posix variants of the compilers are the ones whose C++ library has
# std::thread, std::mutex and std::condition_variable (winpthreads); the
# -win32 variants lack them.
set -euo pipefail
# shellcheck source=install_packages.bash
source "$(dirname "$0")/install_packages.bash"
# wine32 is an i386 package: the architecture must be known to dpkg first.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd dpkg --add-architecture i386
  $sudo_cmd apt-get update -qq
fi
packages=(
  cmake ninja-build
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64
  wine wine64 wine32:i386 xvfb xauth x11-utils imagemagick librsvg2-bin python3
  nsis zip
)
install_packages "${packages[@]}"
