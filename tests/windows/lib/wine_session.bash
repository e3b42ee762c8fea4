# What the Wine tests (wine_smoke.sh, installer_smoke.sh) share: the guard
# that keeps Wine away from the machine's serial devices, a private prefix
# whose COM ports lead where the test says, a check that the session can
# make windows before any window program starts, and the tests' reporting.
#
# Wine must never reach a real serial device: its mount manager looks at
# /dev/ttyS* (and ttyUSB*, ttyACM*) whenever it starts, and maps COM ports
# to them. So a test runs in a private mount namespace in which each of
# those device nodes is /dev/null (root: unshare -m; otherwise a user
# namespace, unshare -rm), on a virtual X display; without that namespace
# it refuses to start Wine.
#
# The sourcing script defines die() (its message, exit 2) first.

# is_null PATH: PATH is now the null device (character device 1:3).
is_null() { [ "$(stat -L -c '%F %t:%T' "$1" 2>/dev/null)" = "character special file 1:3" ]; }

serial_nodes() {
  local d
  for d in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do [ -e "$d" ] && echo "$d"; done
}

# wine_guard ARGS...: runs the calling script again with ARGS, first in a
# mount namespace of its own, then with the serial device nodes covered by
# /dev/null on a virtual X display; returns only in that last run, once
# every node is seen to be covered.
wine_guard() {
  local node guard
  case ${ORLANT_WINE_SMOKE_STAGE:-} in
    '')
      if [ "$(id -u)" -eq 0 ]; then
        guard=(unshare --mount --propagation private)
      else
        guard=(unshare --map-root-user --mount --propagation private)
      fi
      ORLANT_WINE_SMOKE_STAGE=guard exec "${guard[@]}" "$0" "$@"
      ;;
    guard)
      while read -r node; do
        mount --bind /dev/null "$node" || die "cannot cover $node with /dev/null; not starting Wine"
      done < <(serial_nodes)
      ORLANT_WINE_SMOKE_STAGE=run exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$@"
      ;;
    run)
      while read -r node; do
        is_null "$node" || die "$node is not covered; not starting Wine"
      done < <(serial_nodes)
      ;;
    *) die "unknown stage $ORLANT_WINE_SMOKE_STAGE" ;;
  esac
}

# wine_pick ARCH: sets wine, wineserver and WINEARCH for ARCH's programs:
# Debian's wine32 loader in a 32-bit prefix for i686, wine64 for x86_64.
wine_pick() {
  if [ "$1" = i686 ]; then
    wine=/usr/lib/wine/wine WINEARCH=win32
  else
    wine=$(command -v wine64 || echo /usr/lib/wine/wine64) WINEARCH=win64
  fi
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  [ -x "$wine" ] || die "no $wine (tools/deps_windows.sh installs it)"
  [ -x "$wineserver" ] || die "no wineserver"
  export WINEARCH
}

# winpath PATH: PATH as the Windows program names it (Wine's drive Z: is /).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# wine_prefix WORK COMn=PATH...: a new prefix in WORK/prefix, Wine's own
# folders under WORK, and each COMn leading to PATH.
wine_prefix() {
  local work=$1 entry n want got
  shift
  export WINEPREFIX=$work/prefix WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state TMPDIR=$work/tmp
  mkdir -p "$XDG_CONFIG_HOME" "$TMPDIR"
  "$wine" wineboot -i </dev/null >"$work/wineboot.out" 2>&1 ||
    die "wineboot failed: $(cat "$work/wineboot.out")"
  {
    printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
    for entry in "$@"; do printf '"%s"="%s"\r\n' "${entry%%=*}" "${entry#*=}"; done
  } >"$work/ports.reg"
  "$wine" regedit /S "$(winpath "$work/ports.reg")" </dev/null || die "cannot write Wine's port table"
  # The mount manager reads the port table when it starts: start it again.
  "$wineserver" -k
  "$wineserver" -w
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1
  for entry in "$@"; do
    n=${entry%%=*} want=${entry#*=}
    got=$(readlink "$WINEPREFIX/dosdevices/${n,,}")
    [ "$got" = "$want" ] || die "Wine's $n leads to '$got', not $want; not starting a program"
  done
}

# wine_display_ready ARCH WORK: the session makes windows. The check
# (window_check.cpp, built for ARCH into WORK) starts the session's desktop
# when it is not up yet; a first window can fail while Wine brings it up,
# so the check is tried a few times, each in a process of its own, and a
# try that failed is said. Dies, with what Wine said, when no try made one.
# Run it just before the window program starts: Wine keeps the desktop up
# for a few seconds after the session's last program ends.
wine_display_ready() {
  local arch=$1 work=$2 try
  if [ ! -f "$work/window_check.exe" ]; then
    "$arch-w64-mingw32-g++-posix" -std=c++20 -O2 -Wall -Wextra -static \
      -o "$work/window_check.exe" "$(dirname "${BASH_SOURCE[0]}")/../window_check.cpp" ||
      die "cannot build the window check"
  fi
  for try in 1 2 3 4 5; do
    if WINEDEBUG=-all,err+winediag,err+win,err+winstation timeout 60 \
      "$wine" "$work/window_check.exe" </dev/null >"$work/window_check.out" 2>&1; then
      [ "$try" = 1 ] || echo "note: Wine made a window at try $try"
      return 0
    fi
    echo "note: Wine made no window at try $try: $(tr -d '\r' <"$work/window_check.out" | tr '\n' ' ')"
    sleep 2
  done
  die "this Wine session cannot make a window (DISPLAY=${DISPLAY:-}); not starting the program"
}

# The tests' reporting: each check passes or fails, and the script ends
# with 1 when any failed.
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# gone PID: the process PID has ended.
gone() { ! kill -0 "$1" 2>/dev/null; }

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds;
# fails once SECONDS have passed, however long each run of COMMAND takes.
wait_for() {
  local end=$((${EPOCHREALTIME//[!0-9]/} + $1 * 1000000))
  shift
  while :; do
    "$@" && return 0
    ((${EPOCHREALTIME//[!0-9]/} < end)) || return 1
    sleep 0.1
  done
}
