#!/usr/bin/env bash
# Installs the Debian 12 packages for making and checking the Debian
# package (tools/package.sh, tools/test_package.sh): Debian's own build
# tooling, lintian, the desktop entry's and the metainfo's validators, man
# to check the manual pages, bash-completion to try orlant-cli's
# completion, rsvg-convert for the icon's PNG sizes, and
# Xvfb to start the installed window program once. Only the package job
# runs this; the build itself needs only what tools/deps.sh installs.
set -euo pipefail
# shellcheck source=install_packages.bash
source "$(dirname "$0")/install_packages.bash"
packages=(
  dpkg-dev debhelper fakeroot lintian
  desktop-file-utils appstream man-db librsvg2-bin bash-completion
  xvfb xauth libglib2.0-bin xdotool imagemagick
)
install_packages "${packages[@]}"
