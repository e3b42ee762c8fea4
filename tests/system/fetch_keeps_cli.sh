#!/usr/bin/env bash
# orlant-cli fetching into a file that is already there, from the
# standalone simulated unit on a pseudo-terminal: a fetch that fails (the
# unit knows no such program, the unit never answers, Ctrl-C part way)
# leaves the file byte for byte as it was, keeps what arrived as FILE.part
# (nothing when nothing did) and names it in its output and its JSON
# record; a whole fetch replaces the file, and through a symbolic link the
# file the link leads to, the link staying a link.
# Usage: fetch_keeps_cli.sh BUILD_DIR
set -uo pipefail

build_dir=$(cd "${1:?usage: fetch_keeps_cli.sh BUILD_DIR}" && pwd)
# shellcheck source=lib/cli.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.bash"
cd "$work" || exit 1

# only_files NAME...: the folder holds these files and no other (no part,
# no private file left beside them).
only_files() {
  local want have
  want=$(printf '%s\n' "$@" | sort)
  have=$(ls -A "$work/here" | sort)
  [ "$have" = "$want" ] || fail "the folder holds $(echo "$have" | tr '\n' ' ')- wanted $*"
}


mkdir here
start_unit unit
on_unit=(--port "1=$work/unit")
printf 'GAUGE9\r\nMEASURE 2\r\nLIMIT 0.010 0.020\r\nEND\r\n' >good.prg
run 0 "${on_unit[@]}" send program good.prg
cp good.prg here/precious.prg

# A program the unit does not have: it refuses before a byte comes.
run 1 "${on_unit[@]}" --json get program NOPE here/precious.prg
expect_out "Program transfer failure."
cmp -s good.prg here/precious.prg || fail "a refused fetch changed the file: $(od -c here/precious.prg | head -3)"
only_files precious.prg
expect_record 'result="refused"' bytes=0 part=null
grep -qF "kept in" "$work/out" && fail "a fetch that got nothing says a part is kept"

# A unit that never answers: the retry limit, nothing received.
start_unit silent --silent
run 1 --port "1=$work/silent" --json get program GAUGE9 here/precious.prg
expect_out "Retry count exceeded."
cmp -s good.prg here/precious.prg || fail "a fetch given up changed the file"
only_files precious.prg
expect_record 'result="retry limit"' part=null

# Ctrl-C once some of a long file has come: the file stays, the part holds
# the start of what the unit has.
python3 -c '
import sys
sys.stdout.buffer.write(bytes(range(256)) * 12)' >settings.bin
run 0 "${on_unit[@]}" send settings settings.bin
cp good.prg here/settings.ini
echo "delay 200" >"$work/unit.keys"
start_cli "${on_unit[@]}" --json get settings here/settings.ini
for _ in $(seq 100); do
  [ "$(fetched_so_far here/settings.ini)" -gt 300 ] && break
  sleep 0.1
done
ctrl_c 130 "get settings"
cmp -s good.prg here/settings.ini || fail "a stopped fetch changed the file"
size=$(stat -c %s here/settings.ini.part)
[ "$size" -gt 0 ] && [ "$size" -lt "$(stat -c %s settings.bin)" ] ||
  fail "a stopped fetch kept $size bytes of $(stat -c %s settings.bin)"
cmp -s -n "$size" here/settings.ini.part settings.bin || fail "the part kept is not the start of the file"
expect_out "$size bytes received so far are kept in here/settings.ini.part."
expect_record 'result="stopped"' "bytes=$size" 'part="here/settings.ini.part"'
only_files precious.prg settings.ini settings.ini.part
echo "delay 0" >"$work/unit.keys"
sleep 0.5  # the unit's answer to the last frame lands on the closed port

# A whole fetch replaces the file; through a link, the file it leads to.
mkdir here/kept
cp settings.bin here/kept/s.ini
ln -s kept/s.ini here/link.ini
run 0 "${on_unit[@]}" --json get program GAUGE9 here/link.ini
[ -L here/link.ini ] || fail "the link was replaced by a file"
[ "$(readlink here/link.ini)" = kept/s.ini ] || fail "the link leads elsewhere now: $(readlink here/link.ini)"
cmp -s good.prg here/kept/s.ini || fail "the file behind the link is not the program"
[ "$(ls -A here/kept)" = s.ini ] || fail "left beside the file: $(ls -A here/kept)"
expect_record 'result="done"' "bytes=$(stat -c %s good.prg)" part=null
run 0 "${on_unit[@]}" get settings here/settings.ini
cmp -s settings.bin here/settings.ini || fail "a whole fetch did not replace the file"
only_files kept link.ini precious.prg settings.ini settings.ini.part

echo "PASS"
