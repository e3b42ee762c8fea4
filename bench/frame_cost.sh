#!/usr/bin/env bash
# Instructions per wire byte of the packet link: frames built by the
# transmitter, parsed by the frame receiver, each checked. Counted by
# callgrind over the measured loop only (BUILD/bench/frame_cost). Goal: at
# most 40 instructions per wire byte (wire bytes: 10 + payload a frame).
#
#   bash bench/frame_cost.sh BUILD [FRAMES] [CHUNK]   # defaults: 2000 frames, 511-byte chunks
#
# A missed goal is printed, not failed; the script fails only when a
# frame came back damaged or valgrind did not run.
#
# Prints, for payloads of 128 and 511 bytes, the total and what the
# transmitter, the receiver and the check (the receiver's sink) each add.
# Keeps the callgrind files in BUILD/bench/frame_cost.PAYLOAD.out for
# callgrind_annotate.
set -euo pipefail

build=${1:?usage: frame_cost.sh BUILD [FRAMES] [CHUNK]}
frames=${2:-2000}
chunk=${3:-511}
program="$build/bench/frame_cost"
goal=40

command -v valgrind >/dev/null || { echo "frame_cost.sh: valgrind is needed (tools/deps.sh)" >&2; exit 1; }
[ -x "$program" ] || { echo "frame_cost.sh: build $program first" >&2; exit 1; }

# Inclusive instructions of the first function whose name matches $2, from
# callgrind_annotate's inclusive listing in file $1.
inclusive() {
  awk -v pattern="$2" '
    $0 ~ pattern && $1 ~ /^[0-9,]+$/ { gsub(",", "", $1); print $1; exit }
  ' "$1"
}

status=0
printf '%-8s %10s %12s %9s %9s %9s %9s  %s\n' payload frames "wire bytes" "Ir/byte" \
  transmit receive check verdict
for payload in 128 511; do
  out="$build/bench/frame_cost.$payload.out"
  log=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" \
    --toggle-collect='*measuredExchange*' "$program" "$payload" "$frames" "$chunk" >"$log" 2>&1 || {
    cat "$log" >&2
    exit 1
  }
  wire=$(( frames * (10 + payload) ))
  listing=$(mktemp)
  callgrind_annotate --inclusive=yes --threshold=100 "$out" >"$listing"
  total=$(inclusive "$listing" 'PROGRAM TOTALS')
  tx=$(inclusive "$listing" 'Transmitter::newFrame')
  rx=$(inclusive "$listing" 'FrameReceiver::receiveBytes')
  # The sink is the bench's lambda in main(); it runs inside receiveBytes.
  check=$(inclusive "$listing" 'main::\\{lambda')
  per() { awk -v a="${1:-0}" -v b="$wire" 'BEGIN { printf "%.2f", a / b }'; }
  verdict=$(awk -v a="$total" -v b="$wire" -v g="$goal" 'BEGIN { print (a / b <= g) ? "goal met" : "ABOVE GOAL" }')
  printf '%-8s %10s %12s %9s %9s %9s %9s  %s\n' "$payload" "$frames" "$wire" "$(per "$total")" \
    "$(per "$tx")" "$(per "$rx")" "$(per "$check")" "$verdict"
  grep -q "0 bad" "$log" || { echo "frame_cost.sh: frames came back damaged" >&2; cat "$log" >&2; status=1; }
  rm -f "$log" "$listing"
done
echo "(receive includes check; instructions counted by callgrind inside measuredExchange() only)"
exit $status
