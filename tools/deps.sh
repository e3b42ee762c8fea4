#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test the program.
set -euo pipefail
# shellcheck source=install_packages.bash
source "$(dirname "$0")/install_packages.bash"
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev googletest libbenchmark-dev
  fonts-liberation2 xvfb xauth x11-utils imagemagick xdotool
  python3 librsvg2-bin jq
  valgrind
)
install_packages "${packages[@]}"
