#!/usr/bin/env bash
# What a technician waits for when the program lists the adapters plugged
# in: `orlant-cli ports --found` (what the bash completion runs at each Tab
# on `--port N=`) with ADAPTERS fixture USB adapters, COM1 set to `auto`.
# Prints, for each program given, how many times one run looked at the
# devices present (opened sysfs's class/tty, counted with strace) and the
# median wall time of RUNS runs.
#
#   bench/ports_listing.sh [ADAPTERS] [RUNS] ORLANT_CLI...
#
# The adapters are the system tests' (tests/system/lib/adapters.bash), in a
# sysfs and /dev of the bench's own; no device is ever opened.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
adapters=${1:-8}
runs=${2:-21}
shift 2 || true
(($#)) || set -- "$root/build/orlant-cli"
command -v strace >/dev/null || { echo "bench: needs strace" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../tests/system/lib/adapters.bash
source "$root/tests/system/lib/adapters.bash"
pairs=()
for i in $(seq "$adapters"); do pairs+=("A$i=$work/absent$i"); done
make_adapters "$work" "${pairs[@]}"
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
args=(--port "1=auto" --port "2=/nonexistent/b" --port "3=/nonexistent/c" --port "4=/nonexistent/d"
  ports --found)

echo "orlant-cli ports --found, $adapters adapters, $runs runs"
for cli in "$@"; do
  strace -f -e trace=openat -o "$work/trace" "$cli" "${args[@]}" >/dev/null 2>&1 || true
  looks=$(grep -c 'class/tty"' "$work/trace" || true)
  times=()
  for _ in $(seq "$runs"); do
    start=${EPOCHREALTIME/./}
    "$cli" "${args[@]}" >/dev/null 2>&1 || true
    times+=($((${EPOCHREALTIME/./} - start)))
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  printf '%s: %d looks at the devices, median %d.%03d ms\n' "$cli" "$looks" \
    $((median / 1000)) $((median % 1000))
done
