#!/usr/bin/env bash
# Proof that the Windows installer works: dist/orlant-download-VERSION-setup.exe
# (tools/package_windows.sh) under Debian's wine32 on a virtual X display.
#
#   tests/windows/installer_smoke.sh SETUP_EXE VERSION
#
# For each way it installs (for the current user: /S /CURRENTUSER into
# %LOCALAPPDATA%\Programs, registered under HKCU; for everyone: /S /ALLUSERS,
# or /S alone run by an administrator, as Wine's user is, into Program Files,
# registered under HKLM):
#   1. the silent install puts the programs, README.txt and Uninstall.exe in
#      the folder, the shortcut in the Start menu, and the uninstall key with
#      its values;
#   2. the installed orlant-cli.exe --version says VERSION, and the installed
#      orlant-download.exe shows its window;
#   3. with PortId written under HKCU\SOFTWARE\Kestrum\DalvoCommPort, the
#      silent uninstall removes the folder, the shortcut and the uninstall
#      key, and PortId is still there.
# Then, with the installed window program running, a silent install over
# it and a silent uninstall end with exit code 2 and change nothing.
#
# Wine never sees the machine's serial devices (tests/windows/lib/
# wine_session.bash): everything runs in a private mount namespace in which
# they are /dev/null, and the prefix's COM1-COM4 lead to paths that do not
# exist.
#
# Needs: wine32, wineserver, xvfb-run, xwininfo, unshare,
# i686-w64-mingw32-g++-posix (tools/deps_windows.sh).
# Exit status: 0 every check passed, 1 a check failed, 2 it could not run.
set -uo pipefail

title="Orlant (v1.1.0) 2 Dodi Software Download Utility"

die() {
  echo "installer_smoke: $*" >&2
  exit 2
}
# shellcheck source=lib/wine_session.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/wine_session.bash"

[ $# -eq 2 ] || die "usage: installer_smoke.sh SETUP_EXE VERSION"
setup=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ -f "$setup" ] || die "no $1 (tools/package_windows.sh makes it)"
for tool in xvfb-run xwininfo unshare mount i686-w64-mingw32-g++-posix; do
  command -v "$tool" >/dev/null || die "missing $tool (tools/deps_windows.sh installs it)"
done
wine_guard "$setup" "$2"

# --- the checks, in the guarded namespace ------------------------------------------
version=$2
started=$(date +%s)
wine_pick i686
work=$(mktemp -d "${TMPDIR:-/tmp}/orlant-installer.XXXXXX")

program_pid=''
cleanup() {
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
  fi
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

reg_query() { "$wine" reg query "$@" </dev/null 2>/dev/null | tr -d '\r'; }

echo "== setting up (work folder $work)"
wine_prefix "$work" "COM1=$work/absent-com1" "COM2=$work/absent-com2" \
  "COM3=$work/absent-com3" "COM4=$work/absent-com4"
users=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Local | sed 's|/AppData/Local$||')
case $users in *'*'* | *' '*) die "cannot tell the user's folder in the prefix" ;; esac
[ -d "$users/AppData/Local" ] || die "no user's folder in the prefix"

# With ORLANT_INSTALLER_SHOT=FILE: the installer run by hand once first,
# for the current user, and its last page (the files installed, "Completed")
# taken as a picture into FILE; then uninstalled again.
if [ -n "${ORLANT_INSTALLER_SHOT:-}" ]; then
  "$wine" "$setup" /CURRENTUSER </dev/null >"$work/shot.out" 2>&1 &
  shot_pid=$!
  setup_window() { xwininfo -root -tree | grep -F '"Orlant Download' | grep -F Setup | head -n 1 | awk '{ print $1 }'; }
  setup_shown() { [ -n "$(setup_window)" ]; }
  wait_for 60 setup_shown ||
    die "the installer's window did not appear: $(xwininfo -root -tree | grep -F '"' | head -20)"
  sleep 2
  xdotool key --window "$(setup_window)" Return  # "Install" on the folder page
  sleep 8                                        # the files, then "Completed"
  geometry=$(xwininfo -id "$(setup_window)")
  x=$(awk '/Absolute upper-left X/ { print $4 }' <<<"$geometry")
  y=$(awk '/Absolute upper-left Y/ { print $4 }' <<<"$geometry")
  w=$(awk '/Width:/ { print $2 }' <<<"$geometry")
  h=$(awk '/Height:/ { print $2 }' <<<"$geometry")
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$ORLANT_INSTALLER_SHOT"
  xdotool key --window "$(setup_window)" Return  # "Close"
  wait "$shot_pid"
  "$wine" "$users/AppData/Local/Programs/Orlant Download/Uninstall.exe" /S </dev/null >/dev/null 2>&1
  wait_for 30 test ! -d "$users/AppData/Local/Programs/Orlant Download"
  echo "== the installer's last page: $ORLANT_INSTALLER_SHOT"
fi

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\OrlantDownload'
settings_key='HKCU\SOFTWARE\Kestrum\DalvoCommPort'

# window_shown: a window with the program's title is on the display (of
# the windows Wine makes with that title, one is mapped).
window_shown() {
  local id
  : >"$work/xwininfo.out"
  for id in $(xwininfo -root -tree | grep -F "\"$title\"" | awk '{ print $1 }'); do
    xwininfo -id "$id" >>"$work/xwininfo.out" 2>/dev/null
  done
  grep -q "Map State: IsViewable" "$work/xwininfo.out"
}

# start_program DIR: starts DIR/orlant-download.exe in the background and
# passes when its window shows.
start_program() {
  wine_display_ready i686 "$work"
  WINEDEBUG=-all,err+winediag "$wine" "$1/orlant-download.exe" </dev/null >"$work/program.out" 2>&1 &
  program_pid=$!
  if wait_for 30 window_shown; then
    pass "the installed orlant-download.exe shows \"$title\""
  else
    fail "the installed orlant-download.exe shows no \"$title\"; $(grep -E 'Window id|Map State' "$work/xwininfo.out" | tr '\n' ' ') $(tr -d '\r' <"$work/program.out")"
  fi
}

# stop_program: ends the program start_program started, and Wine with it.
stop_program() {
  kill "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
  program_pid=
  "$wineserver" -k
  "$wineserver" -w
}

# uninstall_silently DIR: runs DIR/Uninstall.exe /S and passes when DIR is
# gone. The uninstaller copies itself to the temporary folder and runs from
# there, so that it can remove itself: the folder goes when it is done.
uninstall_silently() {
  timeout 60 "$wine" "$1/Uninstall.exe" /S </dev/null >"$work/uninstall.out" 2>&1 ||
    fail "Uninstall.exe /S ended with $?: $(tr -d '\r' <"$work/uninstall.out")"
  if wait_for 60 test ! -e "$1"; then
    pass "the uninstaller removed $1"
  else
    fail "the uninstaller left $(find "$1" | tr '\n' ' ')"
  fi
  "$wineserver" -w
}

# The ways it installs: name, options, folder, root of the uninstall key,
# Start menu folder.
modes=(
  "the current user|/CURRENTUSER|$users/AppData/Local/Programs/Orlant Download|HKCU|$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
  "all users|/ALLUSERS|$WINEPREFIX/drive_c/Program Files/Orlant Download|HKLM|$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
  "administrator (Wine's user is one)||$WINEPREFIX/drive_c/Program Files/Orlant Download|HKLM|$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
)
for mode in "${modes[@]}"; do
  IFS='|' read -r name option dir root menu <<<"$mode"
  key="$root\\$uninstall_key"
  echo "== $name: setup.exe /S $option"
  # shellcheck disable=SC2086 # no option, or one
  timeout 120 "$wine" "$setup" /S $option </dev/null >"$work/setup.out" 2>&1 ||
    fail "setup.exe /S $option ended with $?: $(tr -d '\r' <"$work/setup.out")"
  for f in orlant-download.exe orlant-cli.exe README.txt Uninstall.exe; do
    check "installed: $dir/$f" test -f "$dir/$f"
  done
  check "the Start menu's shortcut: $menu/Orlant Download.lnk" test -f "$menu/Orlant Download.lnk"
  reg_query "$key" >"$work/key.out"
  instdir=C:${dir#"$WINEPREFIX/drive_c"}
  instdir=${instdir//\//\\}
  for value in "DisplayName REG_SZ Orlant Download" "DisplayVersion REG_SZ $version" \
    "Publisher REG_SZ Kestrum" "UninstallString REG_SZ \"$instdir\\Uninstall.exe\"" \
    "QuietUninstallString REG_SZ \"$instdir\\Uninstall.exe\" /S" "InstallLocation REG_SZ $instdir" \
    "DisplayIcon REG_SZ $instdir\\orlant-download.exe,0" "NoModify REG_DWORD 0x1" "NoRepair REG_DWORD 0x1"; do
    if tr -s ' ' <"$work/key.out" | sed 's/^ //' | grep -qxF -- "$value"; then
      pass "$key: $value"
    else
      fail "$key has no $value: $(tr '\n' ';' <"$work/key.out")"
    fi
  done
  size=$(sed -n 's/^ *EstimatedSize *REG_DWORD *0x\([0-9a-f]*\)$/\1/p' "$work/key.out")
  if [ -n "$size" ] && [ $((16#$size)) -ge 1000 ]; then
    pass "EstimatedSize $((16#$size)) KB"
  else
    fail "EstimatedSize: '$size'"
  fi

  "$wine" "$dir/orlant-cli.exe" --version </dev/null >"$work/version.out" 2>&1
  got=$(tr -d '\r' <"$work/version.out" | head -n 1)
  check "the installed orlant-cli.exe --version: $got" test "$got" = "orlant-cli $version"

  start_program "$dir"
  stop_program

  "$wine" reg add "$settings_key" /v PortId /t REG_DWORD /d 3 /f </dev/null >/dev/null 2>&1 ||
    fail "cannot write PortId"
  uninstall_silently "$dir"
  check "the uninstaller removed the Start menu's shortcut" test ! -e "$menu/Orlant Download.lnk"
  if reg_query "$key" >"$work/key.out"; then
    fail "the uninstaller left $key: $(tr '\n' ';' <"$work/key.out")"
  else
    pass "the uninstaller removed $key"
  fi
  reg_query "$settings_key" /v PortId >"$work/port.out"
  check "the user's PortId stays: $(grep PortId "$work/port.out" | tr -s ' ' | sed 's/^ //')" \
    grep -Eq '^ +PortId +REG_DWORD +0x3$' "$work/port.out"
done

# --- a running program holds the installer back -------------------------------
# Installed into a folder without a space (/D= and _?= take no quotes), with
# the window program running from it: a silent install over it, and a silent
# uninstall run in place (_?=, so that its own exit code is seen), end with
# 2 and change nothing (a marker put in README.txt stays). Once the program
# has ended, the uninstall goes through.
dir=$WINEPREFIX/drive_c/orlant-running
key="HKCU\\$uninstall_key"
echo "== the program running: setup.exe /S /CURRENTUSER /D=C:\\orlant-running"
timeout 120 "$wine" "$setup" /S /CURRENTUSER '/D=C:\orlant-running' </dev/null >"$work/setup.out" 2>&1 ||
  fail "setup.exe /S /CURRENTUSER /D=C:\\orlant-running ended with $?: $(tr -d '\r' <"$work/setup.out")"
check "installed: $dir/orlant-download.exe" test -f "$dir/orlant-download.exe"
start_program "$dir"
printf 'marker\r\n' >"$dir/README.txt"
timeout 120 "$wine" "$setup" /S /CURRENTUSER '/D=C:\orlant-running' </dev/null >"$work/setup.out" 2>&1
code=$?
check "setup.exe /S over the running program ends with 2 (it ended with $code)" test "$code" = 2
check "setup.exe /S over the running program changed nothing" grep -q marker "$dir/README.txt"
timeout 60 "$wine" "$dir/Uninstall.exe" /S '_?=C:\orlant-running' </dev/null >"$work/uninstall.out" 2>&1
code=$?
check "Uninstall.exe /S beside the running program ends with 2 (it ended with $code)" test "$code" = 2
check "Uninstall.exe /S beside the running program removed nothing" \
  test -f "$dir/README.txt" -a -f "$dir/orlant-download.exe" -a -f "$dir/orlant-cli.exe" -a -f "$dir/Uninstall.exe"
key_kept() { reg_query "$key" >/dev/null; }
check "Uninstall.exe /S beside the running program kept $key" key_kept
check "the program still runs" kill -0 "$program_pid"
stop_program
uninstall_silently "$dir"

echo "== $failures failure(s), $(($(date +%s) - started)) s"
[ "$failures" = 0 ]
