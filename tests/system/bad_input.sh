#!/bin/bash
# Bad input from everywhere, through the built programs: a settings file a
# technician edited by hand (or a home directory gone wrong), devices typed
# after --port, service files from a colleague's e-mail. Each row is a case
# with the outcome it must get: the exit code, the line that says what was
# found and what was done, what the file (or what stands in its place)
# holds afterwards, and never a hang: every run is bounded by `timeout`
# (killed 5 s later should it not end), and the bound hit (124, 137) is a
# failure of its own.
#
#   tests/system/bad_input.sh BUILD_DIR
#
# COM1 is a pseudo-terminal held by a helper (lib/sandbox.bash) or the
# simulated unit in process; no /dev/ttyS* device is ever named. Cases that
# need an unreadable file are skipped, with the reason, when run as root.
set -u

build=$(cd "${1:?usage: bad_input.sh BUILD_DIR}" && pwd)
window=$build/orlant-download
cli=$build/orlant-cli
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/sandbox.bash
source "$here/lib/sandbox.bash"
export QT_QPA_PLATFORM=offscreen
# shellcheck source=lib/checks.bash
source "$here/lib/checks.bash"

for program in "$window" "$cli"; do
    [ -x "$program" ] || { echo "FAIL: no program at $program" >&2; exit 1; }
done
sandbox_start || exit 1
trap sandbox_stop EXIT
cd "$SANDBOX" || exit 1
settings=$XDG_CONFIG_HOME/orlant-download/settings.ini
out=$SANDBOX/out err=$SANDBOX/err
root=false
[ "$(id -u)" -eq 0 ] && root=true
key='[SOFTWARE\Kestrum\DalvoCommPort]'
skipped=0
skip() { echo "SKIP: $*"; skipped=$((skipped + 1)); }

# cli_run WANT ARGS...: orlant-cli with no terminal, bounded; output in
# $out and $err, its exit code in $code.
cli_run() {
    local want=$1; shift
    timeout -k 5 20 "$cli" "$@" </dev/null >"$out" 2>"$err"
    code=$?
    if [ "$code" = 124 ] || [ "$code" = 137 ]; then
        fail "orlant-cli $* hung"
    elif [ "$code" != "$want" ]; then
        fail "orlant-cli $* exited $code, wanted $want: $(cat "$out" "$err")"
    fi
}
said() { grep -qxF -- "$1" "$out" "$err"; }
expect_said() { said "$1" || fail "$2: \"$1\" not said: $(cat "$out" "$err")"; }

# what_is PATH: what stands there: "<link to X>", "<folder>", "<pipe>",
# "<missing>", "<unreadable>", or the file's bytes as hexadecimal (the
# first 64).
what_is() {
    if [ -L "$1" ]; then echo "<link to $(readlink "$1")>"
    elif [ -d "$1" ]; then echo "<folder>"
    elif [ -p "$1" ]; then echo "<pipe>"
    elif [ ! -e "$1" ]; then echo "<missing>"
    elif [ ! -r "$1" ]; then echo "<unreadable>"
    else od -An -tx1 -N64 -- "$1" | tr -d ' \n'; echo; fi
}

# --- the settings file -----------------------------------------------------
# Each case puts something in the settings file's place, starts both
# programs on COM1 (named with --port, so no device is guessed) and checks
# what start-up said and what stands in the file's place afterwards.
# put_settings KIND: empty, binary, huge (one line of 4 MB), range (a port
# beyond 32 bits), negative, text (a port that is no number), twice (the
# section twice), folder, dangling (a link to nothing), link (a link to a
# good file), loop (a link to itself), unreadable.
put_settings() {
    rm -rf "$XDG_CONFIG_HOME/orlant-download"
    mkdir -p "$XDG_CONFIG_HOME/orlant-download"
    case $1 in
        empty) : >"$settings" ;;
        binary) printf '\177ELF\002\001\001\000\000\000' >"$settings" ;;
        huge) head -c $((4 << 20)) /dev/zero | tr '\0' '#' >"$settings" ;;
        range) printf '%s\nPortId=4294967296\n' "$key" >"$settings" ;;
        negative) printf '%s\nPortId=-1\n' "$key" >"$settings" ;;
        text) printf '%s\nPortId=COM3\n' "$key" >"$settings" ;;
        twice) printf '%s\nPortId=7\n%s\nPortId=3\n' "$key" "$key" >"$settings" ;;
        folder) mkdir "$settings" ;;
        dangling) ln -s elsewhere.ini "$settings" ;;
        link) printf '%s\nPortId=1\n' "$key" >"${settings%/*}/elsewhere.ini"
              ln -s elsewhere.ini "$settings" ;;
        loop) ln -s settings.ini "$settings" ;;
        unreadable) printf '%s\nPortId=1\n' "$key" >"$settings"; chmod 000 "$settings" ;;
    esac
}
# Rows: KIND|the line start-up logs ("" for none; @ stands for the file)|
# what stands there afterwards ("same": as before; else what_is' words)|
# the COM port opened.
settings_cases=(
    "empty||$(printf '%s\nPortId=1\n' "$key" | od -An -tx1 -N64 | tr -d ' \n')|1"
    "binary|@:1: unreadable characters; this is not a settings text|same|1"
    "huge|@: too large for a settings file|same|1"
    "range|@:2: the value of \"PortId\" is not a number: \"4294967296\"|same|1"
    "negative|The remembered port -1 is no COM port number; Com1 is used.|same|1"
    "text|@:2: the value of \"PortId\" is not a number: \"COM3\"|same|1"
    "twice||same|7"
    "folder|@: Is a directory|same|1"
    "dangling|@: a symbolic link to elsewhere.ini, which does not exist; mend or remove the link, and the program starts a new settings file there|same|1"
    "link||same|1"
    "loop|@: Too many levels of symbolic links|same|1"
    "unreadable|@: Permission denied|same|1"
)
for row in "${settings_cases[@]}"; do
    IFS='|' read -r kind line after com <<<"$row"
    line=${line//@/$settings}
    if [ "$kind" = unreadable ] && $root; then
        skip "settings file $kind: root reads whatever the mode says"
        continue
    fi
    for program in window cli; do
        put_settings "$kind"
        before=$(what_is "$settings")
        [ "$after" = same ] && want=$before || want=$after
        log=$SANDBOX/settings-$kind-$program.log
        rm -f "$log"
        if [ "$program" = window ]; then
            # The start-up probe ends the program once its window is up.
            ORLANT_BENCH_STARTUP=1 timeout -k 5 30 "$window" --port "1=$SANDBOX_TTY" --port "7=$SANDBOX_TTY" \
                --log-file "$log" >"$out" 2>"$err"
            code=$?
        else
            timeout -k 5 20 "$cli" --port "1=$SANDBOX_TTY" --port "7=$SANDBOX_TTY" --log-file "$log" code19 \
                </dev/null >"$out" 2>"$err"
            code=$?
        fi
        what="settings file $kind ($program)"
        [ "$code" = 0 ] || fail "$what: exit $code (124, 137: it hung): $(cat "$err")"
        [ -z "$line" ] || grep -qxF -- "$line" "$log" || fail "$what: \"$line\" not logged: $(cat "$log")"
        grep -qxF "Device Com$com opened successfully." "$log" || fail "$what: Com$com did not open: $(cat "$log")"
        [ "$(what_is "$settings")" = "$want" ] || fail "$what: the settings file became $(what_is "$settings"), wanted $want"
    done
done

# --- devices given with --port ---------------------------------------------
put_settings empty
mkdir -p "$SANDBOX/folder"
: >"$SANDBOX/plain"
mkfifo "$SANDBOX/pipe"
long=$SANDBOX/$(printf 'd%.0s' $(seq 4100))
short_long="${long:0:60}...${long: -57}"
port_advice="--port 1=PATH (for example --port 1=/dev/ttyUSB0), or Com1=PATH in the Devices section of the settings file."
# Rows: PATH|the system's words|the advice.
port_cases=(
    "$SANDBOX/folder|Is a directory|$SANDBOX/folder is a directory, not a serial device. Name the device with $port_advice"
    "$SANDBOX/plain|Inappropriate ioctl for device|$SANDBOX/plain is not a serial device. Name the right one with --port 1=PATH."
    "$SANDBOX/pipe|Inappropriate ioctl for device|$SANDBOX/pipe is not a serial device. Name the right one with --port 1=PATH."
    "/dev/null|Inappropriate ioctl for device|/dev/null is not a serial device. Name the right one with --port 1=PATH."
    "$SANDBOX/missing|No such file or directory|There is no device $SANDBOX/missing. Plug in the adapter, or name the device for Com1 with $port_advice"
    "$long|File name too long|The device path for Com1 is too long (${#long} characters): $short_long. Name the device with $port_advice"
)
for row in "${port_cases[@]}"; do
    IFS='|' read -r path words advice <<<"$row"
    what="--port 1=${path:0:60}"
    for command in code19 monitor "get settings $SANDBOX/fetched.bin"; do
        # shellcheck disable=SC2086
        cli_run 3 --port "1=$path" $command
        expect_said "Unable to open com port." "$what ($command)"
        expect_said "$words" "$what ($command)"
        expect_said "$advice" "$what ($command)"
    done
    [ ! -e "$SANDBOX/fetched.bin" ] || fail "$what: a fetch whose port did not open made its file"
    # The window program: the same lines in its log, then its message box
    # (it waits there for the operator; ended here by a signal).
    log=$SANDBOX/port-window.log
    rm -f "$log"
    timeout -k 5 30 "$window" --port "1=$path" --log-file "$log" >"$out" 2>"$err" &
    pid=$!
    for _ in $(seq 200); do grep -qxF -- "$advice" "$log" 2>/dev/null && break; sleep 0.05; done
    grep -qxF -- "$words" "$log" || fail "$what (window): \"$words\" not logged: $(cat "$log")"
    grep -qxF -- "$advice" "$log" || fail "$what (window): the advice not logged: $(cat "$log")"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    code=$?
    { [ "$code" = 124 ] || [ "$code" = 137 ]; } && fail "$what (window): it never showed the failure"
done
{ [ -p "$SANDBOX/pipe" ] && [ -d "$SANDBOX/folder" ] && [ ! -s "$SANDBOX/plain" ]; } ||
    fail "a device path given was changed"

# COM numbers that are none: both programs refuse the line (exit 2) and
# name what they were given; 5 and above are COM ports like any other.
for value in "0=$SANDBOX_TTY" "-1=$SANDBOX_TTY" "abc=$SANDBOX_TTY" "99999999999=$SANDBOX_TTY" "1=" "$SANDBOX_TTY"; do
    complaint="--port takes N=PATH, N a COM port number from 1 and PATH its device (for example 1=/dev/ttyUSB0), not '$value'"
    cli_run 2 --port "$value" code19
    grep -qxF "orlant-cli: $complaint" "$err" || fail "orlant-cli --port $value: $(cat "$err")"
    timeout -k 5 20 "$window" --port "$value" >"$out" 2>"$err"
    code=$?
    [ "$code" = 2 ] || fail "orlant-download --port $value exited $code, wanted 2"
    grep -qxF "orlant-download: $complaint" "$err" || fail "orlant-download --port $value: $(cat "$err")"
done
cli_run 0 --port "5=$SANDBOX_TTY" --com 5 code19
expect_said "Device Com5 opened successfully." "--port 5 with --com 5"
cli_run 3 --port "5=$SANDBOX/missing" --port "1=$SANDBOX_TTY" --com 5 code19
expect_said "There is no device $SANDBOX/missing. Plug in the adapter, or name the device for Com5 with --port 5=PATH (for example --port 5=/dev/ttyUSB0), or Com5=PATH in the Devices section of the settings file." "--port 5=missing"

# --- service files, against the simulated unit, switched on ------------------
sim=(--simulate-on --simulate-time-scale 100)
: >empty.txt
head -c 4096 /dev/urandom >binary.bin
truncate -s 40M huge.bin
truncate -s $(((1 << 32) + 1)) beyond.bin
: >'it'"'"'s "quoted" table.txt'
printf '0x01, 0x02\n' >$'two\nlines.txt'
printf 'PART9\r\nEND\r\n' >'-dash.prg'
printf 'PART8\r\nEND\r\n' >$'t\xc3\xa4\xc3\x9f\xe2\x82\xac.prg'
printf 'Contrast=7\r\n' >locked.txt
chmod 000 locked.txt
# Sends. Rows: COMMAND|FILE|exit|a line it must say.
send_cases=(
    "nlec send|empty.txt|0|NLEC Transfer completed in 0 seconds."
    "send bitmap|empty.txt|0|Bitmap Transfer sucessfully completed."
    "send settings|empty.txt|0|Transfer of settings sucessfully completed."
    "send program|empty.txt|1|Program has no name"
    "nlec send|binary.bin|0|NLEC Transfer completed in 0 seconds."
    "send bitmap|binary.bin|0|Bitmap Transfer sucessfully completed."
    "send settings|binary.bin|0|Transfer of settings sucessfully completed."
    "send program|huge.bin|1|Storage full"
    "send program|beyond.bin|1|The file beyond.bin cannot be sent: it holds 4294967297 bytes, more than the 4294967295 the unit can be told."
    "send settings|$SANDBOX/folder|1|The file $SANDBOX/folder cannot be opened: it is a folder, not a file."
    "nlec send|$SANDBOX/folder|1|The NLEC file $SANDBOX/folder cannot be opened: it is a folder, not a file."
    "send bitmap|$SANDBOX/pipe|1|The bitmap text $SANDBOX/pipe cannot be opened: it is a pipe (FIFO), not a file."
    "send program|$SANDBOX/pipe|1|The file $SANDBOX/pipe cannot be opened: it is a pipe (FIFO), not a file."
    "send settings|/dev/zero|1|The file /dev/zero cannot be opened: it is a device, not a file."
    "nlec send|/dev/zero|1|The NLEC file /dev/zero cannot be opened: it is a device, not a file."
    "send settings|locked.txt|1|The file locked.txt cannot be opened."
    "nlec send|it's \"quoted\" table.txt|0|NLEC Transfer completed in 0 seconds."
    "send bitmap|two"$'\n'"lines.txt|0|Bitmap Transfer sucessfully completed."
    "send program|-dash.prg|0|Transfer of program sucessfully completed."
    "send program|t"$'\xc3\xa4\xc3\x9f\xe2\x82\xac'".prg|0|Transfer of program sucessfully completed."
)
for row in "${send_cases[@]}"; do
    IFS='|' read -r -d '' command file want line < <(printf '%s\0' "$row")
    line=${line%$'\n'}
    if [ "$file" = locked.txt ] && $root; then
        skip "$command of an unreadable file: root reads whatever the mode says"
        continue
    fi
    before=$(what_is "$file")
    # shellcheck disable=SC2086
    cli_run "$want" "${sim[@]}" --json $command "$file"
    expect_said "$line" "$command ${file:0:40}"
    python3 - "$out" "$file" <<'PY' || fail "$command ${file:0:40}: the JSON record does not name the file"
import json, sys
record = json.loads(open(sys.argv[1], encoding="utf-8", errors="surrogateescape").read().splitlines()[-1])
assert record["file"] == sys.argv[2], record
PY
    [ "$(what_is "$file")" = "$before" ] || fail "$command $file changed the file"
done
rm -f beyond.bin huge.bin

# A bitmap text far larger than the memory the program may take: it is
# converted piece by piece, never held whole.
# A build with AddressSanitizer maps terabytes of shadow memory at start,
# so no address-space cap can hold it; that build checks the rest.
if grep -qa __asan_init "$cli"; then
    skip "a 160 MB bitmap text in 100 MB of memory: AddressSanitizer cannot start under a memory cap"
else
    truncate -s 160M blank.txt
    (ulimit -v 100000; timeout -k 5 120 "$cli" "${sim[@]}" send bitmap blank.txt </dev/null >"$out" 2>"$err")
    code=$?
    [ "$code" = 0 ] || fail "a 160 MB bitmap text in 100 MB of memory: exit $code: $(tail -n 3 "$out" "$err")"
    rm -f blank.txt
fi

# Fetches. Rows: COMMAND|FILE|exit|a line it must say.
mkdir -p "$SANDBOX/folder"
echo kept >"$SANDBOX/folder/inside"
fetch_cases=(
    "get settings|$SANDBOX/folder|1|$SANDBOX/folder is a folder."
    "nlec get|$SANDBOX/folder|1|$SANDBOX/folder is a folder."
    "get program DEMO|$SANDBOX/pipe|1|The file $SANDBOX/pipe cannot be created: it is a pipe (FIFO), not a file."
    "nlec get|$SANDBOX/pipe|1|The NLEC file $SANDBOX/pipe cannot be created: it is a pipe (FIFO), not a file."
    "get settings|/dev/null|1|The file /dev/null cannot be created: it is a device, not a file."
    "get settings|$SANDBOX/no/such/folder/s.txt|1|The folder $SANDBOX/no/such/folder does not exist."
    "get program DEMO|it's \"mine\".prg|0|Transfer of program sucessfully completed."
    "get program DEMO|-dash-got.prg|0|Transfer of program sucessfully completed."
    "nlec get|two"$'\n'"lines-got.txt|0|NLEC Transfer completed in 0 seconds."
)
for row in "${fetch_cases[@]}"; do
    IFS='|' read -r -d '' command file want line < <(printf '%s\0' "$row")
    line=${line%$'\n'}
    # shellcheck disable=SC2086
    cli_run "$want" "${sim[@]}" $command "$file"
    expect_said "$line" "$command ${file:0:40}"
    if [ "$want" = 0 ]; then
        [ -s "$file" ] || fail "$command $file: nothing fetched"
    fi
done
[ "$(cat "$SANDBOX/folder/inside")" = kept ] || fail "a fetch into a folder touched what it holds"
[ -p "$SANDBOX/pipe" ] || fail "a fetch replaced the pipe"
[ -c /dev/null ] || fail "/dev/null is no device any more"

# A fetch pointed at the port's own device: the line is no file, and not
# one byte of the unit's file goes back down it.
cli_run 1 --port "1=$SANDBOX_TTY" get settings "$SANDBOX_TTY"
expect_said "The file $SANDBOX_TTY cannot be created: it is a device, not a file." "a fetch into the port"

[ "$skipped" = 0 ] || echo "bad_input: $skipped case(s) skipped"
checks_done bad_input
