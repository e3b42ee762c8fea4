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
# One thing is stood in for: the unit's CTS, which a pty cannot carry, is
# taken from what the simulator reports (the guide's speed buttons wait for
# it). drain() is the termios back end's own.
#
# Efficiency = bytes / seconds / (baud / 11), twice: from the speed button
# to the unit's count of the last byte (our clock), and from the unit's
# first byte to its last (the unit's timestamps). Goal: at least 99.5 %. A
# figure above 100.05 % cannot come from an 11-bit line and is a fault of the
# measure, not a success. Also shows the program's time from the button to
# the end of its worker against the line time, the efficiency against the
# line the simulator really paced (its bit times per byte come from the
# pty's settings), and the line settings of the pty read back halfway
# through. Exits 1 on a missed goal, a fault of the measure, or an image not
# taken in exactly.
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
        function verdict(e) {
            return e > 100.05 ? "MEASUREMENT FAULT (above the line rate)" : e >= 99.5 ? "goal met" : "goal NOT met"
        }
        END {
            eff = v["efficiency"] + 0
            unit = v["unit-efficiency"] + 0
            printf "stream at %6d baud, %s bytes, time scale %s (CTS stood in for), line time %.3f s\n",
                speed, v["bytes"], v["time-scale"], v["ideal-unit-seconds"]
            printf "  speed button to the last byte counted: %.3f s (%.3f s of the unit): %.3f %%: %s\n",
                v["seconds"], v["unit-seconds"], eff, verdict(eff)
            printf "  the unit'"'"'s clock, first byte to last: %.3f s: %.3f %%: %s\n",
                v["unit-stream-seconds"], unit, verdict(unit)
            printf "  the program, speed button to the end of its worker: %.3f s (line time %+.3f s)\n",
                v["program-seconds"], v["program-seconds"] - v["ideal-unit-seconds"]
            printf "  against the line the simulator paced (%s bit times a byte): %.3f %%\n", v["paced-bits"], v["paced-efficiency"]
            printf "  pty line settings halfway: %s\n", v["line-mid-stream"]
            printf "  unit: %s\n", v["unit"]
            exit !(eff <= 100.05 && eff >= 99.5 && unit <= 100.05 && unit >= 99.5)
        }' "$out" || status=1
done
exit "$status"
