#!/usr/bin/env bash
# The Windows part of the tests: installs the mingw-w64 compilers and Wine,
# cross-builds the i686 (shipped) and x86_64 programs, and runs each under
# Wine (the i686 ones under wine32, the x86_64 ones under wine64) against a
# pseudo-terminal and the standalone simulator; then packs the downloads
# (tools/package_windows.sh) and installs and uninstalls the installer under
# wine32.
#
# Needs the Linux build in build/ (tools/test.sh makes it): the smoke test
# takes the Linux orlant-cli and orlant-readout-sim from there.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/tools/orlant-readout-sim ] && [ -x build/orlant-cli ] || {
  echo "test_windows: build/ has no Linux build; run tools/test.sh first" >&2
  exit 2
}
bash tools/deps_windows.sh
bash tools/build_windows.sh -DORLANT_WERROR=ON
for exe in build-win32/orlant-download.exe build-win32/orlant-cli.exe; do
  echo "== $exe needs: $(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | sort | tr '\n' ' ')"
done
# Each shipped program's icon, manifest and version information.
version=$(sed -n 's/^project(orlant_download VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for dir in build-win32 build-win64; do
  python3 tests/windows/check_pe.py "$dir/orlant-download.exe" orlant-download.exe \
    "Orlant download utility" "$version" --stripped
  python3 tests/windows/check_pe.py "$dir/orlant-cli.exe" orlant-cli.exe \
    "Orlant download utility (command line)" "$version" --stripped
done
# The screenshot goes to the build folder: the one in docs/ is remade by hand.
bash tests/windows/wine_smoke.sh build-win32 build build-win32/windows-wine.png i686
bash tests/windows/wine_smoke.sh build-win64 build build-win64/windows-wine.png x86_64
# The downloads, and the installer at work.
bash tools/package_windows.sh dist
bash tests/windows/installer_smoke.sh "dist/orlant-download-$version-setup.exe" "$version"
