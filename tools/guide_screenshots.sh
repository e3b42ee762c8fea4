#!/bin/bash
# Remakes the pictures of the download guide's pages in docs/guide: page-1.png
# to page-8.png, page-4-waiting.png (the speed choice before the unit is
# ready) and simulated-readout.png (the unit's window at the end, showing the
# count that page 8 reports).
#
#   tools/guide_screenshots.sh [BUILD_DIR] [TIME_SCALE]
#
# BUILD_DIR defaults to build; the program orlant-guide-screenshots is built
# there first, so the pictures always show the current code. It walks the
# guide against the simulated readout (no serial device is opened) under
# Qt's offscreen platform, with its settings in a temporary directory. Needs
# the Liberation fonts (fonts-liberation2) for the usual look.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
scale=${2:-100}

# shellcheck source=lib_screenshots.bash
source "$root/tools/lib_screenshots.bash"
take_screenshots guide "$build" "$root/docs/guide" docs/guide "the pages use" "$scale"
