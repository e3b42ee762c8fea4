#!/usr/bin/env bash
# Proof that a Windows build runs: orlant-download.exe and orlant-cli.exe
# under Wine on a virtual X display, the i686 build under Debian's wine32 (in
# a 32-bit prefix), the x86_64 build under wine64.
#
#   tests/windows/wine_smoke.sh BUILD_WIN BUILD_LINUX [SCREENSHOT [ARCH]]
#
# BUILD_WIN holds the cross-built programs (tools/build_windows.sh) for ARCH,
# i686 or x86_64 (the default), BUILD_LINUX the Linux build with
# tools/orlant-readout-sim and orlant-cli. The screenshot of the window goes
# to SCREENSHOT (default docs/windows-wine.png).
#
# The checks:
#   1. the main window appears with its title and shows the guide's first
#      page (its heading and prompt, read from the window), screenshot taken;
#      its service panel opens with the command table's buttons (their
#      texts read from the window), screenshot taken; the mouse resting on
#      Com1 shows its tooltip, the device it stands for;
#   2. with COM1 leading to a pseudo-terminal through Wine's port table
#      (HKLM\Software\Wine\Ports), command 1003's frame arrives byte-exact
#      and the stream of command 1015 (the software image: the guide starts
#      with the software chosen) arrives byte for byte as the build embedded it;
#   3. command 1010 writes PortId = 1 (REG_DWORD) under
#      HKCU\Software\Kestrum\DalvoCommPort, and the program ends with 0 on
#      command 1030;
#   4. orlant-cli.exe fetches program DEMO and the NLEC table from the
#      standalone simulator on COM1, byte for byte what the Linux orlant-cli
#      fetches and what the simulator says it holds;
#   5. the service history in %LOCALAPPDATA%\Orlant\history.jsonl holds a
#      line for the window's stream and code 19 and for each fetch of
#      orlant-cli.exe, the fetched files named by their SHA-256;
#   6. with the simulator behind COM7 (and nothing behind COM1), orlant-cli.exe
#      --com 1 fails; once HKCU\Software\Kestrum\DalvoCommPort\Devices holds
#      Com1 = "COM7", the same command with no --port fetches the simulator's
#      NLEC table through COM1's button, values there that are not ComN text
#      are told as notices and ignored; assign() with remember makes the key
#      and keeps the device, without it keeps nothing, and either way the
#      port opens the device (orlant-ports-probe.exe). What SetupAPI lists
#      under Wine and what orlant-cli.exe ports says are shown; both must end
#      normally;
#   7. the window asks for a control's menu on WM_CONTEXTMENU (as the menu
#      key sends it) and shows the menu at the control's bottom-left corner;
#      the item picked, or none, comes back (orlant-window-probe.exe, a
#      stand-in for the core over the same window).
#
# Wine never sees the machine's serial devices (tests/windows/lib/
# wine_session.bash): everything runs in a private mount namespace in which
# they are /dev/null, in a private WINEPREFIX whose COM1 and COM7 lead to the
# test's pseudo-terminals and COM2-COM4 to paths that do not exist.
#
# Needs: wine32 or wine64, wineserver, xvfb-run, xwininfo, import
# (ImageMagick), python3, ARCH-w64-mingw32-g++-posix, unshare
# (tools/deps_windows.sh).
# Exit status: 0 every check passed, 1 a check failed, 2 it could not run.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
title="Orlant (v1.1.0) 2 Dodi Software Download Utility"

die() {
  echo "wine_smoke: $*" >&2
  exit 2
}
# shellcheck source=lib/wine_session.bash
source "$here/lib/wine_session.bash"

[ $# -ge 2 ] || die "usage: wine_smoke.sh BUILD_WIN BUILD_LINUX [SCREENSHOT [ARCH]]"
win=$(cd "$1" && pwd) || die "no folder $1"
lin=$(cd "$2" && pwd) || die "no folder $2"
shot=${3:-$repo/docs/windows-wine.png}
case $shot in /*) ;; *) shot=$PWD/$shot ;; esac
arch=${4:-x86_64}
case $arch in i686 | x86_64) ;; *) die "ARCH is i686 or x86_64, not $arch" ;; esac
for f in "$win/orlant-download.exe" "$win/orlant-cli.exe" "$win/orlant-window-probe.exe" \
         "$win/orlant-ports-probe.exe" "$lin/orlant-cli" "$lin/tools/orlant-readout-sim"; do
  [ -f "$f" ] || die "missing $f (build it first)"
done
for tool in xvfb-run xwininfo import python3 "$arch-w64-mingw32-g++-posix" unshare mount cmp; do
  command -v "$tool" >/dev/null || die "missing $tool (tools/deps_windows.sh installs it)"
done
wine_guard "$win" "$lin" "$shot" "$arch"

# --- the checks, in the guarded namespace ------------------------------------------
started=$(date +%s)
wine_pick "$arch"
work=$(mktemp -d "${TMPDIR:-/tmp}/orlant-wine.XXXXXX")

recorder_pid='' program_pid='' sim_pid='' probe_pid=''
cleanup() {
  local pid
  for pid in $program_pid $recorder_pid $sim_pid $probe_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  exec 7>&- 2>/dev/null
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# log_count TEXT: how many lines of the program's event log hold TEXT.
log_count() { grep -c -F -- "$1" "$work/events.log" 2>/dev/null || true; }
log_has_at_least() { [ "$(log_count "$1")" -ge "$2" ]; }
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
size_at_least() { [ "$(size_of "$1")" -ge "$2" ]; }

# post ARGS...: the helper, on the program's window.
post() { "$wine" "$work/post_command.exe" "$@" </dev/null 2>&1 | tr -d '\r'; }

echo "== setting up (work folder $work)"
echo "== $arch programs of $win under $wine ($WINEARCH)"
"$arch-w64-mingw32-g++-posix" -std=c++20 -O2 -Wall -Wextra -static \
  -o "$work/post_command.exe" "$here/post_command.cpp" || die "cannot build the helper"
wine_prefix "$work" "COM1=$work/com1" "COM2=$work/absent-com2" "COM3=$work/absent-com3" \
  "COM4=$work/absent-com4" "COM7=$work/com7"

# screenshot FILE: the program's window as it stands now, into FILE.
screenshot() {
  xwininfo -name "$title" >"$work/xwininfo.out" 2>/dev/null || return 1
  local x y w h
  x=$(awk '/Absolute upper-left X/ { print $NF }' "$work/xwininfo.out")
  y=$(awk '/Absolute upper-left Y/ { print $NF }' "$work/xwininfo.out")
  w=$(awk '/Width:/ { print $NF }' "$work/xwininfo.out")
  h=$(awk '/Height:/ { print $NF }' "$work/xwininfo.out")
  mkdir -p "$(dirname "$1")"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$1" && echo "screenshot: $1 (${w}x${h})"
}

# --- 1. the window ------------------------------------------------------------------
echo "== 1. the window"
python3 "$here/pty_recorder.py" "$work/com1" "$work/line.bin" >"$work/recorder.out" &
recorder_pid=$!
wait_for 5 test -L "$work/com1" || die "no pseudo-terminal"
wine_display_ready "$arch" "$work"
# Wine's own complaints about windows go to program.out, shown if the
# window does not come up.
WINEDEBUG=-all,err+winediag "$wine" "$win/orlant-download.exe" \
  --log-file "$(winpath "$work/events.log")" </dev/null >"$work/program.out" 2>&1 &
program_pid=$!

window_shown() {
  xwininfo -name "$title" >"$work/xwininfo.out" 2>/dev/null &&
    grep -q "Map State: IsViewable" "$work/xwininfo.out"
}
# The checks that need the window: the rest of 1, then 2 and 3.
window_checks() {
  if wait_for 10 log_has_at_least "Device Com1 opened successfully." 1; then
    pass "COM1 (the pseudo-terminal) opened"
  else
    fail "COM1 did not open: $(cat "$work/events.log" 2>/dev/null)"
  fi
  # The heading and the prompt of the guide's first page with its port open
  # (the dialog template's own texts differ).
  first_page() {
    post --wait 10 --text 1027 --text 1026 --checked 1010 >"$work/texts.out"
    grep -qx "text 1027: STEP 1 - Connecting the Serial Cable" "$work/texts.out" &&
      grep -qx "text 1026: When the cable is connected, press NEXT" "$work/texts.out"
  }
  if wait_for 30 first_page; then
    pass "the window shows the guide's first page"
  else
    fail "not the guide's first page: $(cat "$work/texts.out")"
  fi
  if grep -qx "checked 1010: 1" "$work/texts.out"; then pass "Com1 is checked"; else fail "Com1 is not checked"; fi
  sleep 1  # the window's first paint
  screenshot "$shot" || fail "no screenshot"

  # The service panel, opened by the window's own toggle (1100): its buttons
  # are the command table's, read back from the running window.
  panel_buttons=(
    "1001:Clear log" "1003:Send code 19" "1004:Send NLEC" "1005:Raw trace"
    "1006:Save log" "1007:Save selected" "1014:Erase flash" "1015:Stream 38 400"
    "1018:Get NLEC" "1019:Load bootloader" "1021:Send Bitmap" "1022:Get Settings"
    "1023:Send Settings" "1024:Get Program" "1025:Send Program"
  )
  text_args=()
  for entry in "${panel_buttons[@]}"; do text_args+=(--text "${entry%%:*}"); done
  post 1100 >/dev/null
  sleep 1  # the panel's first paint
  post "${text_args[@]}" >"$work/panel.out"
  missing=0
  for entry in "${panel_buttons[@]}"; do
    grep -qxF "text ${entry%%:*}: ${entry#*:}" "$work/panel.out" || missing=$((missing + 1))
  done
  if [ "$missing" = 0 ]; then
    pass "the service panel shows its ${#panel_buttons[@]} buttons"
  else
    fail "the service panel's buttons differ: $(tr '\n' ';' <"$work/panel.out")"
  fi
  screenshot "${shot%.png}-service.png" || fail "no screenshot of the service panel"
  post 1100 >/dev/null

  # Com1's tooltip: the device it stands for (with what the system says of it,
  # when it lists it), shown when the mouse rests on the button.
  post --tip 1010 >"$work/tip.out" 2>&1
  if grep -Eq "^tip 1010: COM1( \(.*\))?$" "$work/tip.out"; then
    pass "Com1's $(grep '^tip' "$work/tip.out")"
  else
    fail "Com1 shows no tooltip naming COM1: $(tr '\n' ';' <"$work/tip.out")"
  fi

  # --- 2. the line --------------------------------------------------------------------
  echo "== 2. bytes on COM1"
  # Command 1003: the frame of code 19 with "100000", packet id 1 (the first
  # frame of the session), and nothing else.
  frame=7e7e3b01060013000100313030303030
  before=$(size_of "$work/line.bin")
  post 1003 >/dev/null
  wait_for 5 size_at_least "$work/line.bin" $((before + 16))
  sleep 1  # anything after the frame would show by now
  got=$(tail -c +$((before + 1)) "$work/line.bin" | od -An -v -tx1 | tr -d ' \n')
  if [ "$got" = "$frame" ]; then
    pass "command 1003 sent 7E 7E 3B 01 06 00 13 00 01 00 31 30 30 30 30 30"
  else
    fail "command 1003 sent '$got', wanted '$frame'"
  fi

  # Command 1015 streams the image the guide has chosen: the software image on
  # the first page. The build names the file it embedded in its resource script.
  image=$(sed -n 's/^ORLANT_2_REVO_SOFTWARE EMBEDDED_FILE "\(.*\)"$/\1/p' \
    "$win/generated/embedded_images.rc")
  if [ ! -f "$image" ]; then
    fail "cannot tell which software image $win embedded"
  else
    total=$(size_of "$image")
    before=$(size_of "$work/line.bin")
    stream_started=$(date +%s%N)
    post 1015 >/dev/null
    wait_for 60 log_has_at_least "Done loading." 1 ||
      fail "the stream did not end: $(tail -n 3 "$work/events.log")"
    wait_for 10 size_at_least "$work/line.bin" $((before + total))
    sleep 0.5
    ms=$((($(date +%s%N) - stream_started) / 1000000))
    if tail -c +$((before + 1)) "$work/line.bin" | cmp -s - "$image"; then
      pass "command 1015 streamed all $total bytes of $(basename "$image"), byte for byte ($((ms / 1000)).$(printf %03d $((ms % 1000))) s)"
    else
      fail "command 1015: the line's $(($(size_of "$work/line.bin") - before)) bytes are not the $total of $image"
    fi
  fi

  # --- 3. the registry ----------------------------------------------------------------
  echo "== 3. the registry"
  # The program wrote PortId = 1 at its first start; make it something else,
  # so that only command 1010 can make it 1 again.
  key='HKCU\Software\Kestrum\DalvoCommPort'
  "$wine" reg add "$key" /v PortId /t REG_DWORD /d 4 /f </dev/null >/dev/null 2>&1
  opens=$(log_count "Device Com1 opened successfully.")
  post 1010 >/dev/null
  wait_for 10 log_has_at_least "Device Com1 opened successfully." $((opens + 1)) ||
    fail "command 1010 did not reopen COM1"
  port_id_is_1() {
    "$wine" reg query "$key" /v PortId </dev/null 2>/dev/null | tr -d '\r' >"$work/reg.out"
    grep -Eq '^ +PortId +REG_DWORD +0x1$' "$work/reg.out"
  }
  if wait_for 15 port_id_is_1; then
    pass "after command 1010: $(grep PortId "$work/reg.out" | tr -s ' ' | sed 's/^ //')"
  else
    fail "after command 1010: $(cat "$work/reg.out")"
  fi
  post --checked 1010 | grep -qx "checked 1010: 1" || fail "Com1 is not checked after command 1010"

  post 1030 >/dev/null
  if wait_for 15 gone "$program_pid"; then
    wait "$program_pid"
    code=$?
    program_pid=
    if [ "$code" = 0 ]; then pass "command 1030 ended the program with 0"; else fail "the program ended with $code"; fi
  else
    fail "command 1030 did not end the program"
  fi
  if grep -Eq "Download stopped|Unable to open|failed" "$work/events.log"; then
    fail "the event log reports a problem: $(grep -E "Download stopped|Unable to open|failed" "$work/events.log")"
  fi
  kill "$recorder_pid"
  wait "$recorder_pid" 2>/dev/null
  recorder_pid=
}

if wait_for 30 window_shown; then
  pass "the window \"$title\" is shown"
  window_checks
else
  # Nothing in 1-3 can pass without the window: say what the program and
  # Wine said, and go on with the checks that need none.
  if kill -0 "$program_pid" 2>/dev/null; then
    state="still running"
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
  else
    wait "$program_pid"
    state="ended with $?"
  fi
  program_pid=
  fail "no window \"$title\" on the display (the program $state); it said: $(tr -d '\r' <"$work/program.out")"
  kill "$recorder_pid"
  wait "$recorder_pid" 2>/dev/null
  recorder_pid=
fi

# --- 4. orlant-cli.exe against the standalone simulator -------------------------------
echo "== 4. orlant-cli.exe and the simulator"
mkfifo "$work/sim.in"
"$lin/tools/orlant-readout-sim" --on --link "$work/com1" <"$work/sim.in" >"$work/sim.out" 2>&1 &
sim_pid=$!
exec 7>"$work/sim.in"
wait_for 10 test -L "$work/com1" || fail "the simulator made no pseudo-terminal"

# fetch NAME ARGS...: the Windows and the Linux orlant-cli each run ARGS with
# FILE for the file; their files are $work/NAME.win and $work/NAME.linux.
fetch() {
  local name=$1 code
  shift
  timeout 60 "$wine" "$win/orlant-cli.exe" --com 1 --json "$@" "$(winpath "$work/$name.win")" \
    </dev/null >"$work/$name.win.out" 2>&1
  code=$?
  if [ "$code" = 0 ]; then
    pass "orlant-cli.exe $* FILE: exit 0, $(tr -d '\r' <"$work/$name.win.out" | tail -n 1)"
  else
    fail "orlant-cli.exe $* FILE: exit $code: $(tr -d '\r' <"$work/$name.win.out")"
  fi
  timeout 60 "$lin/orlant-cli" --port "1=$work/com1" --com 1 "$@" "$work/$name.linux" \
    </dev/null >"$work/$name.linux.out" 2>&1 || fail "the Linux orlant-cli $* failed: $(cat "$work/$name.linux.out")"
  if cmp -s "$work/$name.win" "$work/$name.linux"; then
    pass "$name: the same $(size_of "$work/$name.win") bytes as the Linux orlant-cli fetched"
  else
    fail "$name: orlant-cli.exe and the Linux orlant-cli fetched different files"
  fi
}
fetch demo get program DEMO
fetch nlec nlec get

# What the simulator holds, in its own words.
echo files >&7
wait_for 5 grep -q "^program DEMO:" "$work/sim.out"
# sum_line FILE [lf]: the count and the sum of FILE's bytes (with lf: once
# each CR LF is LF, as the unit keeps its table).
sum_line() {
  python3 -c 'import sys
d = open(sys.argv[1], "rb").read()
if sys.argv[2:] == ["lf"]:
    d = d.replace(b"\r\n", b"\n")
print(len(d), sum(d))' "$@"
}
read -r n s < <(sum_line "$work/demo.win")
if grep -qx "program DEMO: $n bytes, sum $s" "$work/sim.out"; then
  pass "demo: what the simulator holds ($n bytes, sum $s)"
else
  fail "demo: $n bytes, sum $s; the simulator: $(grep "^program DEMO" "$work/sim.out")"
fi
read -r n s < <(sum_line "$work/nlec.win" lf)
if grep -Eq "^NLEC table: [0-9]+ lines, $n characters, sum $s$" "$work/sim.out"; then
  pass "nlec: what the simulator holds ($n characters, sum $s, once CR LF is LF)"
else
  fail "nlec: $n characters, sum $s; the simulator: $(grep "^NLEC table" "$work/sim.out")"
fi

# --- 5. the service history of the Windows programs --------------------------------
echo "== 5. the service history"
history=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Orlant/history.jsonl' 2>/dev/null | head -n 1)
if [ -z "$history" ]; then
  fail "no %LOCALAPPDATA%\\Orlant\\history.jsonl in the prefix"
elif python3 - "$history" "$work/demo.win" "$work/nlec.win" >"$work/history.check" 2>&1 <<'PY'; then
import hashlib, json, sys
lines = [json.loads(l) for l in open(sys.argv[1], "rb").read().splitlines()]
def one(front, command):
    found = [l for l in lines if l["frontEnd"] == front and l["command"] == command]
    assert len(found) == 1, (front, command, found)
    return found[0]
stream = one("window", "download")
assert stream["result"] == "done" and stream["image"]["name"] == "software", stream
assert stream["bytes"] == stream["image"]["size"] and stream["com"] == 1, stream
assert one("window", "code19")["result"] in ("done", "stopped")
for command, path in (("get program", sys.argv[2]), ("nlec get", sys.argv[3])):
    line = one("cli", command)
    data = open(path, "rb").read()
    assert line["result"] == "done", line
    assert line["file"]["size"] == len(data), line
    assert line["file"]["sha256"] == hashlib.sha256(data).hexdigest(), line
    assert line["computer"] and line["time"].endswith("Z"), line
print(len(lines), "lines")
PY
  pass "the service history: $(cat "$work/history.check"): the window's stream and code 19, orlant-cli.exe's fetches by their SHA-256"
else
  fail "the service history: $(cat "$work/history.check")"
fi

# --- 6. Com1 leads to COM7 through the user's Devices key --------------------------
echo "== 6. Com1 behind COM7"
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null
exec 7>&-
sim_pid=
wait_for 5 test ! -e "$work/com1" || fail "the simulator left $work/com1 behind"
mkfifo "$work/sim7.in"
"$lin/tools/orlant-readout-sim" --on --link "$work/com7" <"$work/sim7.in" >"$work/sim7.out" 2>&1 &
sim_pid=$!
exec 7>"$work/sim7.in"
wait_for 10 test -L "$work/com7" || fail "the simulator made no pseudo-terminal for COM7"

# com1_nlec NAME: orlant-cli.exe fetches the NLEC table through Com1, with no
# --port, into $work/NAME.win; its exit status.
com1_nlec() {
  timeout 60 "$wine" "$win/orlant-cli.exe" --com 1 nlec get "$(winpath "$work/$1.win")" \
    </dev/null >"$work/$1.out" 2>&1
}
devices='HKCU\Software\Kestrum\DalvoCommPort\Devices'
"$wine" reg delete "$devices" /f </dev/null >/dev/null 2>&1
if com1_nlec com1-alone; then
  fail "with no device kept for Com1, orlant-cli.exe --com 1 reached something: $(tr -d '\r' <"$work/com1-alone.out")"
else
  pass "with no device kept for Com1, orlant-cli.exe --com 1 fails: $(tr -d '\r' <"$work/com1-alone.out" | grep -v '^$' | tail -n 1)"
fi
"$wine" reg add "$devices" /v Com1 /t REG_SZ /d COM7 /f </dev/null >/dev/null 2>&1 ||
  fail "cannot write Com1 = COM7 under $devices"
# Two values the program cannot use beside it.
"$wine" reg add "$devices" /v Com4 /t REG_DWORD /d 7 /f </dev/null >/dev/null 2>&1
"$wine" reg add "$devices" /v Printer /t REG_SZ /d LPT1 /f </dev/null >/dev/null 2>&1
if com1_nlec com1-com7; then
  pass "with Com1 = COM7 kept, orlant-cli.exe --com 1 nlec get FILE: exit 0, $(tr -d '\r' <"$work/com1-com7.out" | grep -v '^$' | tail -n 1)"
else
  fail "with Com1 = COM7 kept, orlant-cli.exe --com 1 nlec get FILE failed: $(tr -d '\r' <"$work/com1-com7.out")"
fi
echo files >&7
wait_for 5 grep -q "^NLEC table:" "$work/sim7.out"
read -r n s < <(sum_line "$work/com1-com7.win" lf)
if grep -Eq "^NLEC table: [0-9]+ lines, $n characters, sum $s$" "$work/sim7.out"; then
  pass "Com1 fetched the table the simulator on COM7 holds ($n characters, sum $s)"
else
  fail "Com1 fetched $n characters, sum $s; the simulator on COM7: $(grep "^NLEC table" "$work/sim7.out")"
fi

# What Wine lists through SetupAPI, and the notices on the two values.
probe_ports() { "$wine" "$win/orlant-ports-probe.exe" "$@" </dev/null 2>&1 | tr -d '\r'; }
probe_ports list >"$work/list.out"
if grep -Eq '^[0-9]+ port\(s\)$' "$work/list.out"; then
  pass "SetupAPI's Ports class under Wine: $(grep -v '^notice' "$work/list.out" | tr '\n' ';')"
else
  fail "the ports probe did not list: $(cat "$work/list.out")"
fi
for wanted in '"Com4" is no text (REG_SZ)' 'expected a value named ComN, found "Printer"'; do
  if grep -q "^notice: Registry value ignored.: .*Devices: $wanted" "$work/list.out"; then
    pass "told: $wanted"
  else
    fail "not told: $wanted ($(grep '^notice' "$work/list.out" | tr '\n' ';'))"
  fi
done

if timeout 60 "$wine" "$win/orlant-cli.exe" ports </dev/null >"$work/ports.out" 2>&1; then
  pass "orlant-cli.exe ports ends with 0"
else
  fail "orlant-cli.exe ports ended with $?"
fi
tr -d '\r' <"$work/ports.out" | sed 's/^/   | /'

# assign(): kept in a key it makes, or for this run only.
"$wine" reg delete "$devices" /f </dev/null >/dev/null 2>&1
probe_ports assign 2 COM7 keep >"$work/assign2.out"
"$wine" reg query "$devices" /v Com2 </dev/null 2>/dev/null | tr -d '\r' >"$work/reg2.out"
if grep -qx "assigned" "$work/assign2.out" && grep -qx "opens" "$work/assign2.out" &&
  grep -Eq '^ +Com2 +REG_SZ +COM7$' "$work/reg2.out"; then
  pass "assign(2, COM7, keep): COM2 opens the simulator's port, and the new key holds $(grep Com2 "$work/reg2.out" | tr -s ' ' | sed 's/^ //')"
else
  fail "assign(2, COM7, keep): $(tr '\n' ';' <"$work/assign2.out") registry: $(tr '\n' ';' <"$work/reg2.out")"
fi
com7_path='\\.\COM7'
probe_ports assign 3 "$com7_path" run >"$work/assign3.out"
if grep -qx "assigned" "$work/assign3.out" && grep -qx "opens" "$work/assign3.out" &&
  ! "$wine" reg query "$devices" /v Com3 </dev/null >/dev/null 2>&1; then
  pass "assign(3, $com7_path, run): COM3 opens it, and nothing is kept"
else
  fail "assign(3, $com7_path, run): $(tr '\n' ';' <"$work/assign3.out")"
fi

# --- 7. the window's context menu -------------------------------------------------
echo "== 7. a control's menu"
"$wine" "$win/orlant-window-probe.exe" </dev/null >"$work/probe.out" 2>&1 &
probe_pid=$!
# probe_says LINE: the probe has written LINE.
probe_says() { tr -d '\r' <"$work/probe.out" | grep -qxF -- "$1"; }
post --wait 30 --corner 1010 --menu 1010 >"$work/menu.out" 2>&1
if wait_for 5 probe_says "context menu 1010"; then
  pass "WM_CONTEXTMENU on Com1 asked the core for Com1's menu"
else
  fail "no menu request for Com1: $(tr '\n' ';' <"$work/menu.out") / $(tr -d '\r' <"$work/probe.out" | tr '\n' ';')"
fi
# The items as the menu holds them, the second one checked.
if wait_for 5 probe_says 'item 2: \\.\COM12' &&
  probe_says 'item 0: COM5 (Communications Port (COM5))' &&
  probe_says 'item 1: COM7 (USB Serial Port (COM7), serial A50285BI) [checked]'; then
  pass "the menu shows the three items, the second checked"
else
  fail "the menu's items: $(tr -d '\r' <"$work/probe.out" | grep -E '^(item|no menu|the menu)' | tr '\n' ';')"
fi
post --pick 3 >>"$work/menu.out" 2>&1
corner=$(sed -n 's/^corner 1010: //p' "$work/menu.out")
shown=$(sed -n 's/^menu at //p' "$work/menu.out")
if [ -n "$corner" ] && [ "$shown" = "$corner" ]; then
  pass "the menu shows at Com1's bottom-left corner ($shown)"
else
  fail "the menu shows at '$shown', Com1's bottom-left corner is '$corner'"
fi
if wait_for 5 probe_says "picked 2"; then
  pass "the third item picked comes back as 2"
else
  fail "picking the third item gave: $(tr -d '\r' <"$work/probe.out" | tr '\n' ';')"
fi
post --menu 1016 --pick 0 >"$work/menu.out" 2>&1
if wait_for 10 probe_says "context menu 1016" && wait_for 10 probe_says "picked none"; then
  pass "Next's menu closed with Esc picks nothing"
else
  fail "Next's menu closed with Esc: $(tr -d '\r' <"$work/probe.out" | tr '\n' ';')"
fi
post 2 >/dev/null
if wait_for 10 gone "$probe_pid"; then
  wait "$probe_pid"
  code=$?
  probe_pid=
  [ "$code" = 0 ] || fail "the probe ended with $code"
else
  fail "the probe did not end on command 2"
fi

# --- 8. file names outside the ANSI code page --------------------------------------
# orlant-cli.exe sends a table from, and fetches it into, files whose names
# no ANSI code page holds whole (German and Chinese), in a folder so named,
# with its log file there too; the simulator on COM7 stays, Com1 leads to it.
# Wine turns each argument from the locale's encoding into UTF-16: the
# arguments are UTF-8, so the locale is too.
echo "== 8. names in any script"
name='Prüfung ÄÖÜ 测试'
folder=$work/$name
mkdir -p "$folder"
"$wine" reg add "$devices" /v Com1 /t REG_SZ /d COM7 /f </dev/null >/dev/null 2>&1 ||
  fail "cannot write Com1 = COM7 under $devices"
# The table to send: the one fetched in 6, its last line left out, so that
# the simulator can only hold it once the send arrived.
python3 - "$work/com1-com7.win" "$folder/$name.txt" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().splitlines(keepends=True)
open(sys.argv[2], "wb").write(b"".join(lines[:-1]))
PY
wine_utf8() { LC_ALL=C.UTF-8 timeout 60 "$wine" "$win/orlant-cli.exe" "$@" </dev/null; }
if wine_utf8 --com 1 nlec send "$(winpath "$folder/$name.txt")" >"$work/utf8-send.out" 2>&1; then
  pass "orlant-cli.exe nlec send \"$name.txt\": exit 0"
else
  fail "orlant-cli.exe nlec send \"$name.txt\": $(tr -d '\r' <"$work/utf8-send.out")"
fi
read -r n s < <(sum_line "$folder/$name.txt" lf)
if wait_for 5 grep -q "NLEC table received: $n characters, sum $s" "$work/sim7.out"; then
  pass "the simulator received the table of \"$name.txt\" ($n characters, sum $s)"
else
  fail "the simulator did not receive $n characters, sum $s:" \
    "$(grep "NLEC table" "$work/sim7.out" | tail -n 1)"
fi
out_name="$name out.txt"
if wine_utf8 --com 1 --json --log-file "$(winpath "$folder/$name.log")" nlec get \
  "$(winpath "$folder/$out_name")" >"$work/utf8-get.out" 2>&1; then
  pass "orlant-cli.exe --log-file \"$name.log\" nlec get \"$out_name\": exit 0"
else
  fail "orlant-cli.exe nlec get \"$out_name\": $(tr -d '\r' <"$work/utf8-get.out")"
fi
if cmp -s "$folder/$out_name" "$folder/$name.txt"; then
  pass "\"$out_name\" holds the $(size_of "$folder/$out_name") bytes sent from \"$name.txt\""
else
  fail "\"$out_name\" is not the table sent: $(ls "$folder" | tr '\n' ';')"
fi
if grep -q "NLEC" "$folder/$name.log" 2>/dev/null; then
  pass "\"$name.log\" holds the event log ($(wc -l <"$folder/$name.log") lines)"
else
  fail "no event log in \"$name.log\": $(ls "$folder" | tr '\n' ';')"
fi
if python3 - "$work/utf8-get.out" "$out_name" >"$work/utf8-json.check" 2>&1 <<'PY'; then
import json, sys
record = json.loads(open(sys.argv[1], "rb").read().decode("utf-8").strip().splitlines()[-1])
assert record["file"].endswith("\\" + sys.argv[2]), record["file"]
print(record["file"])
PY
  pass "the JSON record's file: $(cat "$work/utf8-json.check")"
else
  fail "the JSON record: $(cat "$work/utf8-json.check")"
fi
# The conversions themselves, on a table of texts (the ports probe's "text").
probe_ports text >"$work/text.out"
if grep -Eq '^text: [0-9]+ case\(s\) ok$' "$work/text.out"; then
  pass "UTF-8 <-> UTF-16: $(tail -n 1 "$work/text.out")"
else
  fail "UTF-8 <-> UTF-16: $(tr '\n' ';' <"$work/text.out")"
fi

echo "== $failures failure(s), $(($(date +%s) - started)) s"
[ "$failures" = 0 ]
