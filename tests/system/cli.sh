#!/usr/bin/env bash
# orlant-cli as a process: downloads and the erase against the simulated
# readout in process and, through the real termios back end, against the
# standalone one on a pseudo-terminal; the frame commands (code19, monitor)
# against a unit's end played by tests/system/lib/pty_peer.py; its exit codes
# for usage errors, a port that does not open, a port that goes away, and
# Ctrl-C.
# Usage: cli.sh BUILD_DIR
set -uo pipefail

build_dir=${1:?usage: cli.sh BUILD_DIR}
# shellcheck source=lib/cli.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.bash"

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
            "--port 1 ports" "--port 1=/dev/null --no-wait download software --baud 57600" \
            "monitor --seconds 0" "monitor --seconds abc" "monitor --seconds -1" \
            "monitor --seconds 1.5" "code19 --seconds 1" "--no-wait code19"; do
  # shellcheck disable=SC2086
  run 2 $args
done
run 2 monitor --seconds 0
grep -qF -- "--seconds takes a whole number of seconds" "$work/err" || fail "--seconds 0 not explained"
run 0 --help
expect_out "code19"
expect_out "monitor [--seconds N]"

# --- a port that cannot be opened ------------------------------------------
# --no-wait streams the software image at 38 400 without being told.
run 3 --port 1=/nonexistent --json --no-wait download software
expect_out "Unable to open com port."
expect_out "There is no device /nonexistent."
expect_record 'result="port not opened"' baud=38400 'image="software"'
# The box goes on with the advice for the cause, never a guess at another.
expect_out "Unable to open the selected com port."
grep -qF "Another device may be using the port" "$work/out" && fail "the box guessed the cause"
[ "$(grep -c "There is no device /nonexistent" "$work/out")" = 1 ] || fail "the advice was said twice"
# --quiet shows no log: the box says it all, as the error.
run 3 --quiet --port 1=/nonexistent code19
expect_err "Unable to open the selected com port.  There is no device /nonexistent. Plug in the adapter"
# --com picks the port instead of the remembered one.
run 3 --com 2 --port 2=/nonexistent erase --yes
expect_out "Opening Device Com2 ..."
for command in code19 monitor; do
  run 3 --port 1=/nonexistent $command
  expect_out "Unable to open com port."
done

# The window program remembered COM2: one --port names the port meant;
# with two, or with --com, the choice stays as it was.
settings_dir="$XDG_CONFIG_HOME/orlant-download"
mkdir -p "$settings_dir"
printf '[SOFTWARE\\Kestrum\\DalvoCommPort]\nPortId=2\n' >"$settings_dir/settings.ini"
cp "$settings_dir/settings.ini" "$work/settings.before"
port_choice_cases=(
  "--port 1=/nonexistent1|Com1"
  "--port 3=/nonexistent3|Com3"
  "--port 1=/nonexistent1 --port 2=/nonexistent2|Com2"
  "--com 4 --port 1=/nonexistent1 --port 4=/nonexistent4|Com4"
)
for row in "${port_choice_cases[@]}"; do
  # shellcheck disable=SC2086
  run 3 ${row%%|*} code19
  expect_out "Opening Device ${row#*|} ..."
done
cmp -s "$settings_dir/settings.ini" "$work/settings.before" || fail "the remembered port was changed"
rm -r "$settings_dir"

# A command that asks first, with no --yes and no terminal, is refused
# before any port is touched.
for args in "--yes erase" "download bootloader --no-wait --yes"; do
  # shellcheck disable=SC2086
  run 2 --port 1=/nonexistent --json ${args/--yes/}
  expect_err "asks for confirmation: add --yes"
  grep -qF "Opening Device" "$work/out" && fail "$args without --yes opened the port"
  expect_record 'result="not confirmed"'
done

# --- ports: every COM number named, so no built-in port is ever opened -------
run 0 --port 1="$work/none1" --port 2="$work/none2" --port 3=/dev/null --port 4="$work/none4" --json ports
grep -q "^COM1 .*cannot be opened" "$work/out" || fail "COM1 said to open"
[ "$(grep -c '^COM' "$work/out")" = 4 ] || fail "not four ports listed"
python3 - "$work/out" "$work" <<'PY' || fail "ports' JSON record"
import json, sys
record = json.loads(open(sys.argv[1]).read().splitlines()[-1])
assert record["command"] == "ports" and record["result"] == "done", record
ports = record["ports"]
assert [p["com"] for p in ports] == [1, 2, 3, 4], ports
assert [p["device"] for p in ports] == [sys.argv[2] + "/none1", sys.argv[2] + "/none2", "/dev/null", sys.argv[2] + "/none4"], ports
assert not any(p["opens"] for p in ports), ports
assert "No such file or directory" in ports[0]["why"] and "Plug in the adapter" in ports[0]["why"], ports
assert "not a serial device" in ports[2]["why"], ports
PY

# --- the standalone simulator on a pseudo-terminal (no modem lines) ---------
# In real time, as a technician tries it: a pseudo-terminal reports no output
# queue, so only the program's own account of the line's time keeps the
# switch back to 38 400 from garbling the image's tail.
"$sim" --link "$work/com1" --menu --speed 115200 </dev/null >"$work/sim.out" 2>&1 &
pids+=($!)
wait_for_link "$work/com1" || fail "no pseudo-terminal from the simulator"
run 0 --port 1="$work/com1" --no-wait --yes --json download bootloader
expect_out "$bootloader_bytes bytes sent."
# The time it reports is never shorter than the line's at 115 200 baud.
python3 - "$work/out" "$bootloader_bytes" <<'PY' || fail "a rate above the line's"
import json, sys
record = json.loads(open(sys.argv[1]).read().splitlines()[-1])
assert record["seconds"] >= int(sys.argv[2]) * 11 / 115200, record
PY
wait_for_text "$work/sim.out" "finished taking in the data: $bootloader_bytes bytes (0 garbled)" ||
  { tail -5 "$work/sim.out"; fail "the unit did not count the bootloader whole"; }

# --- the system console is never opened ----------------------------------------
# The kernel's list of consoles comes from a sysfs of this test's own, which
# names the simulator's pseudo-terminal; COM1 leads there through a link.
sysfs="$work/sysfs"
mkdir -p "$sysfs/class/tty/console"
console=$(readlink -f "$work/com1")
echo "tty0 ${console#/dev/}" >"$sysfs/class/tty/console/active"
export ORLANT_SYSFS_ROOT="$sysfs"
sim_lines=$(wc -l <"$work/sim.out")
run 3 --port 1="$work/com1" --json code19
expect_out "$work/com1 ($console) is this computer's system console"
expect_out "The system console is never opened as the unit's port"
expect_record 'result="port not opened"'
# Named in the settings file, and listed by ports: shown, not tried.
mkdir -p "$settings_dir"
printf '[SOFTWARE\\Kestrum\\DalvoCommPort\\Devices]\nCom1=%s\nCom2=%s\nCom3=%s\nCom4=%s\n' \
  "$work/com1" "$work/none2" "$work/none3" "$work/none4" >"$settings_dir/settings.ini"
run 3 code19
expect_out "is this computer's system console"
run 0 --json ports
grep -qxF "COM1  $work/com1  the system console, not used" "$work/out" ||
  fail "ports did not show COM1 as the system console"
python3 - "$work/out" <<'PY' || fail "ports' JSON record of the console"
import json, sys
ports = json.loads(open(sys.argv[1]).read().splitlines()[-1])["ports"]
assert ports[0]["opens"] is False and ports[0]["why"] == "the system console, not used", ports
PY
rm -r "$settings_dir"
unset ORLANT_SYSFS_ROOT
sleep 0.3
[ "$(wc -l <"$work/sim.out")" = "$sim_lines" ] || { tail -3 "$work/sim.out"; fail "the unit heard from the console's port"; }

# --- code19 and monitor: the unit's end of a pseudo-terminal played here ----
peer="$(dirname "${BASH_SOURCE[0]}")/lib/pty_peer.py"
# with_unit EXPECTED_CODE [PEER_OPTION]... -- ARGS...: runs the program on
# COM1 = the pseudo-terminal, the peer sending and answering frames as its
# options say; what the program wrote to the line lands in $work/line (hex).
with_unit() {
  local want=$1; shift
  local unit=()
  while [ "$1" != "--" ]; do unit+=("$1"); shift; done
  shift
  python3 "$peer" --received "$work/line" "${unit[@]}" -- "$cli" --port '1={tty}' "$@" \
    >"$work/out" 2>"$work/err"
  local code=$?
  [ "$code" = "$want" ] || fail "orlant-cli $* (unit: ${unit[*]}) exited $code, wanted $want"
}
# The frame of code 19, byte for byte: sync 7E 7E; checksum 0x013B = 06+00
# (length) + 13+00 (code) + 01+00 (the run's first id) + "100000" (31 + 5 x
# 30), low byte first; length 6, code 19, id 1; the six digits.
code19_frame=7e7e3b01060013000100313030303030

with_unit 0 -- code19
[ "$(cat "$work/line")" = "$code19_frame" ] || fail "code19 wrote $(cat "$work/line")"
expect_out "Code 19 sent."

# The unit's answer is shown as the window's log shows it (checksum 660 =
# 06+03+02 + "thanks").
with_unit 0 --answer 3:2:thanks -- code19
expect_out "LOG:  Id=2, Cmd=3, cs=660,660, len=6,  buf(6)=thanks"

# With the trace, the raw lines of the answer's bytes are all shown before
# the command ends: together they end with the answer's text, and the last
# of them (the chunk that completed the frame) follows its FRAME IN line.
# The command ends as soon as they are in, so a few runs give a late line
# its chances to be lost.
for _ in 1 2 3 4 5 6 7 8; do
  with_unit 0 --answer 3:2:thanks -- --trace code19
  expect_out "FRAME IN: Cmd=3, Id=2, len=6, cs=660,660"
  raw=$(sed -n 's/^RAW_DATA: //p' "$work/out" | tr -d '\n')
  [[ "$raw" == *thanks ]] || fail "the answer's raw trace not shown whole (got \"$raw\")"
  sed -n '/^FRAME IN: Cmd=3/,$p' "$work/out" | grep -q '^RAW_DATA: ' ||
    fail "no raw trace line after the answer's frame"
done

# The trace, and a complaint answered by a resend of the same frame
# (checksum 127 = 01+01+05 + "x").
with_unit 0 --answer 1:5:x -- --trace --json code19
expect_out "FRAME OUT: Cmd=19, Id=1, len=6, cs=315"
expect_out "FRAME IN: Cmd=1, Id=5, len=1, cs=127,127"
expect_out "ERROR RS232_CMD_BAD_CHECKSUM: "
expect_out "FRAME OUT: Cmd=19, Id=1, len=6, cs=315 (resend)"
python3 - "$work/out" <<'PY' || fail "code19 JSON record"
import json, sys
record = json.loads(open(sys.argv[1]).read().splitlines()[-1])
want = {"command": "code19", "image": None, "bytes": None, "baud": 38400, "resends": 1,
        "result": "done"}
assert all(record[k] == v for k, v in want.items()), record
PY

# monitor: each frame the unit may send, and what the log shows of it, in
# order and nothing else (code 23 shows nothing; the last frame's checksum
# field is wrong).
frames=(3:7:hello 15:8:0 15:9:E42 4:10:x 23:11:z 1:12:x 2:13:x 3:14:oops:1)
shown=$(printf '%s\n' \
  "LOG:  Id=7, Cmd=3, cs=547,547, len=5,  buf(5)=hello" \
  "Flash erase successful." \
  "Flash erase failure: E42" \
  "ERROR Unknown Command:  Id=10, Cmd=4, cs=135,135, len=1,  buf(1)=x" \
  "LAST COMMAND: Resend=0, Id=0, Cmd=0, cs=0, buf(0)=, cause=Unknown" \
  "ERROR RS232_CMD_BAD_CHECKSUM: " \
  "ERROR RS232_RESEND_REMOTE_TIMEOUT: " \
  "Receive Packet has bad checksum.")
with_unit 0 "${frames[@]/#/--send=}" -- monitor --seconds 1
expect_out "Showing what the unit sends for 1 s"
got=$(sed '1,/^Showing what the unit sends/d' "$work/out")
[ "$got" = "$shown" ] || { diff <(echo "$shown") <(echo "$got"); fail "monitor showed other lines"; }
# monitor sends nothing of its own.
[ "$(cat "$work/line")" = "" ] || fail "monitor wrote $(cat "$work/line")"

with_unit 0 --send 3:7:hello -- --trace monitor --seconds 1
expect_out "FRAME IN: Cmd=3, Id=7, len=5, cs=547,547"
expect_out "RAW_DATA: ~~"

# The adapter pulled while monitoring: the monitor ends, exit 1.
with_unit 1 --hang-up -- monitor
expect_out "stopped responding"
grep -qF "The port is gone" "$work/err" || fail "monitor's end at a lost port not said"

# --- code19 and monitor against the simulated unit in process ----------------
run 0 --simulate code19
expect_out "Code 19 sent."
start_cli --simulate monitor
wait_for_text "$work/out" "until Ctrl-C" || fail "the monitor did not start"
ctrl_c 0 "a monitor"

# --- Ctrl-C during a download at real time -----------------------------------
start_cli --simulate-auto 115200 download software
wait_for_text "$work/out" "Loading new software" || fail "the download did not start"
ctrl_c 130 "a download"
expect_out "Download stopped after"

echo "PASS"
