#!/usr/bin/env bash
# The service history from orlant-cli as a process: each operation that
# reaches the unit (against the simulated readout in process and the
# standalone one on a pseudo-terminal) appends one line whose result is the
# word of the command's own --json record; nothing for what never reached
# the unit, with --no-history or with History=0 in the settings file; the
# history command's table, --last, --json and a garbled line; and a history
# that cannot be written, said once on stderr while the command goes on.
# Usage: history_cli.sh BUILD_DIR
set -uo pipefail

build_dir=$(cd "${1:?usage: history_cli.sh BUILD_DIR}" && pwd)
# shellcheck source=lib/cli.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.bash"
cd "$work" || exit 1

history="$XDG_STATE_HOME/orlant-download/history.jsonl"
fast=(--simulate-time-scale 50)

lines() { if [ -f "$history" ]; then wc -l <"$history"; else echo 0; fi; }

# --- before any operation ------------------------------------------------------
run 0 history
[ "$(cat "$work/out")" = "No service history yet ($history)." ] || fail "history without a file: $(cat "$work/out")"
run 0 history --json
[ "$(cat "$work/out")" = "[]" ] || fail "history --json without a file: $(cat "$work/out")"
[ ! -e "$XDG_STATE_HOME" ] || fail "looking at the history made $XDG_STATE_HOME"

# same_as_record WHAT: the command just run added one line to the history,
# naming the command its --json record names, with the same result word.
same_as_record() {
  local before=$1 what=$2
  [ "$(lines)" = $((before + 1)) ] || fail "$what: $(($(lines) - before)) history lines, wanted 1"
  python3 - "$work/out" "$history" "$what" <<'PY' || fail "$2: the history's line and the record differ"
import json, sys
record = json.loads(open(sys.argv[1], "rb").read().splitlines()[-1])
line = json.loads(open(sys.argv[2], "rb").read().splitlines()[-1])
assert line["command"] == record["command"], (line["command"], record["command"])
assert line["result"] == record["result"], (line["result"], record["result"])
assert line["frontEnd"] == "cli" and line["version"], line
PY
}

# --- each operation, its line, its result as the record says it -----------------
printf 'UNITS=IN\r\n' >settings.ini
printf 'GAUGE9\r\nEND\r\n' >gauge9.prg
# Rows: EXIT|what|ARGS (split at blanks).
operations=(
  "0|code 19 answered|--simulate-on --unit U-17 --json code19"
  "0|a bootloader loaded|--simulate-auto 115200 ${fast[*]} --json download bootloader"
  "0|the erase|--simulate-auto menu ${fast[*]} --yes --json erase"
  "0|settings sent|--simulate-on --json send settings settings.ini"
  "0|settings fetched|--simulate-on --json get settings got.ini"
  "0|a program sent|--simulate-on --json send program gauge9.prg"
  "1|a program the unit does not have|--simulate-on --json get program NOPE nope.prg"
  "0|the NLEC table fetched|--simulate-on --json nlec get nlec.txt"
)
for row in "${operations[@]}"; do
  IFS='|' read -r code what args <<<"$row"
  before=$(lines)
  # shellcheck disable=SC2086
  run "$code" $args
  same_as_record "$before" "$what"
done
python3 - "$history" "$work" <<'PY' || fail "the lines do not say what was done"
import hashlib, json, sys
lines = [json.loads(l) for l in open(sys.argv[1], "rb").read().splitlines()]
work = sys.argv[2]
keys = ["time", "version", "frontEnd", "computer", "com", "device", "adapterSerial", "unit",
        "command", "image", "file", "bytes", "seconds", "resends", "result", "message"]
for line in lines:
    assert list(line) == keys, list(line)
    assert line["time"].endswith("Z") and line["time"][10] == "T", line["time"]
    assert line["com"] == 1 and line["device"] == "COM1: simulated readout", line
code19, bootloader, erase, sent, fetched = lines[0], lines[1], lines[2], lines[3], lines[4]
assert code19["unit"] == "U-17" and code19["message"].endswith("=Command 19: 100000"), code19
assert lines[5]["unit"] == "", lines[5]
assert bootloader["image"]["name"] == "bootloader" and bootloader["bytes"] == bootloader["image"]["size"], bootloader
assert bootloader["message"] == "Done loading.", bootloader
assert erase["image"] is None and erase["message"] == "Done erasing user storage.", erase
want = open(work + "/settings.ini", "rb").read()
assert sent["file"] == {"name": "settings.ini", "size": len(want),
                        "sha256": hashlib.sha256(want).hexdigest()}, sent
got = open(work + "/got.ini", "rb").read()
assert fetched["file"] == {"name": "got.ini", "size": len(got),
                           "sha256": hashlib.sha256(got).hexdigest()}, fetched
assert lines[6]["result"] == "refused" and lines[6]["file"] is None, lines[6]
PY

# A unit that never answers: six resends, the retry limit.
start_unit silent --silent
before=$(lines)
run 1 --port "1=$work/silent" --json get settings silent.ini
same_as_record "$before" "a unit that never answers"
expect_record 'result="retry limit"'

# Ctrl-C during a download: stopped, in the record and in the history.
before=$(lines)
start_cli --simulate-auto 115200 --json download software
wait_for_text "$work/out" "Loading new software" || fail "the download did not start"
ctrl_c 130 "a download"
same_as_record "$before" "a download stopped by Ctrl-C"
expect_record 'result="stopped"'

# --- nothing for what never reached the unit, or with the history off -----------
before=$(lines)
run 3 --port 1=/nonexistent code19
run 1 --simulate-on send settings none.ini
run 0 --simulate-on --no-history code19
mkdir -p "$XDG_CONFIG_HOME/orlant-download"
printf '[SOFTWARE\\Kestrum\\DalvoCommPort]\nHistory=0\n' >"$XDG_CONFIG_HOME/orlant-download/settings.ini"
run 0 --simulate-on code19
[ "$(lines)" = "$before" ] || fail "$(($(lines) - before)) lines for operations that were to write none"
printf '[SOFTWARE\\Kestrum\\DalvoCommPort]\nHistory=1\n' >"$XDG_CONFIG_HOME/orlant-download/settings.ini"
run 0 --simulate-on code19
[ "$(lines)" = $((before + 1)) ] || fail "History=1 wrote no line"
rm -r "$XDG_CONFIG_HOME"

[ "$(stat -c %a "$history")" = 600 ] || fail "the history file's mode is $(stat -c %a "$history")"
[ "$(stat -c %a "$(dirname "$history")")" = 700 ] || fail "its folder's mode is $(stat -c %a "$(dirname "$history")")"

# --- the history command ---------------------------------------------------------
total=$(lines)
run 0 history --last all
[ "$(wc -l <"$work/out")" = $((total + 1)) ] || fail "history --last all showed $(wc -l <"$work/out") lines for $total"
head -1 "$work/out" | grep -qE '^time +unit +command +image or file +result$' || fail "the table's heading: $(head -1 "$work/out")"
grep -qE '^[0-9T:.-]+Z +U-17 +code19 +done$' "$work/out" || fail "code 19 of U-17 not shown: $(cat "$work/out")"
grep -qE ' download +bootloader +done$' "$work/out" || fail "the bootloader's line not shown"
grep -qE ' get settings +got.ini +done$' "$work/out" || fail "the settings fetched not shown"
tail -1 "$work/out" | grep -qE ' code19 +done$' || fail "the newest line is not last: $(tail -1 "$work/out")"
run 0 history --last 2
[ "$(wc -l <"$work/out")" = 3 ] || fail "history --last 2 showed $(cat "$work/out")"
run 0 history
[ "$(wc -l <"$work/out")" = $(( (total < 20 ? total : 20) + 1 )) ] || fail "history showed $(wc -l <"$work/out") lines"
run 0 history --json --last all
python3 - "$work/out" "$history" <<'PY' || fail "history --json is not the file's lines"
import json, sys
shown = json.loads(open(sys.argv[1], "rb").read())
written = [json.loads(l) for l in open(sys.argv[2], "rb").read().splitlines()]
assert shown == written, (len(shown), len(written))
PY

# A line cut short (a full disk) and one of bytes that are no text: shown
# as unreadable, the rest as before.
printf '{"time": "2026-12-13T17:2' >>"$history"
printf '\n\xff\xfe{}\n' >>"$history"
run 0 --simulate-on --unit U-18 code19
run 0 history --last 3
grep -qxF "line $((total + 1)): unreadable (not a record of an operation)" "$work/out" || fail "a cut line: $(cat "$work/out")"
grep -qxF "line $((total + 2)): unreadable (not a record of an operation)" "$work/out" || fail "a line of no text: $(cat "$work/out")"
tail -1 "$work/out" | grep -qE ' U-18 +code19 +done$' || fail "the line after the garbled ones: $(tail -1 "$work/out")"
run 0 history --json --last 3
python3 - "$work/out" <<'PY' || fail "history --json with garbled lines"
import json, sys
shown = json.loads(open(sys.argv[1], "rb").read().decode("utf-8"))
assert list(shown[0]) == ["line", "unreadable"] and shown[0]["unreadable"].startswith('{"time"'), shown[0]
assert shown[1]["unreadable"] == "\u00ff\u00fe{}", shown[1]
assert shown[2]["unit"] == "U-18", shown[2]
PY

# Without --last, the newest 20 lines.
export XDG_STATE_HOME="$work/long"
mkdir -p "$XDG_STATE_HOME/orlant-download"
for i in $(seq 1 25); do
  printf '{"time": "2026-12-13T17:%02d:00.000Z", "unit": "U-%d", "command": "code19", "image": null, "file": null, "result": "done"}\n' "$i" "$i"
done >"$XDG_STATE_HOME/orlant-download/history.jsonl"
run 0 history
[ "$(wc -l <"$work/out")" = 21 ] || fail "history without --last showed $(wc -l <"$work/out") lines"
sed -n 2p "$work/out" | grep -q ' U-6 ' || fail "the oldest line shown is not the 6th: $(sed -n 2p "$work/out")"

# --- a history that cannot be written ---------------------------------------------
export XDG_STATE_HOME="$work/blocked"
mkdir -p "$XDG_STATE_HOME/orlant-download/history.jsonl"
blocked="$XDG_STATE_HOME/orlant-download/history.jsonl"
run 0 --simulate-on --json send settings settings.ini
expect_record 'result="done"'
said="orlant-cli: The service history $blocked cannot be written. $blocked: Is a directory"
[ "$(grep -cxF "$said" "$work/err")" = 1 ] || fail "the failed history not said once on stderr: $(cat "$work/err")"
expect_out "The service history $blocked cannot be written."
run 1 history
expect_err "The service history $blocked cannot be read: it is no file."

echo "PASS"
