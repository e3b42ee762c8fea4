#!/usr/bin/env bash
# orlant-cli's service transfers as processes: the NLEC table, bitmap,
# settings and program files against the simulated unit in process
# (--simulate-on) and, through the termios back end, against the standalone
# one on a pseudo-terminal, which keeps what it received from one run to
# the next; the unit's refusals, a unit that never answers, files that
# cannot be opened, Ctrl-C in the middle of a fetch, and the progress bar
# on a terminal.
# Usage: transfers_cli.sh BUILD_DIR
set -uo pipefail

build_dir=$(cd "${1:?usage: transfers_cli.sh BUILD_DIR}" && pwd)
# shellcheck source=lib/cli.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.bash"
# A private temporary folder too (the bitmap's work file is made there);
# files named on the command lines below are relative to $work.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
cd "$work" || exit 1

# --- the command line ----------------------------------------------------------
# Each row: the arguments, then what the complaint says.
usage_cases=(
  "nlec|nlec needs send or get"
  "nlec put table.txt|nlec takes send or get, not 'put'"
  "nlec send|nlec send needs a FILE"
  "send firmware x.bin|send takes bitmap, settings or program, not 'firmware'"
  "send settings|send settings needs a FILE"
  "get bitmap x.bin|get takes settings or program, not 'bitmap'"
  "get program|get program needs the program's NAME and a FILE"
  "get program DEMO|get program needs a FILE"
  "get settings a.bin b.bin|unexpected argument 'b.bin'"
  "nlec get t.txt --seconds 3|--seconds belongs to monitor"
  "send bitmap logo.txt --no-wait|--no-wait belongs to download and erase"
  "get program $(printf 'P%.0s' {1..255}) p.bin|at most 254 characters"
)
for row in "${usage_cases[@]}"; do
  # shellcheck disable=SC2086
  run 2 --simulate-on ${row%%|*}
  expect_err "${row#*|}"
done
run 2 --simulate-on get program "" p.bin
expect_err "the program's NAME is empty"
run 2 --simulate-on send settings ""
expect_err "the FILE name is empty"
run 0 --help
for text in "nlec send|get FILE" "send bitmap|settings|program FILE" \
            "get settings FILE | program NAME FILE" "six resends"; do
  expect_out "$text"
done

# A port that does not open touches no file: the one to be fetched into
# keeps what it held.
echo "keep me" >kept.txt
run 3 --port 1=/nonexistent get settings kept.txt
[ "$(cat kept.txt)" = "keep me" ] || fail "a fetch whose port did not open changed its file"

# --- the simulated unit in process -----------------------------------------------
# The unit's own programs, fetched by name, byte for byte.
program_cases=(
  "DEMO|DEMO\r\nMEASURE 1\r\nEND\r\n"
  "PART7|PART7\r\nMEASURE 3\r\nLIMIT 0.125 0.250\r\nEND\r\n"
)
for row in "${program_cases[@]}"; do
  name=${row%%|*}
  run 0 --simulate-on --json get program "$name" "$name.prg"
  expect_out "Getting Binary file..."
  expect_out "Transfer of program sucessfully completed."
  # shellcheck disable=SC2059
  printf "${row#*|}" | cmp -s - "$name.prg" || fail "program $name fetched as $(od -c "$name.prg")"
  expect_record 'command="get program"' "program=\"$name\"" "file=\"$name.prg\"" \
                "bytes=$(stat -c %s "$name.prg")" 'result="done"' resends=0
  [ ! -s "$work/err" ] || fail "stderr not empty without a terminal"
done
# A file name that is not UTF-8 (Latin-1 e acute) beside one that is (u
# umlaut): the record stays valid UTF-8 JSON, the stray byte escaped.
latin=$'d\xe9mo \xc3\xbc.prg'
run 0 --simulate-on --json get program DEMO "$latin"
[ -s "$latin" ] || fail "the program was not fetched into the Latin-1 name"
python3 - "$work/out" <<'PY' || fail "the record of a Latin-1 file name is no UTF-8 JSON"
import json, sys
record = json.loads(open(sys.argv[1], "rb").read().splitlines()[-1].decode("utf-8"))
assert record["file"] == "d\u00e9mo \u00fc.prg", record
PY
# --quiet: nothing but the end's text.
run 0 --simulate-on --quiet get program DEMO demo.prg
[ "$(cat "$work/out")" = "Transfer of program sucessfully completed." ] ||
  fail "--quiet printed $(cat "$work/out")"
# A name the unit does not know: its refusal shown, exit 1.
run 1 --simulate-on --json get program NOPE nope.prg
expect_out "No such program: NOPE"
expect_out "Program transfer failure."
expect_record 'result="refused"'

# A file that cannot be opened (sent) or created (fetched): nothing starts,
# the program says which file, exit 1.
open_cases=(
  "nlec send none.txt|The NLEC file none.txt cannot be opened."
  "send settings none.bin|The file none.bin cannot be opened."
  "send program none.prg|The file none.prg cannot be opened."
  "send bitmap none.txt|The bitmap text none.txt cannot be opened."
  "get settings no/such/dir/s.bin|The folder no/such/dir does not exist."
  "nlec get no/such/dir/t.txt|The folder no/such/dir does not exist."
)
for row in "${open_cases[@]}"; do
  # shellcheck disable=SC2086
  run 1 --simulate-on --json ${row%%|*}
  expect_out "${row#*|}"
  expect_record 'result="not started"' bytes=null
done
# --quiet shows nothing but the reason, as an error.
run 1 --simulate-on --quiet send settings none.bin
[ ! -s "$work/out" ] || fail "--quiet printed $(cat "$work/out")"
expect_err "The file none.bin cannot be opened."

# --- the standalone unit on a pseudo-terminal --------------------------------------
# unit_says NAME TEXT: waits (5 s at most) for TEXT in what the unit shows.
unit_says() {
  wait_for_text "$work/$1.log" "$2" 50 && return 0
  cat "$work/$1.log"; fail "the unit did not show \"$2\""
}

start_unit unit
on_unit=(--port "1=$work/unit")

# Settings: every byte value, line ends and a Ctrl-Z among them, sent, then
# fetched back from the unit byte for byte.
python3 -c '
import sys
sys.stdout.buffer.write(bytes(range(256)) * 11 + b"MODE=2\r\n\x1aEND\n" * 20)' >settings.bin
run 0 "${on_unit[@]}" --json send settings settings.bin
expect_out "Sending Settings..."
expect_out "Transfer of settings sucessfully completed."
expect_record 'command="send settings"' "bytes=$(stat -c %s settings.bin)" 'result="done"'
run 0 "${on_unit[@]}" --json get settings settings.back
expect_out "Received $(stat -c %s settings.bin) bytes into settings.back."
cmp settings.bin settings.back || fail "the settings came back different"
expect_record "bytes=$(stat -c %s settings.bin)" 'result="done"'

# A program, which the simulated unit keeps under the name on its first
# line.
printf 'GAUGE9\r\nMEASURE 2\r\nLIMIT 0.010 0.020\r\nEND\r\n' >gauge9.prg
run 0 "${on_unit[@]}" send program gauge9.prg
expect_out "Sending Program File..."
expect_out "Transfer of program sucessfully completed."
run 0 "${on_unit[@]}" --trace get program GAUGE9 gauge9.back
cmp gauge9.prg gauge9.back || fail "program GAUGE9 came back different"
expect_out "FRAME OUT: Cmd=20"
expect_out "FRAME IN: Cmd=22"

# The NLEC table: sent as text, fetched back with CR LF line ends. Each
# row: the table sent, and the file the unit's table is fetched into.
nlec_cases=(
  "0 0.0000\r\n250 0.0011\r\n500 0.0018\r\n|0 0.0000\r\n250 0.0011\r\n500 0.0018\r\n"
  "; channel 2\n0 0.0000\n750 -0.0012\n|; channel 2\r\n0 0.0000\r\n750 -0.0012\r\n"
)
for row in "${nlec_cases[@]}"; do
  # shellcheck disable=SC2059
  printf "${row%%|*}" >table.txt
  run 0 "${on_unit[@]}" nlec send table.txt
  expect_out "Sending NLEC..."
  expect_out "NLEC Transfer completed in"
  run 0 "${on_unit[@]}" --json nlec get table.back
  expect_out "Getting NLEC..."
  expect_out "NLEC Transfer completed in"
  # shellcheck disable=SC2059
  printf "${row#*|}" | cmp -s - table.back || fail "the NLEC table came back as $(od -c table.back)"
  expect_record 'command="nlec get"' "bytes=$(stat -c %s table.back)" 'result="done"'
done

# A bitmap from its hexadecimal text: only a lower-case x marks a value, so
# 0x1F, 0xa0, 0x3c and 0x42 make four bytes (sum 317) and 0XFF none. The
# converted work file is gone once the program ends.
printf '0x1F, 0xa0, 0XFF\n0x3c,0x42\n' >logo.txt
run 0 "${on_unit[@]}" --json send bitmap logo.txt
expect_out "Sending Bitmap File..."
expect_out "Bitmap Transfer sucessfully completed."
expect_record 'command="send bitmap"' bytes=4 'result="done"'
echo files >"$work/unit.keys"
unit_says unit "bitmap: 4 bytes, sum 317"
[ -z "$(ls -A "$TMPDIR")" ] || fail "left behind in the temporary folder: $(ls -A "$TMPDIR")"

# --- slow answers: the progress bar, Ctrl-C in the middle of a fetch ----------------
# A table of 40 lines on the unit, then its answers slowed to a quarter of
# a second, so ticks pass during each exchange.
for i in $(seq 40); do printf '%d 0.%04d\r\n' $((i * 250)) "$i"; done >long.txt
run 0 "${on_unit[@]}" nlec send long.txt
echo "delay 250" >"$work/unit.keys"

# On a terminal the strip is a bar on stderr, with the transfer's status
# line beside it.
python3 - "$cli" "${on_unit[@]}" get program DEMO demo.prg >"$work/bar" <<'PY' || fail "no terminal for the bar"
import os, pty, select, subprocess, sys
master, slave = pty.openpty()
child = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=slave)
os.close(slave)
seen = b""
while True:
    ready, _, _ = select.select([master], [], [], 0.2)
    if ready:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    elif child.poll() is not None:
        break
sys.stdout.buffer.write(seen)
sys.exit(child.wait())
PY
grep -qF "[##############################] 22/22  Elapsed Time: " "$work/bar" ||
  fail "no full bar on the terminal: $(cat -v "$work/bar")"
grep -qF "Retry Count: 0" "$work/bar" || fail "no status line beside the bar: $(cat -v "$work/bar")"

# Ctrl-C once some of a fetch has arrived. Each row: the arguments, the
# file fetched into, the bytes to wait for (more than one chunk, or a few
# lines), what the unit holds, the halt line.
interrupt_cases=(
  "get settings|part.bin|130|settings.bin|Settings transfer halted."
  "nlec get|part.txt|30|long.txt|Nlec transfer halted."
)
for row in "${interrupt_cases[@]}"; do
  IFS='|' read -r args part enough whole halted <<<"$row"
  rm -f "$part" "$part.part"
  # shellcheck disable=SC2086
  start_cli "${on_unit[@]}" --json $args "$part"
  for _ in $(seq 100); do
    [ "$(fetched_so_far "$part")" -gt "$enough" ] && break
    sleep 0.1
  done
  ctrl_c 130 "$args"
  expect_out "$halted"
  expect_err "Stopped."
  # What had arrived is kept as a part, named, and is the start of the
  # whole; nothing is made under the name asked for.
  [ ! -e "$part" ] || fail "$args stopped: a file was made under the name asked for"
  size=$(stat -c %s "$part.part")
  expect_out "$size bytes received so far are kept in $part.part."
  expect_record 'result="stopped"' "bytes=$size" "part=\"$part.part\""
  if [ "$size" -eq 0 ] || [ "$size" -ge "$(stat -c %s "$whole")" ]; then
    fail "$args stopped: $size bytes kept of $(stat -c %s "$whole")"
  fi
  cmp -s -n "$size" "$part.part" "$whole" || fail "$args stopped: the part kept is not the start of the file"
  # The unit's answer to the last frame lands on the closed port.
  sleep 0.5
done

# --- a unit that refuses, a unit that never answers -----------------------------------
start_unit refusing --refuse-files "Storage locked" --refuse-nlec
refusal_cases=(
  "send settings settings.bin|Settings Transfer error.|Settings transfer halted.|Storage locked|Settings transfer failure."
  "send bitmap logo.txt|Bitmap Transfer error.|Bitmap transfer halted.|Storage locked|Bitmap transfer failure."
  "nlec send table.txt|NLEC Transfer error.|Nlec transfer halted."
  "nlec get table.txt|NLEC Transfer error.|Nlec transfer halted."
)
for row in "${refusal_cases[@]}"; do
  IFS='|' read -r -a said <<<"$row"
  # shellcheck disable=SC2086
  run 1 --port "1=$work/refusing" --json ${said[0]}
  for text in "${said[@]:1}"; do expect_out "$text"; done
  expect_record 'result="refused"'
done
[ -z "$(ls -A "$TMPDIR")" ] || fail "a refused bitmap left $(ls -A "$TMPDIR")"
# --quiet after a refusal without a box: the last line logged, as an error.
run 1 --port "1=$work/refusing" --quiet nlec send table.txt
[ ! -s "$work/out" ] || fail "--quiet printed $(cat "$work/out")"
expect_err "Nlec transfer halted."

# Six resends of the unanswered first frame, then the transfer is given up
# (about three and a half seconds).
start_unit silent --silent
run 1 --port "1=$work/silent" --json get settings silent.bin
expect_out "Binary Test transfer failure. Retry count exceeded."
expect_record resends=6 'result="retry limit"'

echo "PASS"
