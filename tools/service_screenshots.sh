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
program=$build/tools/orlant-service-screenshots

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target orlant-service-screenshots
[ -n "$(fc-list "Liberation Sans" 2>/dev/null)" ] ||
    echo "service_screenshots: warning: Liberation Sans not installed, the panel uses a fallback font" >&2

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orlant-service-shots.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config" "$scratch/tmp" "$scratch/runtime" "$scratch/out"
chmod 700 "$scratch/runtime"

# Into a scratch directory first: a run that stops half way leaves the
# pictures in the output directory as they were. The offscreen platform's
# remark about size hints is noise.
status=0
XDG_CONFIG_HOME="$scratch/config" TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/runtime" \
    QT_QPA_PLATFORM=offscreen timeout 300 "$program" "$scratch/out" 2>"$scratch/stderr" || status=$?
grep -v "does not support propagateSizeHints" "$scratch/stderr" >&2 || true
[ "$status" -eq 0 ] || { echo "service_screenshots: the run failed; $out left as it was" >&2; exit 1; }

pictures=("$scratch"/out/*.png)
mkdir -p "$out"
cp "${pictures[@]}" "$out"/
echo "service_screenshots: ${#pictures[@]} pictures in $out"
