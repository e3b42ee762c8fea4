#!/usr/bin/env bash
# Runs ctest with the arguments given, with TMPDIR (and GoogleTest's
# TEST_TMPDIR) set to a fresh folder, and fails when any test left something
# in it: every test cleans up after itself.
#
#   tools/ctest_fresh_tmp.sh --test-dir build -j2 ...
set -euo pipefail
tmp=$(mktemp -d)
status=0
TMPDIR=$tmp TEST_TMPDIR=$tmp ctest "$@" || status=$?
if [ -n "$(ls -A "$tmp")" ]; then
  echo "Left in the temporary folder by the tests:"
  ls -lA "$tmp"
  status=1
fi
rm -rf "$tmp"
exit "$status"
