#!/usr/bin/env bash
# The Debian package as a user meets it: built by tools/package.sh, checked
# by lintian (no error, no warning), installed with apt, its programs run
# from /usr/bin (a service transfer with the installed simulated readout,
# the window's first paint under Xvfb), its desktop entry, metainfo and
# manual pages validated, then purged without a file left behind.
#
#   tools/test_package.sh [--no-build]   # as root (CI), or with sudo at hand
#
# --no-build checks the package already in dist/ instead of building it.
#
# No real serial port is opened: COM1 is the simulated readout's
# pseudo-terminal, COM2 a device that does not exist.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/deps.sh
bash tools/deps_package.sh
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"

# Its own folder beside the package build (not in /tmp: the installed
# programs run with a home in it).
work=$root/build-package-check
rm -rf "$work"
mkdir -p "$work"
sim_pid=""
cleanup() {
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    [ -z "$sim_pid" ] || wait "$sim_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() { echo "--- $*"; }

if [ "${1-}" != --no-build ]; then
    step "building the package (warnings as errors)"
    ORLANT_WERROR=ON bash tools/package.sh deb
fi
deb=$(ls "$root"/dist/orlant-download_*.deb)
dbgsym=$(ls "$root"/dist/orlant-download-dbgsym_*.deb)

step "lintian"
lintian --fail-on error,warning --info "$deb" "$dbgsym" || fail "lintian reports an error or a warning"

step "installing $(basename "$deb")"
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
dpkg -L orlant-download >"$work/installed"

# Every program runs from where the package put it, with a home of its own.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR"
for program in orlant-download orlant-cli orlant-readout-sim; do
    [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not in /usr/bin"
done

step "orlant-cli --version"
[ "$(/usr/bin/orlant-cli --version | head -n 1)" = "orlant-cli 1.1.0" ] ||
    fail "orlant-cli --version says '$(/usr/bin/orlant-cli --version)'"

step "an NLEC table fetched from the installed simulated readout"
link=$work/unit
/usr/bin/orlant-readout-sim --on --quiet --link "$link" >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
    [ -e "$link" ] && break
    sleep 0.05
done
[ -e "$link" ] || fail "orlant-readout-sim made no link: $(cat "$work/sim.out")"
code=0
timeout 60 /usr/bin/orlant-cli --port 1="$link" --port 2=/nonexistent --json \
    nlec get "$work/table.txt" >"$work/cli.out" 2>&1 || code=$?
[ "$code" -eq 0 ] || fail "nlec get exited $code: $(cat "$work/cli.out")"
[ -s "$work/table.txt" ] || fail "nlec get wrote no table"
tail -n 1 "$work/cli.out" | grep -q '"result": "done"' || fail "nlec get's record: $(tail -n 1 "$work/cli.out")"
grep -q '"command": "nlec get"' "$XDG_STATE_HOME/orlant-download/history.jsonl" ||
    fail "the fetch is not in the service history"

step "the window's first paint under Xvfb"
code=0
ORLANT_BENCH_STARTUP=1 timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" \
    /usr/bin/orlant-download --port 1="$link" --no-history >"$work/window.out" 2>&1 || code=$?
[ "$code" -eq 0 ] || fail "the window program exited $code: $(cat "$work/window.out")"
grep -q '^first-paint-ms [0-9]' "$work/window.out" || fail "the window did not come up: $(cat "$work/window.out")"

# With ORLANT_MENU_SHOT=FILE: the installed program started from its menu
# entry (gio launches the desktop file as a menu does) on a virtual display,
# COM1 leading to the simulated unit, and its window taken as a picture.
if [ -n "${ORLANT_MENU_SHOT:-}" ]; then
    step "the program started from its menu entry, as a picture"
    mkdir -p "$XDG_CONFIG_HOME/orlant-download"
    printf '[SOFTWARE\\Kestrum\\DalvoCommPort]\nPortId=1\n[SOFTWARE\\Kestrum\\DalvoCommPort\\Devices]\nCom1=%s\n' \
        "$link" >"$XDG_CONFIG_HOME/orlant-download/settings.ini"
    timeout 60 xvfb-run -a -s "-screen 0 800x600x24" bash -s "$ORLANT_MENU_SHOT" <<'SHOT' ||
set -euo pipefail
gio launch /usr/share/applications/io.github.orlant.Download.desktop &
for _ in $(seq 100); do
    window=$(xdotool search --name "Dodi Software Download Utility" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
pkill -TERM -x orlant-download
SHOT
        fail "the program did not start from its menu entry"
fi
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=""

step "the desktop entry, the metainfo and the manual pages"
desktop-file-validate /usr/share/applications/io.github.orlant.Download.desktop ||
    fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/io.github.orlant.Download.metainfo.xml ||
    fail "appstreamcli validate"
for page in orlant-download orlant-cli orlant-readout-sim; do
    file=/usr/share/man/man1/$page.1.gz
    [ -f "$file" ] || fail "no manual page $file"
    warnings=$(MANWIDTH=80 man --warnings=w -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $page: $warnings"
done
for size in 16 24 32 48 64 128 256; do
    [ -f "/usr/share/icons/hicolor/${size}x${size}/apps/io.github.orlant.Download.png" ] ||
        fail "no ${size}x${size} icon"
done

step "orlant-cli's bash completion"
completion=${ORLANT_COMPLETION:-/usr/share/bash-completion/completions/orlant-cli}
[ -f "$completion" ] || fail "no bash completion"
# completes LINE WORD...: the completions offered at the end of LINE, which
# bash split into WORD... (at spaces, "=" and ":"), one a line.
completes() {
    (
        cd "$work/files"
        bash -c '
            source /usr/share/bash-completion/bash_completion
            source "$0"
            COMP_LINE=$1
            shift
            COMP_POINT=${#COMP_LINE}
            COMP_WORDS=("$@")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            _orlant_cli orlant-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}"
        ' "$completion" "$@" 2>/dev/null | LC_ALL=C sort | tr '\n' ' '
    )
}
# `orlant-cli ports` (asked for --port's values) tries COM1 to COM4: here
# they name devices that do not exist, never the PC's /dev/ttyS*.
mkdir -p "$XDG_CONFIG_HOME/orlant-download" "$work/files"
printf '[SOFTWARE\\Kestrum\\DalvoCommPort\\Devices]\nCom1=/nonexistent1\nCom2=/nonexistent2\nCom3=/nonexistent3\nCom4=/nonexistent4\n' \
    >"$XDG_CONFIG_HOME/orlant-download/settings.ini"
touch "$work/files/table.txt"
while IFS='|' read -r expected line words; do
    eval "words=($words)" # the cases' own words, '' the empty word at the end
    got=$(completes "$line" "${words[@]}")
    [ "$got" = "$expected" ] || fail "completing '$line' offers '$got', not '$expected'"
done <<'CASES'
code19 download erase get history monitor nlec ports send |orlant-cli |orlant-cli ''
get send |orlant-cli --json nlec |orlant-cli --json nlec ''
bitmap program settings |orlant-cli send |orlant-cli send ''
1 2 3 4 |orlant-cli --com |orlant-cli --com ''
1= 2= 3= 4= |orlant-cli --port |orlant-cli --port ''
auto |orlant-cli --port 1=a|orlant-cli --port 1 = a
table.txt |orlant-cli --port 1=x nlec get t|orlant-cli --port 1 = x nlec get t
|orlant-cli get program t|orlant-cli get program t
table.txt |orlant-cli get program P t|orlant-cli get program P t
--baud |orlant-cli download --ba|orlant-cli download --ba
CASES

step "purging"
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get purge -y -qq orlant-download >/dev/null
left=()
while IFS= read -r path; do
    [ "$path" = /. ] && continue
    # The folders the package shares with others (/usr, /usr/share/man, ...)
    # stay; none of its files may.
    if [ -d "$path" ] && ! [ -L "$path" ]; then
        # a folder of its own left behind (no other package has it)
        dpkg -S "$path" >/dev/null 2>&1 || left+=("$path/")
        continue
    fi
    [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done <"$work/installed"
((${#left[@]} == 0)) || fail "left after the purge: ${left[*]}"
echo "package: every check passed"
