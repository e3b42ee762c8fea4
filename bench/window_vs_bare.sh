#!/bin/bash
# The window against a bare Qt Widgets program, side by side: the time from
# process start to the first paint, and the idle CPU once up.
#
#   bench/window_vs_bare.sh [BUILD_DIR] [RUNS] [IDLE_SECONDS] [IDLE_RUNS]
#   (defaults: BUILD_DIR=build, 5 runs, 10 s, IDLE_RUNS=RUNS)
#
# The bare program (bench/bare_qt_window.cpp) is built here with the system
# compiler and pkg-config Qt6Widgets, into BUILD_DIR/bench/bare-qt-window:
# a QWidget of the window's size with the first page's labels and buttons,
# measuring its first paint with the program's own probe
# (src/platform/qt/startup_probe.cpp).
#
# First paint: orlant-download with ORLANT_BENCH_STARTUP=1 and the bare
# program, RUNS starts each, taken in turn (the order swapped every run).
# Idle CPU: orlant-download with COM1 open on orlant-readout-sim's
# pseudo-terminal (--port 1=PATH) and the bare program with a 100 ms timer,
# IDLE_RUNS of each in turn; from 2 s after each is up, the CPU of all its
# threads over IDLE_SECONDS, from the scheduler's count
# (/proc/PID/task/*/schedstat, nanoseconds); utime+stime of /proc/PID/stat
# (10 ms ticks, too coarse for a tenth of a percent) is shown beside it.
# Both on Qt's offscreen platform and, when xvfb-run is there, on Xvfb.
#
# Goals: first paint at most 1.1 times the bare program's; idle CPU with a
# port open at most 1.05 times the bare program's with its timer (ratios of
# the medians). Exits 1 when a ratio misses its goal.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# --- one platform, run under the chosen display ----------------------------
# Inside: BENCH_DIR holds the results, the programs are in the environment.
if [ "${1:-}" = "--measure" ]; then
    platform=$2
    export QT_QPA_PLATFORM=$platform
    out=$BENCH_DIR/$platform
    : >"$out.paint.window"; : >"$out.paint.bare"; : >"$out.idle.window"; : >"$out.idle.bare"
    read -r -a program_args <<<"$PROGRAM_ARGS"

    # first_paint WHAT: one start of WHAT (window or bare) to its first paint;
    # "ms kb" appended to $out.paint.WHAT.
    first_paint() {
        local what=$1 err=$BENCH_DIR/err
        local cmd=("$PROGRAM" "${program_args[@]}")
        [ "$what" = bare ] && cmd=("$BARE")
        if ! ORLANT_BENCH_STARTUP=1 timeout 60 "${cmd[@]}" >/dev/null 2>"$err"; then
            echo "bench: $what on $platform failed: $(cat "$err")" >&2
            return 1
        fi
        awk '/^first-paint-ms/ { ms = $2 } /^idle-rss-kb/ { kb = $2 }
             END { if (ms == "" || kb == "") exit 1; print ms, kb }' "$err" \
            >>"$out.paint.$what" || { echo "bench: no figures from $what" >&2; return 1; }
    }

    # cpu_ns PID: nanoseconds every thread of PID has run so far.
    cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f", s }'; }
    # cpu_ticks PID: utime + stime of the whole process, in clock ticks.
    cpu_ticks() { sed 's/.*) //' /proc/"$1"/stat | awk '{ print $12 + $13 }'; }

    # idle WHAT: starts WHAT, waits until it is up, measures IDLE_SECONDS;
    # "ns ticks" appended to $out.idle.WHAT.
    idle() {
        local what=$1 log=$BENCH_DIR/idle.log err=$BENCH_DIR/idle.err pid ready i
        : >"$log"; : >"$err"
        if [ "$what" = window ]; then
            "$PROGRAM" "${program_args[@]}" --log-file "$log" >/dev/null 2>"$err" &
            ready="opened successfully"
        else
            "$BARE" --timer >/dev/null 2>"$log" &
            ready="first-paint-ms"
        fi
        pid=$!
        for i in $(seq 1 200); do
            grep -q "$ready" "$log" 2>/dev/null && break
            sleep 0.05
        done
        if ! grep -q "$ready" "$log"; then
            kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
            echo "bench: $what on $platform never came up: $(cat "$err" "$log")" >&2
            return 1
        fi
        sleep 2  # past start-up and the first paint
        local ns0 t0 ns1 t1
        ns0=$(cpu_ns "$pid"); t0=$(cpu_ticks "$pid")
        sleep "$IDLE_SECONDS"
        ns1=$(cpu_ns "$pid"); t1=$(cpu_ticks "$pid")
        kill -TERM "$pid"; wait "$pid" 2>/dev/null || true
        echo "$((ns1 - ns0)) $((t1 - t0))" >>"$out.idle.$what"
    }

    for i in $(seq 1 "$RUNS"); do
        if ((i % 2)); then first_paint window; first_paint bare; else first_paint bare; first_paint window; fi
    done
    for i in $(seq 1 "$IDLE_RUNS"); do
        if ((i % 2)); then idle window; idle bare; else idle bare; idle window; fi
    done
    exit 0
fi

# --- the whole benchmark ----------------------------------------------------
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
idle_seconds=${3:-10}
idle_runs=${4:-$runs}
program=$build/orlant-download
sim=$build/tools/orlant-readout-sim
for needed in "$program" "$sim"; do
    [ -x "$needed" ] || { echo "bench: no $needed (build orlant-download orlant-readout-sim)" >&2; exit 1; }
done

# The bare program, built when its source is newer than it.
bare=$build/bench/bare-qt-window
mkdir -p "$build/bench"
if [ ! -x "$bare" ] || [ "$root/bench/bare_qt_window.cpp" -nt "$bare" ] ||
    [ "$root/src/platform/qt/startup_probe.cpp" -nt "$bare" ]; then
    # shellcheck disable=SC2046  # pkg-config's words are separate flags
    "${CXX:-c++}" -std=c++20 -O2 -g -fPIC -I"$root/src" \
        "$root/bench/bare_qt_window.cpp" "$root/src/platform/qt/startup_probe.cpp" \
        $(pkg-config --cflags --libs Qt6Widgets) -o "$bare"
fi

# A private place: the program's settings file, its temporary files and the
# simulator's link live here and go with it.
BENCH_DIR=$(mktemp -d "${TMPDIR:-/tmp}/orlant-window-vs-bare.XXXXXX")
sim_pid=
# shellcheck disable=SC2317  # run by the trap
cleanup() {
    if [ -n "$sim_pid" ]; then kill -TERM "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true; fi
    rm -rf "$BENCH_DIR"
}
trap cleanup EXIT
mkdir -p "$BENCH_DIR/config" "$BENCH_DIR/tmp"
mkdir -m 700 "$BENCH_DIR/runtime"
export XDG_CONFIG_HOME=$BENCH_DIR/config XDG_STATE_HOME=$BENCH_DIR/state TMPDIR=$BENCH_DIR/tmp XDG_RUNTIME_DIR=$BENCH_DIR/runtime

"$sim" --link "$BENCH_DIR/com1" --on --quiet </dev/null >"$BENCH_DIR/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do [ -e "$BENCH_DIR/com1" ] && break; sleep 0.05; done
[ -e "$BENCH_DIR/com1" ] || { echo "bench: no pseudo-terminal from the simulator" >&2; exit 1; }

# COM1 leads to the simulator; the other ports to nothing, so no default
# device is ever tried.
export BENCH_DIR RUNS=$runs IDLE_SECONDS=$idle_seconds IDLE_RUNS=$idle_runs PROGRAM=$program BARE=$bare
export PROGRAM_ARGS="--port 1=$BENCH_DIR/com1 --port 2=/nonexistent --port 3=/nonexistent --port 4=/nonexistent"

platforms=(offscreen)
bash "$0" --measure offscreen
if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 800x600x24" bash "$0" --measure xcb
    platforms+=(xcb)
fi

# stats FILE COLUMN: "min median max" of one column.
stats() {
    cut -d' ' -f"$2" "$1" | sort -n |
        awk '{ v[NR] = $1 } END { printf "%s %s %s", v[1], v[int((NR + 1) / 2)], v[NR] }'
}

missed=0
echo
echo "First paint (ms from process start; min / median / max of $runs starts)"
printf '%-10s %-18s %-18s %s\n' platform orlant-download bare-qt-window "ratio of medians (of minima)"
for p in "${platforms[@]}"; do
    read -r wmin wmed wmax <<<"$(stats "$BENCH_DIR/$p.paint.window" 1)"
    read -r bmin bmed bmax <<<"$(stats "$BENCH_DIR/$p.paint.bare" 1)"
    ratio=$(awk -v a="$wmed" -v b="$bmed" 'BEGIN { printf "%.2f", a / b }')
    ratio_min=$(awk -v a="$wmin" -v b="$bmin" 'BEGIN { printf "%.2f", a / b }')
    printf '%-10s %-18s %-18s %s (%s)   goal 1.10\n' "$p" "$wmin / $wmed / $wmax" \
        "$bmin / $bmed / $bmax" "$ratio" "$ratio_min"
    awk -v r="$ratio" 'BEGIN { exit !(r > 1.10) }' && missed=1
    echo "  runs: window $(cut -d' ' -f1 "$BENCH_DIR/$p.paint.window" | paste -sd,)" \
        " bare $(cut -d' ' -f1 "$BENCH_DIR/$p.paint.bare" | paste -sd,)"
    echo "  idle resident kB (median): window $(stats "$BENCH_DIR/$p.paint.window" 2 | cut -d' ' -f2)" \
        " bare $(stats "$BENCH_DIR/$p.paint.bare" 2 | cut -d' ' -f2)"
done

echo
echo "Idle CPU over $idle_seconds s (ms of CPU, all threads; min / median / max of $idle_runs runs)"
printf '%-10s %-24s %-24s %s\n' platform "orlant-download (COM1)" "bare-qt-window (timer)" "ratio of medians"
for p in "${platforms[@]}"; do
    ms() { awk '{ printf "%.2f\n", $1 / 1e6 }' "$1" >"$1.ms"; stats "$1.ms" 1; }
    read -r wmin wmed wmax <<<"$(ms "$BENCH_DIR/$p.idle.window")"
    read -r bmin bmed bmax <<<"$(ms "$BENCH_DIR/$p.idle.bare")"
    ratio=$(awk -v a="$wmed" -v b="$bmed" 'BEGIN { printf "%.2f", a / b }')
    printf '%-10s %-24s %-24s %s   goal 1.05\n' "$p" "$wmin / $wmed / $wmax" \
        "$bmin / $bmed / $bmax" "$ratio"
    awk -v r="$ratio" 'BEGIN { exit !(r > 1.05) }' && missed=1
    echo "  runs ms: window $(paste -sd, "$BENCH_DIR/$p.idle.window.ms")" \
        " bare $(paste -sd, "$BENCH_DIR/$p.idle.bare.ms")"
    echo "  utime+stime ticks: window $(cut -d' ' -f2 "$BENCH_DIR/$p.idle.window" | paste -sd,)" \
        " bare $(cut -d' ' -f2 "$BENCH_DIR/$p.idle.bare" | paste -sd,)"
    awk -v a="$wmed" -v s="$idle_seconds" 'BEGIN { printf "  window median: %.3f %% of one core\n", a / s / 10 }'
done
exit "$missed"
