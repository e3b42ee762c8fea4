#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each on its seed corpus.
#
#   tools/fuzz.sh [--seconds N] [--runs N] [--jobs N] [--build DIR] [TARGET]...
#   tools/fuzz.sh --make-corpus     # remakes fuzz/corpus from the generator
#
# TARGET is frames, bitmap_text, text_reader, settings_text or command_line;
# all of them when none is named. Each runs for --seconds, --runs
# executions, or both, whichever ends first (30 seconds when neither is
# given); --jobs targets run at a time (default 2). The seeds in
# fuzz/corpus/TARGET are only read: new inputs go to DIR/fuzz-corpus/TARGET,
# inputs that crash or break a check to DIR/fuzz-crashes
# (TARGET-crash-..., TARGET-timeout-...), each target's output to
# DIR/fuzz-logs/TARGET.log. DIR defaults to build-fuzz.
#
# Exits 1 when any target found something (or did not run), 2 on a wrong
# command line. Installs clang and its libFuzzer (libclang-rt-14-dev) when
# missing; only this script needs them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

all_targets=(frames bitmap_text text_reader settings_text command_line)
seconds=
runs=
jobs=2
build="build-fuzz"
make_corpus=0
targets=()

usage() {  # usage EXIT_CODE
  sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'
  exit "$1"
}
while (($#)); do
  case $1 in
  --seconds) seconds=${2:?}; shift 2 ;;
  --runs) runs=${2:?}; shift 2 ;;
  --jobs) jobs=${2:?}; shift 2 ;;
  --build) build=${2:?}; shift 2 ;;
  --make-corpus) make_corpus=1; shift ;;
  -h | --help) usage 0 ;;
  -*) echo "fuzz.sh: unknown option $1" >&2; usage 2 >&2 ;;
  *)
    [[ " ${all_targets[*]} " == *" $1 "* ]] || { echo "fuzz.sh: unknown target $1" >&2; usage 2 >&2; }
    targets+=("$1"); shift ;;
  esac
done
((${#targets[@]})) || targets=("${all_targets[@]}")
[[ -n $seconds || -n $runs ]] || seconds=30
[[ $build = /* ]] || build=$root/$build

# --- build -------------------------------------------------------------------
# shellcheck source=install_packages.bash
source "$root/tools/install_packages.bash"
install_packages build-essential cmake ninja-build clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORLANT_WERROR=ON -DORLANT_FUZZ=ON -DORLANT_GUI=OFF -DORLANT_TESTS=OFF -DORLANT_BENCH=OFF >/dev/null
if ((make_corpus)); then
  cmake --build "$build" -j2 --target fuzz_make_corpus
  fresh=$(mktemp -d)
  trap 'rm -rf "$fresh"' EXIT
  "$build/fuzz/fuzz_make_corpus" "$fresh"
  rm -rf fuzz/corpus
  mv "$fresh" fuzz/corpus
  chmod 755 fuzz/corpus
  echo "fuzz/corpus remade"
  exit 0
fi
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

# --- run ---------------------------------------------------------------------
crashes=$build/fuzz-crashes
logs=$build/fuzz-logs
mkdir -p "$crashes" "$logs"
# The frame sessions' files live in a folder of their own, in memory where
# the system has it; whatever a crashed run leaves there goes with it.
scratch=$(mktemp -d "$([[ -w /dev/shm ]] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/orlant-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Stack traces name functions and lines when llvm's symbolizer is there.
if ! command -v llvm-symbolizer >/dev/null && command -v llvm-symbolizer-14 >/dev/null; then
  ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14)
  export ASAN_SYMBOLIZER_PATH
fi

limits=(-timeout=25 -rss_limit_mb=2048 -print_final_stats=1)
[[ -n $seconds ]] && limits+=(-max_total_time="$seconds")
[[ -n $runs ]] && limits+=(-runs="$runs")

run_target() {  # run_target NAME: 0 when the run ended clean
  local name=$1 corpus=$build/fuzz-corpus/$1
  mkdir -p "$corpus" "$scratch/$name"
  TMPDIR=$scratch/$name \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/fuzz_$name" "${limits[@]}" -artifact_prefix="$crashes/$name-" \
      "$corpus" "fuzz/corpus/$name" >"$logs/$name.log" 2>&1
}

# One line per target from libFuzzer's last lines.
summary() {  # summary NAME STATUS
  local log=$logs/$1.log done_line
  done_line=$(grep -E "^#[0-9]+[[:space:]]+(DONE|NEW|REDUCE|pulse|INITED)" "$log" | tail -n 1 || true)
  printf '%-14s %-6s runs %s  exec/s %s  cov %s  ft %s  corpus %s\n' "$1" "$2" \
    "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")" \
    "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")" \
    "$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")" \
    "$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")" \
    "$(sed -n 's/.* corp: \([^ ]*\).*/\1/p' <<<"$done_line")"
}

# A run's exit status is 0 when it ended clean, else libFuzzer's (a crash,
# a broken check, a timeout, a leak, running out of memory).
failed=0
finish() {  # finish NAME STATUS
  local result=clean
  if (($2 != 0)); then
    result=FOUND
    failed=1
  fi
  summary "$1" "$result"
  if [[ $result != clean ]]; then
    grep -E 'ERROR|SUMMARY|check failed|runtime error|Test unit written' "$logs/$1.log" | sed 's/^/    /' || true
  fi
}

declare -A names=()  # the running targets by process id
reap_one() {  # waits for one run to end and reports it
  local pid="" status=0
  wait -n -p pid || status=$?
  if [[ -z $pid ]]; then  # no run left to wait for
    names=()
    return
  fi
  finish "${names[$pid]}" "$status"
  unset "names[$pid]"
}

echo "fuzzing ${targets[*]} (${seconds:+$seconds s}${runs:+$runs runs} each, $jobs at a time); logs in $logs, findings in $crashes"
for name in "${targets[@]}"; do
  while ((${#names[@]} >= jobs)); do
    reap_one
  done
  run_target "$name" &
  names[$!]=$name
done
while ((${#names[@]})); do
  reap_one
done
exit "$failed"
