#!/bin/bash
# orlant-cli against the reference host (bench/reference_host.cpp: one
# thread, blocking termios, nothing but the exchange), both through termios
# against the same orlant-readout-sim --on on a pseudo-terminal, at real time.
#
#   bench/vs_reference.sh [BUILD_DIR] [RUNS] [KIB] [LINES]
#   # defaults: build, 5 runs, a 64 KiB settings file, a 401-line NLEC table
#
# Four exchanges: the NLEC table sent and fetched back, the settings file
# sent and fetched back. For each, RUNS runs of each program, interleaved
# (the order alternates from run to run), each timed from outside: wall time
# from fork to exit, user + system CPU time from the child's rusage. Every
# run must exit 0 and every fetch must give back what was sent; resends
# (reply timeouts) are counted and shown, since each costs half a second.
#
# The bound: stop-and-wait has one frame on the line at a time, so an
# exchange takes at least the line time of every byte of every frame both
# ways (11 bit times a byte at 38 400 baud) plus the unit's answer delay for
# each frame (0 here: the simulator answers at once unless told
# --answer-delay-ms). The bytes are those the reference host counted; the
# frames of orlant-cli are the same byte for byte (same ids, payloads and
# chunk sizes).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
kib=${3:-64}
lines=${4:-401}
cli=$build/orlant-cli
ref=$build/bench/reference_host
sim=$build/tools/orlant-readout-sim
for p in "$cli" "$ref" "$sim"; do
    [ -x "$p" ] || { echo "bench: no program at $p (build it first)" >&2; exit 1; }
done
answer_delay_ms=0
baud=38400

work=$(mktemp -d "${TMPDIR:-/tmp}/orlant-vs-reference.XXXXXX")
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
cd "$work"

# The unit, switched on; its keys from a pipe held open here.
mkfifo keys
exec {keys_fd}<>keys
"$sim" --link "$work/unit" --on --answer-delay-ms "$answer_delay_ms" <keys >sim.log 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [ -L unit ] && break; sleep 0.1; done
[ -L unit ] || { cat sim.log; echo "bench: no pseudo-terminal from the simulator" >&2; exit 1; }

python3 - "$lines" "$kib" <<'PY'
import random, sys
lines, kib = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(1)
with open("table.txt", "wb") as f:
    for i in range(lines):
        f.write(b"%04d,%d,%d,%s\r\n" % (i, rng.randrange(65536), rng.randrange(1000),
                                       b"ABCDEFGHJK"[: rng.randrange(4, 11)]))
with open("settings.bin", "wb") as f:
    f.write(bytes(rng.randrange(256) for _ in range(kib * 1024)))
PY

# timed LABEL CMD...: runs CMD, appends "LABEL wall user+sys" to times.txt;
# its output in LABEL.out. Fails the bench when it does not exit 0.
timed() {
    local label=$1; shift
    python3 - "$label" "$@" <<'PY' >>times.txt
import os, sys, time
label, argv = sys.argv[1], sys.argv[2:]
out = os.open(label + ".out", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
start = time.perf_counter()
pid = os.fork()
if pid == 0:
    os.dup2(out, 1); os.dup2(out, 2)
    os.execv(argv[0], argv)
_, status, usage = os.wait4(pid, 0)
wall = time.perf_counter() - start
if os.waitstatus_to_exitcode(status) != 0:
    sys.stderr.write(open(label + ".out").read())
    sys.exit("bench: %s exited %d" % (" ".join(argv), os.waitstatus_to_exitcode(status)))
print(label, "%.6f" % wall, "%.6f" % (usage.ru_utime + usage.ru_stime))
PY
}

# exchange NAME CLI_ARGS -- REF_ARGS -- FETCHED ORIGINAL
exchange() {
    local name=$1; shift
    local cli_args=() ref_args=()
    while [ "$1" != "--" ]; do cli_args+=("$1"); shift; done; shift
    while [ "$1" != "--" ]; do ref_args+=("$1"); shift; done; shift
    local fetched=$1 original=$2
    for run in $(seq "$runs"); do
        local order="cli ref"
        [ $((run % 2)) = 0 ] && order="ref cli"
        for who in $order; do
            if [ "$who" = cli ]; then
                timed "$name.cli" "$cli" --port "1=$work/unit" --json "${cli_args[@]}"
                grep -q '"result": "done"' "$name.cli.out" ||
                    { cat "$name.cli.out"; echo "bench: orlant-cli $name did not end" >&2; exit 1; }
                # A resend (a reply timeout) is counted and shown, not hidden.
                sed -n 's/.*"resends": \([0-9]*\).*/\1/p' "$name.cli.out" >>"$name.cli.resends"
            else
                timed "$name.ref" "$ref" "$work/unit" "${ref_args[@]}"
                sed -n 's/.* resends \([0-9]*\)$/\1/p' "$name.ref.out" >>"$name.ref.resends"
                tail -1 "$name.ref.out" | sed "s/^/$name /" >"$name.bytes"
            fi
            if [ -n "$fetched" ]; then
                cmp -s "$fetched" "$original" || { echo "bench: $who $name fetched another file" >&2; exit 1; }
                rm -f "$fetched"
            fi
        done
    done
}

# The table comes back as the unit sends it: each line with CR LF.
exchange nlec-send nlec send table.txt -- nlec-send table.txt -- "" ""
exchange nlec-get nlec get back.txt -- nlec-get back.txt -- back.txt table.txt
exchange settings-send send settings settings.bin -- send 25 settings.bin -- "" ""
exchange settings-get get settings back.bin -- get 25 back.bin -- back.bin settings.bin

echo "orlant-cli against the reference host: $runs runs each, interleaved; ${kib} KiB settings, ${lines}-line NLEC table, ${baud} baud, answer delay ${answer_delay_ms} ms"
python3 - "$baud" "$answer_delay_ms" <<'PY'
import statistics, sys
baud, delay_ms = int(sys.argv[1]), float(sys.argv[2])
times = {}
for line in open("times.txt"):
    label, wall, cpu = line.split()
    times.setdefault(label, []).append((float(wall), float(cpu)))
print("%-14s %7s %7s | %-26s %-26s %8s | %7s %7s %6s | %8s %8s %6s" % (
    "exchange", "frames", "bytes", "orlant-cli s (min/med/max)", "reference s (min/med/max)",
    "ratio", "bound s", "cli %", "ref %", "cli cpu", "ref cpu", "ratio"))
for name in ("nlec-send", "nlec-get", "settings-send", "settings-get"):
    f = open(name + ".bytes").read().split()
    frames, out, inn = int(f[2]), int(f[4]), int(f[6])
    bound = (out + inn) * 11 / baud + frames * delay_ms / 1000
    c = [w for w, _ in times[name + ".cli"]]
    r = [w for w, _ in times[name + ".ref"]]
    cc = statistics.median(u for _, u in times[name + ".cli"])
    rc = statistics.median(u for _, u in times[name + ".ref"])
    cm, rm = statistics.median(c), statistics.median(r)
    resends = [sum(int(x) for x in open("%s.%s.resends" % (name, who)).read().split()) for who in ("cli", "ref")]
    print("%-14s %7d %7d | %8.3f %8.3f %8.3f | %8.3f %8.3f %8.3f | %8.5f | %7.3f %6.2f%% %6.2f%% | %8.4f %8.4f %6.2f | resends %d/%d" % (
        name, frames, out + inn, min(c), cm, max(c), min(r), rm, max(r), cm / rm,
        bound, 100 * bound / cm, 100 * bound / rm, cc, rc, cc / rc, resends[0], resends[1]))
print("ratio: orlant-cli's median over the reference host's; %: the bound over the median;"
      " cpu: median user+system seconds of the process")
PY
