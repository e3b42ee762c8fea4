#!/usr/bin/env bash
# The Windows downloads, from the builds tools/build_windows.sh made, into
# dist/ (or the folder given):
#
#   orlant-download-VERSION-setup.exe        the installer (NSIS, i686 programs)
#   orlant-download-VERSION-win32.zip        the i686 programs, README.txt
#   orlant-download-VERSION-win64.zip        the x86_64 programs, README.txt
#   orlant-download-VERSION-win32-debug.zip  their .debug files
#   orlant-download-VERSION-win64-debug.zip
#
#   tools/package_windows.sh [DIST]
#
# or, sourced, the function package_windows [DIST]. The zips are the same
# bytes whenever the programs are: sorted entries, every time stamp
# SOURCE_DATE_EPOCH (default: the last commit's time). Needs makensis (nsis),
# python3 (tools/deps_windows.sh).

package_windows() (
  set -euo pipefail
  local repo dist version epoch stage arch dir
  repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  dist=${1:-$repo/dist}
  mkdir -p "$dist"
  dist=$(cd "$dist" && pwd)
  version=$(sed -n 's/^project(orlant_download VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
  epoch=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2>/dev/null || echo 315532800)}
  for dir in build-win32 build-win64; do
    for f in orlant-download.exe orlant-cli.exe orlant-download.exe.debug orlant-cli.exe.debug; do
      [ -f "$repo/$dir/$f" ] || { echo "package_windows: no $dir/$f (tools/build_windows.sh)" >&2; return 2; }
    done
  done
  command -v makensis >/dev/null || { echo "package_windows: no makensis (tools/deps_windows.sh)" >&2; return 2; }

  stage=$(mktemp -d "${TMPDIR:-/tmp}/orlant-package.XXXXXX")
  trap 'rm -rf "$stage"' EXIT
  # README.txt, with Windows line ends.
  sed 's/$/\r/' >"$stage/README.txt" <<TEXT
Orlant Download ${version}

Loads software into an Orlant measuring readout over a serial (RS-232) port.

orlant-download.exe  the program, a window that guides you step by step
orlant-cli.exe       the same from the command line: orlant-cli --help

Both run from any folder and need nothing besides Windows. The port you
choose is kept in the registry, under HKEY_CURRENT_USER\\SOFTWARE\\Kestrum\\DalvoCommPort.
TEXT

  # zip_of ZIP FILE...: a zip of FILEs (paths relative to $stage), entries
  # sorted, dated SOURCE_DATE_EPOCH.
  zip_of() {
    python3 - "$epoch" "$stage" "$@" <<'PY'
import sys, time, zipfile
epoch, stage, out, *names = sys.argv[1:]
date = time.gmtime(max(int(epoch), 315532800))[:6]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name in sorted(names):
        info = zipfile.ZipInfo(name.split("/")[-1], date)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 0
        info.external_attr = 0
        with open(stage + "/" + name, "rb") as f:
            z.writestr(info, f.read())
PY
  }
  for arch in win32:build-win32 win64:build-win64; do
    dir=$repo/${arch#*:}
    mkdir -p "$stage/${arch%%:*}"
    cp "$dir"/orlant-download.exe "$dir"/orlant-cli.exe "$dir"/orlant-download.exe.debug \
      "$dir"/orlant-cli.exe.debug "$stage/${arch%%:*}/"
    zip_of "$dist/orlant-download-$version-${arch%%:*}.zip" \
      "${arch%%:*}/orlant-download.exe" "${arch%%:*}/orlant-cli.exe" README.txt
    zip_of "$dist/orlant-download-$version-${arch%%:*}-debug.zip" \
      "${arch%%:*}/orlant-download.exe.debug" "${arch%%:*}/orlant-cli.exe.debug"
  done

  # The installer, of the i686 programs; the files it installs dated
  # SOURCE_DATE_EPOCH.
  cp "$stage/README.txt" "$repo/build-win32/generated/windows/orlant-download.ico" "$stage/win32/"
  touch -d "@$epoch" "$stage/win32/"*
  SOURCE_DATE_EPOCH=$epoch makensis -V2 -NOCD -DVERSION="$version" -DSOURCE_DIR="$stage/win32" \
    -DOUT_FILE="$dist/orlant-download-$version-setup.exe" "$repo/packaging/windows/orlant-download.nsi"
  ( cd "$dist" && ls -l orlant-download-"$version"-* )
)

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  package_windows "$@"
fi
