#!/bin/bash
# Takes docs/port-menu.png and docs/port-tooltip.png: Com2's right-click
# menu offering the USB serial adapters plugged in, and Com1's tooltip
# naming its adapter, on a virtual X display. The adapters are two FTDI
# adapters in a sysfs of the script's own (ORLANT_SYSFS_ROOT), Com1's
# leading to the simulated unit on a pseudo-terminal; no real serial device
# is opened.
#
#   tools/port_menu_screenshot.sh [BUILD_DIR] [OUTPUT_DIR]
#
# BUILD_DIR defaults to build, OUTPUT_DIR to docs. Needs xvfb (xvfb-run,
# xwininfo), imagemagick (import) and xdotool.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$root/docs}
program=$build/orlant-download
sim=$build/tools/orlant-readout-sim
for p in "$program" "$sim"; do
    [ -x "$p" ] || { echo "port_menu_screenshot: no program at $p (build it first)" >&2; exit 1; }
done
for tool in xvfb-run xwininfo import xdotool; do
    command -v "$tool" >/dev/null || { echo "port_menu_screenshot: $tool is missing" >&2; exit 1; }
done

scratch=$(mktemp -d /tmp/pm.XXXX)
sim_pid=
cleanup() {
    [ -z "$sim_pid" ] || { kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; } || true
    rm -rf "$scratch"
}
trap cleanup EXIT
# shellcheck source=../tests/system/lib/adapters.bash
source "$root/tests/system/lib/adapters.bash"
make_adapters "$scratch" "A50285BI=$scratch/unit" "FT4X2K0A=$scratch/nowhere"
mkfifo "$scratch/keys"
exec {keys_fd}<>"$scratch/keys"
"$sim" --link "$scratch/unit" --on --quiet <"$scratch/keys" >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [ -L "$scratch/unit" ] && break; sleep 0.1; done
export XDG_CONFIG_HOME=$scratch/config XDG_STATE_HOME=$scratch/state TMPDIR=$scratch
mkdir -p "$out"

xvfb-run -a -s "-screen 0 900x700x24" bash -s "$program" "$out" "$ORLANT_DEV_ROOT" <<'SHOT'
set -euo pipefail
program=$1 out=$2 dev=$3
unset QT_QPA_PLATFORM
"$program" --port "1=$dev/ttyUSB0" --port 2=/nonexistent/ttyS1 2>/dev/null &
pid=$!
for _ in $(seq 1 100); do
    window=$(xdotool search --name "Dodi Software Download Utility" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "${window:-}" ] || { echo "port_menu_screenshot: the window did not appear" >&2; kill "$pid"; exit 1; }
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
# The Com buttons' places in the window (the main dialog's rows).
# The radio buttons' circles, from the main dialog's rows (Com1 at 7,167
# and Com2 at 67,167 dialog units): a dialog unit is a quarter of the
# font's average width (8 px) across and an eighth of its height (15 px) down.
COM1_X=$((7 * 2 + 10)) COM1_Y=$(((167 + 5) * 15 / 8))
COM2_X=$((67 * 2 + 10)) COM2_Y=$COM1_Y
shoot() {  # shoot FILE WIDTH HEIGHT: the window's corner and what lies below it
    import -window root -crop "${2}x${3}+${X}+${Y}" +repage "$1"
}
# Com1's tooltip: the pointer rests on the button of the window in focus
# (Qt shows tooltips for the active window only).
xdotool windowfocus "$window" 2>/dev/null || true
xdotool mousemove --window "$window" "$((COM1_X + 20))" "$COM1_Y"
sleep 0.3
xdotool mousemove --window "$window" "$((COM1_X + 22))" "$((COM1_Y + 1))"
sleep 2
shoot "$out/port-tooltip.png" "$((WIDTH + 330))" "$((HEIGHT + 40))"
# Com2's menu: a right-click.
xdotool mousemove --window "$window" "$COM2_X" "$COM2_Y" click 3
sleep 1
shoot "$out/port-menu.png" "$((WIDTH + 330))" "$((HEIGHT + 50))"
xdotool key Escape
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || true
SHOT
echo "port_menu_screenshot: wrote $out/port-menu.png and $out/port-tooltip.png"
