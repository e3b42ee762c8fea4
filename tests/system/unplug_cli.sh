#!/usr/bin/env bash
# orlant-cli when the unit's end of the cable goes away in the middle of a
# fetch or a download: the standalone simulated unit (its pseudo-terminal's
# master side) is killed once part of the file has arrived, or part of the
# image has gone out, as when the adapter is pulled out. The program must
# end within a bound, with exit status 1 and the JSON result "port lost",
# say that the port was lost and what to do, and keep what had arrived of
# a fetch as FILE.part, naming it, with FILE untouched.
# Usage: unplug_cli.sh BUILD_DIR
set -uo pipefail

build_dir=$(cd "${1:?usage: unplug_cli.sh BUILD_DIR}" && pwd)
# shellcheck source=lib/cli.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.bash"
cd "$work" || exit 1

# How long the program may take to end once the unit is gone (it ends on
# the receive thread's news, well within a tick or two).
bound_tenths=50

# pull_unit WHAT: the unit ($unit_pid) goes away; the program ($cli_pid)
# must end by itself within the bound, with exit status 1.
pull_unit() {
  kill -KILL "$unit_pid"
  wait "$unit_pid" 2>/dev/null
  for _ in $(seq "$bound_tenths"); do
    kill -0 "$cli_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$cli_pid" 2>/dev/null; then
    kill -KILL "$cli_pid"
    fail "$1: still running $((bound_tenths / 10)) s after the unit went away"
  fi
  wait "$cli_pid"
  code=$?
  [ "$code" = 1 ] || fail "$1 after the unit went away: exit $code, wanted 1"
}

# Each row: the unit's name, what is first sent to it, the file it holds
# then, the fetch's arguments, its file, the bytes to wait for (more than
# one piece), the halt line.
python3 -c '
import sys
sys.stdout.buffer.write(bytes(range(256)) * 12)' >settings.bin
for i in $(seq 40); do printf '%d 0.%04d\r\n' $((i * 250)) "$i"; done >long.txt
cases=(
  "u1|send settings settings.bin|settings.bin|get settings|part.bin|300|Settings transfer halted."
  "u2|nlec send long.txt|long.txt|nlec get|part.txt|60|Nlec transfer halted."
)
for row in "${cases[@]}"; do
  IFS='|' read -r name send whole fetch part enough halted <<<"$row"
  start_unit "$name"
  # shellcheck disable=SC2086
  run 0 --port "1=$work/$name" $send
  # Slow answers, so that the fetch is under way for a while.
  echo "delay 200" >&"$keys_fd"

  # shellcheck disable=SC2086
  start_cli --port "1=$work/$name" --json $fetch "$part"
  pids+=("$cli_pid")
  for _ in $(seq 100); do
    [ "$(fetched_so_far "$part")" -gt "$enough" ] && break
    sleep 0.1
  done
  [ "$(fetched_so_far "$part")" -gt "$enough" ] || fail "$fetch: nothing arrived"
  pull_unit "$fetch"

  expect_out "Device Com1 stopped responding and was closed (cable or adapter removed?).  Select the port again."
  expect_out "$halted"
  [ ! -e "$part" ] || fail "$fetch: a file was made under the name asked for"
  size=$(stat -c %s "$part.part")
  expect_out "$size bytes received so far are kept in $part.part."
  expect_out "The transfer did not complete: the port was lost."
  expect_out "select the port again, then start the transfer again."
  grep -qF "Retry count exceeded" "$work/out" && fail "$fetch: resent into the lost port"
  python3 - "$work/out" "$size" "$part.part" <<'PY' || fail "$fetch: JSON record"
import json, sys
record = json.loads(open(sys.argv[1]).read().splitlines()[-1])
assert record["result"] == "port lost", record
assert record["bytes"] == int(sys.argv[2]), record
assert record["part"] == sys.argv[3], record
PY
  # What had arrived is kept: the start of what the unit holds (a text
  # fetched back with CR LF line ends, as it was sent here).
  if [ "$size" -ge "$(stat -c %s "$whole")" ]; then
    fail "$fetch: $size bytes kept of $(stat -c %s "$whole")"
  fi
  cmp -s -n "$size" "$part.part" "$whole" || fail "$fetch: the part kept is not the start of the file"
done

# A download: the bootloader streamed at 115 200 in real time (some 20 s),
# the unit gone after the first second; or the unit gone while the program
# waits for its CTS. Each row: the options, the line to wait for.
download_cases=(
  "--no-wait --yes|Loading new bootloader"
  "|Device Com1 opened successfully."
)
for row in "${download_cases[@]}"; do
  IFS='|' read -r options started <<<"$row"
  rm -f "$work/menu"
  "$sim" --link "$work/menu" --menu --speed 115200 </dev/null >"$work/menu.log" 2>&1 &
  unit_pid=$!
  pids+=("$unit_pid")
  wait_for_link "$work/menu" || fail "no pseudo-terminal from the simulator in its menu"
  # shellcheck disable=SC2086
  start_cli --port "1=$work/menu" $options --json download bootloader
  pids+=("$cli_pid")
  wait_for_text "$work/out" "$started" || fail "download $options did not start"
  sleep 1
  pull_unit "download $options"
  expect_out "Device Com1 stopped responding and was closed"
  python3 - "$work/out" <<'PY' || fail "download $options: JSON record"
import json, sys
record = json.loads(open(sys.argv[1]).read().splitlines()[-1])
assert record["command"] == "download" and record["result"] == "port lost", record
PY
done

echo "PASS"
