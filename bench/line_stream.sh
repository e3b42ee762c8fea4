#!/bin/bash
# The software image as a technician streams it: the program's window,
# shell, linked image and termios back end, the guide clicked through to the
# speed, against orlant-readout-sim on a pseudo-terminal (see
# bench/line_stream_driver.cpp), at 115 200 and at 57 600.
#
#   bench/line_stream.sh [BUILD_DIR] [BYTES] [TIME_SCALE] [SPEEDS]
#
# BYTES: the start of the linked software image only (default: all of it,
# 2 229 360 bytes with the placeholder: 213 s at 115 200, 426 s at 57 600);
# TIME_SCALE: the unit and its line that many times faster (default 1).
#
# Efficiency = bytes / seconds / (baud / 11), from the speed button to the
# unit's count of the last byte. Goal: at least 99.5 %. A figure above
# 100.05 % cannot come from an 11-bit line and is a fault of the measure, not
# a success. Also shows the efficiency against the line the simulator really
# paced (its bit times per byte come from the pty's settings), and the line
# settings of the pty read back halfway through. Exits 1 on a missed goal, a
# fault of the measure, or an image not taken in exactly.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
bytes=${2:-0}
scale=${3:-1}
speeds=${4:-115200 57600}
driver=$build/bench/orlant-stream-line-driver
sim=$build/tools/orlant-readout-sim
for p in "$driver" "$sim"; do
    [ -x "$p" ] || { echo "bench: no program at $p (build it first)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orlant-line-stream.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen TMPDIR=$work

# The line settings the program asks for at the stream's speed, from its own
# tcsetattr() calls (a short, sped-up run under strace): the pty keeps
# neither PARENB nor what the program leaves out of it.
if command -v strace >/dev/null; then
    strace -f -qq -e trace=ioctl -e signal=none -o "$work/ioctl" \
        "$driver" "$sim" 115200 20000 10 >/dev/null 2>&1 || true
    asked=$(grep -E 'TCSETS.*B115200' "$work/ioctl" | head -n 1 | grep -oE 'c_iflag=[^,]*|c_cflag=[^,]*' | tr '\n' ' ')
    echo "program's tcsetattr at 115200: ${asked:-not seen}"
fi

status=0
for speed in $speeds; do
    out=$work/$speed.out
    if ! "$driver" "$sim" "$speed" "$bytes" "$scale" >"$out" 2>"$work/$speed.err"; then
        echo "bench: the stream at $speed failed:" >&2
        grep -v XDG_RUNTIME_DIR "$work/$speed.err" >&2 || true
        status=1
        continue
    fi
    awk -v speed="$speed" '
        { v[$1] = substr($0, length($1) + 2) }
        END {
            eff = v["efficiency"] + 0
            verdict = eff > 100.05 ? "MEASUREMENT FAULT (above the line rate)" : eff >= 99.5 ? "goal met" : "goal NOT met"
            printf "stream at %6d baud, %s bytes, time scale %s: %.3f s (%.3f s of the unit, ideal %.3f s): %.2f %% of the line rate: %s\n",
                speed, v["bytes"], v["time-scale"], v["seconds"], v["unit-seconds"], v["ideal-unit-seconds"], eff, verdict
            printf "  against the line the simulator paced (%s bit times a byte): %.2f %%\n", v["paced-bits"], v["paced-efficiency"]
            printf "  pty line settings halfway: %s\n", v["line-mid-stream"]
            printf "  unit: %s\n", v["unit"]
            exit !(eff <= 100.05 && eff >= 99.5)
        }' "$out" || status=1
done
exit "$status"
