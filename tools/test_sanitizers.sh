#!/usr/bin/env bash
# The checking builds: every test under AddressSanitizer with
# UndefinedBehaviorSanitizer (build-asan), and the unit and GUI tests, where
# the program's threads meet, under ThreadSanitizer (build-tsan). Any report
# fails the test that made it. Nothing of the program's own code is
# suppressed: LeakSanitizer skips fontconfig's one-time allocations
# (tests/sanitizers/lsan.supp), and ThreadSanitizer skips the accesses made
# inside the system's libraries (Qt, glib), which are built without it and
# whose own locks it cannot see (ignore_noninstrumented_modules).
#
#   tools/test_sanitizers.sh [asan|tsan]...   # default: both
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
supp=$PWD/tests/sanitizers
jobs=("$@")
((${#jobs[@]})) || jobs=(asan tsan)

# At -O1 with line tables only (-g1) the builds take half the time of -O2
# -g, the sanitizers run at their intended speed, and their reports still
# name files and lines.
build() {  # build DIR SANITIZERS [TARGET...]
  local dir=$1 sanitizers=$2 flags="-O1 -g1 -DNDEBUG"
  shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLANT_WERROR=ON \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DORLANT_BENCH=OFF -DORLANT_SANITIZE="$sanitizers"
  cmake --build "$dir" ${1:+--target "$@"}
}

for job in "${jobs[@]}"; do
  case $job in
  asan)
    build build-asan address,undefined
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1 \
    LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      bash tools/ctest_fresh_tmp.sh --test-dir build-asan --output-on-failure -j2
    ;;
  tsan)
    build build-tsan thread orlant_unit_tests orlant_gui_tests
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1 \
      bash tools/ctest_fresh_tmp.sh --test-dir build-tsan --output-on-failure -j2 -L "unit|gui"
    ;;
  *)
    echo "test_sanitizers: unknown job $job (asan or tsan)" >&2
    exit 2
    ;;
  esac
done
