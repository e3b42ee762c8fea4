# What the system tests of orlant-cli share (cli.sh, transfers_cli.sh): the
# programs under test, the scratch folder of background.bash with a private
# settings file, running the program and checking what it says. Set
# $build_dir, then source it. Unlike checks.bash, the first failed check
# ends the test.

cli="${build_dir:?}/orlant-cli"
sim="$build_dir/tools/orlant-readout-sim"
for tool in "$cli" "$sim"; do
  [ -x "$tool" ] || { echo "FAIL: $tool not built"; exit 1; }
done

# shellcheck source=background.bash
source "$(dirname "${BASH_SOURCE[0]}")/background.bash"
# A private settings file, so the user's remembered port is never read;
# every run names its device or uses the simulated unit. The service
# history goes to the scratch folder too, never into the user's own.
export XDG_CONFIG_HOME="$work/config"
export XDG_STATE_HOME="$work/state"

fail() { echo "FAIL: $*"; [ -f "$work/out" ] && cat "$work/out" "$work/err"; exit 1; }

# run EXPECTED_CODE ARGS...: runs the program with no terminal, output in
# $work/out and $work/err.
run() {
  local want=$1; shift
  "$cli" "$@" </dev/null >"$work/out" 2>"$work/err"
  local code=$?
  [ "$code" = "$want" ] || fail "orlant-cli $* exited $code, wanted $want"
}
# expect_record KEY=JSON...: the last line of $work/out is a JSON record (in
# UTF-8) holding each KEY with the JSON value given.
expect_record() {
  python3 - "$work/out" "$@" <<'PY' || fail "JSON record: wanted $*"
import json, sys
record = json.loads(open(sys.argv[1], "rb").read().splitlines()[-1].decode("utf-8"))
for pair in sys.argv[2:]:
    key, value = pair.split("=", 1)
    assert record[key] == json.loads(value), (key, record[key], value)
PY
}
expect_out() { grep -qF -- "$1" "$work/out" || fail "\"$1\" not printed"; }
expect_err() { grep -qF -- "$1" "$work/err" || fail "\"$1\" not said on stderr"; }

# wait_for_text FILE TEXT [TENTHS]: waits until TEXT is in FILE, for TENTHS
# tenths of a second at the most (100 unless told); false if it never came.
wait_for_text() {
  local file=$1 text=$2 tenths=${3:-100}
  for _ in $(seq "$tenths"); do
    grep -qF -- "$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  grep -qF -- "$text" "$file" 2>/dev/null
}

# wait_for_link PATH: waits (5 s at the most) for the simulator's link to
# its pseudo-terminal at PATH; false if it never came.
wait_for_link() {
  for _ in $(seq 50); do [ -L "$1" ] && return 0; sleep 0.1; done
  return 1
}

# fetched_so_far FILE: the bytes a running fetch into FILE has written so
# far: it writes into a private file beside FILE (".NAME." and random
# letters), which takes FILE's place only when the fetch is whole. 0 when
# there is none.
fetched_so_far() {
  local dir base file
  dir=$(dirname "$1")
  base=$(basename "$1")
  for file in "$dir/.$base."*; do
    [ -f "$file" ] && { stat -c %s "$file"; return; }
  done
  echo 0
}

# start_unit NAME [OPTION]...: the standalone unit, switched on, on
# $work/NAME (its process id in $unit_pid); its keys (lines on its standard
# input) are written to $work/NAME.keys through $keys_fd, and what it shows
# and does is in $work/NAME.log.
start_unit() {
  local name=$1; shift
  mkfifo "$work/$name.keys"
  # Held open for writing here, so the unit never sees its input end.
  # shellcheck disable=SC2034
  exec {keys_fd}<>"$work/$name.keys"
  "$sim" --link "$work/$name" --on "$@" <"$work/$name.keys" >"$work/$name.log" 2>&1 &
  unit_pid=$!
  pids+=("$unit_pid")
  wait_for_link "$work/$name" || fail "no pseudo-terminal from the simulator $name"
}

# start_cli ARGS...: runs the program in the background with no terminal,
# output in $work/out and $work/err; its process id in $cli_pid. The files
# are emptied here, before the start: the background redirection truncates
# them only when the child gets to it, and a wait_for_text in between would
# find the last run's lines and signal a child that is not the program yet.
start_cli() {
  : >"$work/out"
  : >"$work/err"
  "$cli" "$@" </dev/null >"$work/out" 2>"$work/err" &
  cli_pid=$!
}

# ctrl_c EXPECTED_CODE WHAT: Ctrl-C to the program start_cli started, which
# must then end with EXPECTED_CODE (WHAT names the run in the complaint).
# Its exit code is left in $code.
ctrl_c() {
  kill -INT "$cli_pid"
  wait "$cli_pid"
  code=$?
  [ "$code" = "$1" ] || fail "Ctrl-C during $2: exit $code, wanted $1"
}
