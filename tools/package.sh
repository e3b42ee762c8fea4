#!/usr/bin/env bash
# Makes the release's artifacts in dist/, with dist/SHA256SUMS over them.
#
#   tools/package.sh [ARTIFACT...]   # default: every artifact
#
# ARTIFACT is one of:
#   deb       the Debian package and its -dbgsym package, built by
#             dpkg-buildpackage from debian/ (needs tools/deps.sh and
#             tools/deps_package.sh)
#   windows   the Windows installer and zips (package_windows below)
#
# Every artifact is stamped with the time of the last commit
# (SOURCE_DATE_EPOCH), so that two runs from the same commit make the same
# bytes. The Debian package is built from a copy of the files git tracks
# (build-package/), never from the work tree, whose build folders it would
# otherwise take in; dpkg-buildpackage writes beside that copy, and the
# results are collected here.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=$root/dist
version=$(sed -n 's/^project(orlant_download VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH

# The Debian package: orlant-download_VERSION-REVISION_ARCH.deb and its
# debug symbols, orlant-download-dbgsym_..._ARCH.deb.
package_deb() {
    local stage=$root/build-package
    local src=$stage/orlant-download-$version
    rm -rf "$stage"
    mkdir -p "$src"
    # The files git tracks, as they are in the work tree now.
    git ls-files -z | tar --null --files-from=- -cf - | tar -xf - -C "$src"
    # Files that go into the package as they are (the desktop entry, the
    # metainfo, ...) keep their time there: the commit's, not the checkout's.
    find "$src" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    (
        cd "$src"
        DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" \
            dpkg-buildpackage -b -us -uc --no-sign >"$stage/build.log" 2>&1
    ) || {
        tail -n 40 "$stage/build.log" >&2
        echo "package: dpkg-buildpackage failed (the whole log: $stage/build.log)" >&2
        return 1
    }
    rm -f "$dist"/orlant-download_*.deb "$dist"/orlant-download-dbgsym_*.deb
    cp "$stage"/*.deb "$dist"/
    ls "$stage"/*.deb | sed 's|.*/|made dist/|'
}

# The Windows installer (dist/orlant-download-VERSION-setup.exe) and zips
# (dist/orlant-download-VERSION-win32.zip, -win64.zip): made from the cross
# builds of tools/build_windows.sh, stamped with SOURCE_DATE_EPOCH.
package_windows() {
    # The cross builds (made or brought up to date), then the downloads.
    bash "$root/tools/deps_windows.sh"
    bash "$root/tools/build_windows.sh"
    bash "$root/tools/package_windows.sh" "$dist"
}

# dist/SHA256SUMS: every artifact in dist/, by name.
write_sums() {
    (
        cd "$dist"
        find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | LC_ALL=C sort |
            xargs -r sha256sum >SHA256SUMS
    )
}

artifacts=("$@")
((${#artifacts[@]})) || artifacts=(deb windows)
mkdir -p "$dist"
for artifact in "${artifacts[@]}"; do
    case $artifact in
    deb) package_deb ;;
    windows) package_windows ;;
    *)
        echo "package: unknown artifact $artifact (deb or windows)" >&2
        exit 2
        ;;
    esac
done
write_sums
