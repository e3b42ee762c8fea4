#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
#
# The tests run on the developers' build (RelWithDebInfo, warnings as
# errors). The programs as they ship, built with Debian's flags and warnings
# as errors, are compiled by the package part (tools/test_package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLANT_WERROR=ON
cmake --build build
bash tools/ctest_fresh_tmp.sh --test-dir build --output-on-failure -j2
