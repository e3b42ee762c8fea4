#!/usr/bin/env bash
# orlant-cli as a process: downloads and the erase against the simulated
# readout in process and, through the real termios back end, against the
# standalone one on a pseudo-terminal; its exit codes for usage errors, a
# port that does not open, and Ctrl-C.
# Usage: cli.sh BUILD_DIR
set -uo pipefail

build_dir=${1:?usage: cli.sh BUILD_DIR}
cli="$build_dir/orlant-cli"
sim="$build_dir/tools/orlant-readout-sim"
for tool in "$cli" "$sim"; do
  [ -x "$tool" ] || { echo "FAIL: $tool not built"; exit 1; }
done

# shellcheck source=lib/background.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/background.bash"
# A private settings file, so the user's remembered port is never read;
# every run below names its device or uses the simulated unit.
export XDG_CONFIG_HOME="$work/config"

fail() { echo "FAIL: $*"; [ -f "$work/out" ] && cat "$work/out" "$work/err"; exit 1; }

# run EXPECTED_CODE ARGS...: runs the program with no terminal, output in
# $work/out and $work/err.
run() {
  local want=$1; shift
  "$cli" "$@" </dev/null >"$work/out" 2>"$work/err"
  local code=$?
  [ "$code" = "$want" ] || fail "orlant-cli $* exited $code, wanted $want"
}

expect_out() { grep -qF -- "$1" "$work/out" || fail "\"$1\" not printed"; }

bootloader_bytes=247872

# --- against the simulated unit, in process, 50 times faster ---------------
fast=(--simulate-time-scale 50)
run 0 --simulate-auto 115200 "${fast[@]}" download bootloader
expect_out "Done loading."
expect_out "$bootloader_bytes bytes sent."

run 0 --simulate-auto 57600 "${fast[@]}" --json --quiet download bootloader --baud 57600
python3 - "$work/out" "$bootloader_bytes" <<'PY' || fail "JSON record"
import json, sys
lines = open(sys.argv[1]).read().splitlines()
record = json.loads(lines[-1])
want = {"command": "download", "image": "bootloader", "bytes": int(sys.argv[2]),
        "baud": 57600, "resends": 0, "result": "done"}
assert all(record[k] == v for k, v in want.items()), record
assert record["seconds"] > 0, record
# --quiet: no log lines, only the result and the record.
assert "Done loading." not in lines, lines
PY
# Nothing of a progress bar without a terminal.
[ ! -s "$work/err" ] || fail "stderr not empty without a terminal"

run 0 --simulate-auto menu "${fast[@]}" --yes erase
expect_out "Done erasing user storage."
run 2 --simulate-auto menu "${fast[@]}" erase
grep -qF -- "--yes" "$work/err" || fail "erase without --yes does not say to add it"

# --- usage ---------------------------------------------------------------
for args in "--bogus ports" "frobnicate" "download" "download firmware" \
            "download software --baud 9600" "--com 0 ports" "ports --baud 57600" \
            "--port 1 ports" "--port 1=/dev/null --no-wait download software"; do
  # shellcheck disable=SC2086
  run 2 $args
done

# --- a port that cannot be opened ------------------------------------------
run 3 --port 1=/nonexistent --no-wait download software --baud 38400
expect_out "Unable to open com port."
expect_out "There is no device /nonexistent."
# --com picks the port instead of the remembered one.
run 3 --com 2 --port 2=/nonexistent erase --yes
expect_out "Opening Device Com2 ..."

# --- ports: every COM number named, so no built-in port is ever opened -------
run 0 --port 1="$work/none1" --port 2="$work/none2" --port 3=/dev/null --port 4="$work/none4" ports
grep -q "^COM1 .*cannot be opened" "$work/out" || fail "COM1 said to open"
[ "$(grep -c '^COM' "$work/out")" = 4 ] || fail "not four ports listed"

# --- the standalone simulator on a pseudo-terminal (no modem lines) ---------
"$sim" --link "$work/com1" --menu --speed 115200 --time-scale 20 </dev/null >"$work/sim.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -L "$work/com1" ] && break; sleep 0.1; done
[ -L "$work/com1" ] || fail "no pseudo-terminal from the simulator"
run 0 --port 1="$work/com1" --no-wait --yes --json download bootloader
expect_out "$bootloader_bytes bytes sent."
for _ in $(seq 100); do
  grep -qF "finished taking in the data: $bootloader_bytes bytes (0 garbled)" "$work/sim.out" && break
  sleep 0.1
done
grep -qF "finished taking in the data: $bootloader_bytes bytes (0 garbled)" "$work/sim.out" ||
  { cat "$work/sim.out" | tail -5; fail "the unit did not count the bootloader whole"; }

# --- Ctrl-C during a download at real time -----------------------------------
"$cli" --simulate-auto 115200 download software </dev/null >"$work/out" 2>"$work/err" &
cli_pid=$!
for _ in $(seq 100); do grep -qF "Loading new software" "$work/out" && break; sleep 0.1; done
grep -qF "Loading new software" "$work/out" || fail "the download did not start"
kill -INT "$cli_pid"
wait "$cli_pid"
code=$?
[ "$code" = 130 ] || fail "Ctrl-C: exit $code, wanted 130"
expect_out "Download stopped after"

echo "PASS"
