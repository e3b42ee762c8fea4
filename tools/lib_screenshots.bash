# What tools/guide_screenshots.sh and tools/service_screenshots.sh share.
# Source it, then call take_screenshots.

# take_screenshots KIND BUILD_DIR OUT_DIR KEPT LOOK [ARG]...: builds
# orlant-KIND-screenshots in BUILD_DIR (configuring it first when it is not
# yet) and runs it with ARG... under Qt's offscreen platform, its settings
# and temporary files in a scratch directory. Its pictures go into a scratch
# directory first and are copied to OUT_DIR only when the whole run
# succeeded: a run that stops half way leaves the pictures in OUT_DIR as they
# were (KEPT names it in the message). LOOK says what falls back to another
# font without the Liberation fonts ("the pages use").
take_screenshots() {
    local kind=$1 build=$2 out=$3 kept=$4 look=$5
    shift 5
    local name=${kind}_screenshots
    local program=$build/tools/orlant-$kind-screenshots
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

    [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
    cmake --build "$build" --target "orlant-$kind-screenshots"
    [ -n "$(fc-list "Liberation Sans" 2>/dev/null)" ] ||
        echo "$name: warning: Liberation Sans not installed, $look a fallback font" >&2

    # Global, so that the trap still finds it when the script exits.
    shots_scratch=$(mktemp -d "${TMPDIR:-/tmp}/orlant-$kind-shots.XXXXXX")
    trap 'rm -rf "$shots_scratch"' EXIT
    local scratch=$shots_scratch
    mkdir -p "$scratch/config" "$scratch/tmp" "$scratch/runtime" "$scratch/out"
    chmod 700 "$scratch/runtime"

    # The offscreen platform's remark about size hints is noise.
    local status=0
    XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state" TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/runtime" \
        QT_QPA_PLATFORM=offscreen timeout 300 "$program" "$scratch/out" "$@" 2>"$scratch/stderr" ||
        status=$?
    grep -v "does not support propagateSizeHints" "$scratch/stderr" >&2 || true
    [ "$status" -eq 0 ] || { echo "$name: the run failed; $kept left as it was" >&2; exit 1; }

    local pictures=("$scratch"/out/*.png)
    mkdir -p "$out"
    cp "${pictures[@]}" "$out"/
    echo "$name: ${#pictures[@]} pictures in $out"
}
