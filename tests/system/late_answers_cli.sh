#!/usr/bin/env bash
# orlant-cli against a standalone unit that answers 600 ms late, so every
# frame is resent once and answered twice: the second answer to a run's
# last frame arrives while the next run (another process) waits for the
# answer to its first. Two settings files with the same byte sum make such
# a late "end" answer look like the next send's own confirmation. Every
# run must end with the unit holding what was sent (checked by fetching it
# back) or with a failure, never with a success it did not have.
# Usage: late_answers_cli.sh BUILD_DIR
set -uo pipefail

build_dir=$(cd "${1:?usage: late_answers_cli.sh BUILD_DIR}" && pwd)
# shellcheck source=lib/cli.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.bash"
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
cd "$work" || exit 1

start_unit unit --answer-delay-ms 600
on_unit=(--port "1=$work/unit")

printf 'AB' >a.bin
printf 'BA' >b.bin  # the same byte sum as a.bin
printf '1 0.5\r\n2 0.75\r\n' >table.txt

# Each row: the arguments of one run, then the file the unit's settings
# must now equal (fetched back at once), or nothing.
steps=(
  "send settings a.bin|a.bin"
  "send settings b.bin|b.bin"
  "nlec send table.txt|"
  "get settings y.bin|b.bin"
  "send settings a.bin|a.bin"
  "nlec get t.back|"
  "send settings b.bin|b.bin"
)
for row in "${steps[@]}"; do
  args=${row%%|*}
  whole=${row#*|}
  # shellcheck disable=SC2086
  run 0 "${on_unit[@]}" $args
  if [ -n "$whole" ]; then
    run 0 "${on_unit[@]}" get settings held.bin
    cmp -s held.bin "$whole" ||
      fail "after '$args' the unit holds '$(cat held.bin)', not the content of $whole"
  fi
done
printf '1 0.5\r\n2 0.75\r\n' | cmp -s - t.back || fail "the NLEC table came back as $(od -c t.back)"

echo "PASS"
