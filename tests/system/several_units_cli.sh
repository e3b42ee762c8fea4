#!/usr/bin/env bash
# Several units at once, as docs/production.md does it: four standalone
# simulated units, each behind its own USB adapter in a sysfs of the test's
# own, and the document's every_unit function running one orlant-cli per
# adapter in parallel, each finding its adapter by serial number. All four
# must end "done", the service history must hold one whole line per
# operation, and the four together must take about as long as one (they
# would take four times as long if anything made them wait for each other).
# Usage: several_units_cli.sh BUILD_DIR
set -uo pipefail

build_dir=$(cd "${1:?usage: several_units_cli.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/cli.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.bash"
cd "$work" || exit 1
export XDG_STATE_HOME="$work/state"
history="$XDG_STATE_HOME/orlant-download/history.jsonl"
serials=(A50285BI A50285BJ FT4X2K0A FT4X2K0B)

# The four adapters; their device nodes lead to the simulated units'
# pseudo-terminals.
# shellcheck source=lib/adapters.bash
source "$here/lib/adapters.bash"
make_adapters "$work" "${serials[0]}=$work/unit0" "${serials[1]}=$work/unit1" \
  "${serials[2]}=$work/unit2" "${serials[3]}=$work/unit3"

# The document's function, as it stands there, with this build's orlant-cli.
sed -n '/<!-- every_unit: begin -->/,/<!-- every_unit: end -->/p' \
  "$here/../../docs/production.md" | sed '/^```\|^<!--/d' >every_unit.bash
grep -q '^every_unit()' every_unit.bash || fail "docs/production.md has no every_unit function"
# shellcheck disable=SC1091
source every_unit.bash
PATH="$build_dir:$PATH"

run 0 ports
for serial in "${serials[@]}"; do expect_out "FTDI FT232R USB UART, serial $serial"; done
# --found lists them and opens nothing: no COM line, and the units saw no byte.
run 0 --json ports --found
for serial in "${serials[@]}"; do expect_out "FTDI FT232R USB UART, serial $serial"; done
grep -q '^COM[0-9]' "$work/out" && fail "ports --found looked at the COM ports"
expect_record 'result="done"'

start_units() {
  local i
  for i in 0 1 2 3; do start_unit "unit$i" "$@"; done
}
stop_units() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  pids=()
  rm -f "$work"/unit?.keys
}

# --- the NLEC table to every unit --------------------------------------------
python3 - <<'PY'
with open("table.txt", "wb") as f:
    for i in range(60):
        f.write(b"%04d,%d,%d,ABCDEF\r\n" % (i, i * 7, i % 100))
PY
start_units
every_unit nlec send table.txt >nlec.lines || { cat nlec.lines; fail "every_unit nlec send failed"; }
cat nlec.lines
[ "$(grep -c '  done  ' nlec.lines)" = 4 ] || fail "not every unit took the table"
stop_units

# --- the bootloader image to every unit, all at once -------------------------
start_units --menu --speed 115200
started=$(date +%s.%N)
every_unit download bootloader --no-wait >download.lines ||
  { cat download.lines; fail "every_unit download failed"; }
ended=$(date +%s.%N)
cat download.lines
[ "$(grep -c '  done  ' download.lines)" = 4 ] || fail "not every unit took the image"
for i in 0 1 2 3; do
  wait_for_text "$work/unit$i.log" "247872 bytes (0 garbled)" 50 ||
    fail "unit $i did not take the whole image in: $(tail -3 "$work/unit$i.log")"
done
# Each run's own time against the wall time of all four.
python3 - "$started" "$ended" download.lines <<'PY' || fail "the four did not run side by side"
import sys
wall = float(sys.argv[2]) - float(sys.argv[1])
longest = max(float(line.split()[2]) for line in open(sys.argv[3]))
print("four at once: %.1f s; the longest run alone: %.1f s" % (wall, longest))
assert wall < 1.5 * longest, (wall, longest)
PY
stop_units

# --- the history: one whole line per operation -------------------------------
[ -f "$history" ] || fail "no service history at $history"
python3 - "$history" "${serials[@]}" <<'PY' || fail "the history is not one whole line per operation"
import json, sys
lines = open(sys.argv[1], "rb").read().decode("utf-8").splitlines()
records = [json.loads(line) for line in lines]
assert len(records) == 8, len(records)
for command in ("nlec send", "download"):
    units = sorted(r["unit"] for r in records if r["command"] == command)
    assert units == sorted(sys.argv[2:]), (command, units)
for r in records:
    assert r["result"] == "done", r
    assert r["adapterSerial"] == r["unit"], r
    assert r["frontEnd"] == "cli", r
PY
echo "PASS"
