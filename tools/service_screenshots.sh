#!/bin/bash
# Remakes the pictures of the service panel at work in docs/service:
# service-sending.png (a 64 KiB settings file part way to the unit, the
# button reading "Stop Transfer", the elapsed time counting, the strip along
# the bottom edge), service-done.png (the box that reports the end) and
# service-log.png (the log after "Get NLEC").
#
#   tools/service_screenshots.sh [BUILD_DIR] [OUTPUT_DIR]
#
# BUILD_DIR defaults to build, OUTPUT_DIR to docs/service; the program
# orlant-service-screenshots is built there first, so the pictures always
# show the current code. It works the service panel against the simulated
# readout at real speed (no serial device is opened; about half a minute)
# under Qt's offscreen platform, with its settings and files in a temporary
# directory. Needs the Liberation fonts (fonts-liberation2) for the usual
# look.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/service}

# shellcheck source=lib_screenshots.bash
source "$root/tools/lib_screenshots.bash"
take_screenshots service "$build" "$out" "$out" "the panel uses"
