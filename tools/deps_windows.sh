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
packages=(
  cmake ninja-build
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64
  wine wine64 xvfb xauth
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
