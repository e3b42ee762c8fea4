#!/usr/bin/env bash
# Every test, in the order CI runs them, each part timed:
#   linux       the Linux build and every test on it (tools/test.sh)
#   windows     the cross builds and the Wine smoke test (tools/test_windows.sh)
#   package     the Debian package built, installed, run and purged
#               (tools/test_package.sh; as root)
#   asan, tsan  the checking builds (tools/test_sanitizers.sh)
#   fuzz        each fuzz target for 30 s on its corpus (tools/fuzz.sh)
# Each part installs what it needs: only the windows part installs Wine and
# the cross compilers, only the package part Debian's packaging tools, only
# the fuzz part clang.
#
#   tools/test_all.sh [PART...]   # default: every part, what CI runs
set -euo pipefail
cd "$(dirname "$0")/.."
parts=("$@")
((${#parts[@]})) || parts=(linux windows package asan tsan fuzz)
run_part() {
  case $1 in
  linux) bash tools/test.sh ;;
  windows) bash tools/test_windows.sh ;;
  package) bash tools/test_package.sh ;;
  asan | tsan) bash tools/test_sanitizers.sh "$1" ;;
  fuzz) bash tools/fuzz.sh --seconds 30 ;;
  *)
    echo "test_all: unknown part $1 (linux, windows, package, asan, tsan or fuzz)" >&2
    return 2
    ;;
  esac
}
started_all=$SECONDS
for part in "${parts[@]}"; do
  started=$SECONDS
  echo "=== ${part}"
  run_part "$part"
  echo "=== ${part}: $((SECONDS - started)) s"
done
echo "=== all: $((SECONDS - started_all)) s"
