#!/usr/bin/env bash
# orlant-cli stopped from outside in the middle of its work: a hang-up
# (SIGHUP, as when an SSH session drops: often twice, the kernel's and the
# shell's), SIGTERM and Ctrl-C (SIGINT). Each stops the running operation
# as its Stop button would: the halt and the program's last lines are
# printed, the JSON record ends the output, the bitmap's work file is gone
# from the (private) temporary folder, what a fetch had received is kept,
# and the exit status is 128 and the signal's number.
# Usage: signals_cli.sh BUILD_DIR
set -uo pipefail

build_dir=$(cd "${1:?usage: signals_cli.sh BUILD_DIR}" && pwd)
# shellcheck source=lib/cli.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.bash"
# A private temporary folder: the bitmap's work file is made there.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
cd "$work" || exit 1

start_unit unit
on_unit=(--port "1=$work/unit")

# What the unit holds to be fetched, sent at full speed; then every answer
# comes a quarter of a second late, so each transfer runs for a while.
python3 -c '
import sys
sys.stdout.buffer.write(bytes(range(256)) * 12)' >settings.bin
run 0 "${on_unit[@]}" send settings settings.bin
for i in $(seq 40); do printf '%d 0.%04d\r\n' $((i * 250)) "$i"; done >long.txt
run 0 "${on_unit[@]}" nlec send long.txt
python3 -c 'print(", ".join("0x%02x" % (i % 256) for i in range(6000)))' >big.txt
echo "delay 250" >&"$keys_fd"

# stop SIGNAL...: sends each signal to the program start_cli started, then
# waits for it to end; its exit status is left in $code.
stop() {
  for signal in "$@"; do kill -s "$signal" "$cli_pid"; done
  wait "$cli_pid"
  code=$?
}

# expect_stopped_record: the last line of $work/out is the record of a
# stopped operation; its bytes are printed.
expect_stopped_record() {
  python3 - "$work/out" <<'PY' || fail "no record of a stopped operation: $(tail -2 "$work/out")"
import json, sys
record = json.loads(open(sys.argv[1]).read().splitlines()[-1])
assert record["result"] == "stopped", record
print("null" if record["bytes"] is None else record["bytes"])
PY
}

# Each row: the signals sent, the exit status wanted, the command, the
# line to wait for before the signal, the halt line, the file (a fetch
# keeps what arrived in it; a send reports what went out of it).
cases=(
  "HUP HUP|129|send bitmap big.txt|Sending Bitmap File...|Bitmap transfer halted.|"
  "TERM|143|get settings part.bin|Getting Binary file...|Settings transfer halted.|part.bin"
  "INT|130|send settings settings.bin|Sending Settings...|Settings transfer halted.|"
  "HUP|129|nlec get part.txt|Getting NLEC...|Nlec transfer halted.|part.txt"
)
for row in "${cases[@]}"; do
  IFS='|' read -r signals want args started halted fetched <<<"$row"
  rm -f part.bin part.txt part.bin.part part.txt.part
  # shellcheck disable=SC2086
  start_cli "${on_unit[@]}" --json $args
  pids+=("$cli_pid")
  wait_for_text "$work/out" "$started" || fail "$args did not start"
  # A few exchanges, so that something has gone out or come in.
  sleep 1.2
  # shellcheck disable=SC2086
  stop $signals
  [ "$code" = "$want" ] || fail "$args stopped by $signals: exit $code, wanted $want"
  expect_out "$halted"
  expect_err "Stopped."
  bytes=$(expect_stopped_record) || exit 1
  if [ -n "$fetched" ]; then
    # What had arrived is kept as FILE.part (no FILE is made), and the
    # record says how much and where.
    [ ! -e "$fetched" ] || fail "$args stopped: $fetched was made"
    [ "$bytes" = "$(stat -c %s "$fetched.part")" ] ||
      fail "$args: record says $bytes bytes, the part holds $(stat -c %s "$fetched.part")"
    python3 - "$work/out" "$fetched.part" <<'PY' || fail "$args: the record does not name the part"
import json, sys
assert json.loads(open(sys.argv[1]).read().splitlines()[-1])["part"] == sys.argv[2]
PY
  else
    # A send reports what went out before the stop, whole chunks of 128
    # bytes each, not the file's size.
    file=${args##* }
    [ "$bytes" -gt 0 ] && [ $((bytes % 128)) = 0 ] && [ "$bytes" -lt "$(stat -c %s "$file")" ] ||
      fail "$args stopped: the record says $bytes bytes went out"
  fi
  [ -z "$(ls -A "$TMPDIR")" ] || fail "$args stopped by $signals left $(ls -A "$TMPDIR")"
  # The unit's answer to the last frame lands on the closed port.
  sleep 0.5
done

# A download stopped by a hang-up, against the simulated unit in process.
start_cli --simulate-auto 115200 --json download software
pids+=("$cli_pid")
wait_for_text "$work/out" "Loading new software" 150 || fail "the download did not start"
stop HUP
[ "$code" = 129 ] || fail "a download stopped by a hang-up: exit $code, wanted 129"
expect_out "Download stopped after"
expect_err "Stopped."
expect_stopped_record >/dev/null

# A monitor ends at Ctrl-C with 0 (the way it ends); at a hang-up or
# SIGTERM it is stopped.
for row in "HUP|129|stopped" "TERM|143|stopped" "INT|0|done"; do
  IFS='|' read -r signal want result <<<"$row"
  start_cli "${on_unit[@]}" --json monitor
  pids+=("$cli_pid")
  wait_for_text "$work/out" "until Ctrl-C" || fail "the monitor did not start"
  stop "$signal"
  [ "$code" = "$want" ] || fail "a monitor stopped by $signal: exit $code, wanted $want"
  python3 - "$work/out" "$result" <<'PY' || fail "monitor's record after $signal"
import json, sys
record = json.loads(open(sys.argv[1]).read().splitlines()[-1])
assert record["result"] == sys.argv[2], record
PY
done

echo "PASS"
