#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
#
# The tests run on the developers' build (RelWithDebInfo, warnings as
# errors). A plain Release build of the programs, as a packager makes it
# (without the tests and benchmarks), is compiled too (at -O3 GCC warns
# differently), with warnings as errors so that a new one is seen here first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLANT_WERROR=ON
cmake --build build
bash tools/ctest_fresh_tmp.sh --test-dir build --output-on-failure -j2
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLANT_WERROR=ON \
  -DORLANT_TESTS=OFF -DORLANT_BENCH=OFF
cmake --build build-release
