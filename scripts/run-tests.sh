#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test: once as built
# for use, once with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# threaded parts once more with ThreadSanitizer; between them, every reader of
# outside input under libFuzzer for 30 seconds. Prints each phase's time at the end.
#
# Every tree is built with Ninja as a unity build (the files of a target compiled
# together, so that the standard library's, fmt's and the parsers' templates are
# compiled once per target rather than once per file), through ccache when it is
# installed (its cache in ~/.cache/ccache serves the next run on this machine).
# The sanitizer trees are optimised at -O1 with line tables only, and build only
# the tests they run.
# BUILD_DIR chooses the main build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
jobs=$(nproc)

phases=()
phase_start=$SECONDS
# Ends the phase that ran since the last call, naming it.
phase() {
  phases+=("$(printf '%-32s %5d s' "$1" $((SECONDS - phase_start)))")
  phase_start=$SECONDS
}
report() {
  local status=$?
  echo
  echo "Phase times:"
  printf '  %s\n' "${phases[@]}"
  printf '  %-32s %5d s (%d min)\n' "total" "$SECONDS" $((SECONDS / 60))
  return $status
}
trap report EXIT

scripts/install-deps.sh
phase "install"

common=(-G Ninja -DCMAKE_UNITY_BUILD=ON)
if command -v ccache > /dev/null; then
  common+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
sanitized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1"
           -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DLUMARET_BUILD_BENCHMARKS=OFF)
sanitized_tests=(--target lumaret-core-tests lumaret-app-tests lumaret-worker-tests lumaret-startup-tests
                 lumaret-gui-tests lumaret-window-tests)

cmake -S . -B "$build_dir" "${common[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j"$jobs"
phase "build"
ctest --test-dir "$build_dir" --output-on-failure -j"$jobs"
phase "tests"

# Every reader of outside input under libFuzzer for a short while.
FUZZ_DIR="$build_dir-fuzz" FUZZ_CMAKE_OPTIONS="${common[*]}" scripts/fuzz.sh 30
phase "fuzzing (build and run)"

cmake -S . -B "$build_dir-asan" "${common[@]}" "${sanitized[@]}" -DLUMARET_SANITIZE=address,undefined
cmake --build "$build_dir-asan" -j"$jobs" "${sanitized_tests[@]}"
phase "ASan/UBSan build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp \
  ctest --test-dir "$build_dir-asan" --output-on-failure -j"$jobs"
phase "ASan/UBSan tests"

cmake -S . -B "$build_dir-tsan" "${common[@]}" "${sanitized[@]}" -DLUMARET_SANITIZE=thread
cmake --build "$build_dir-tsan" -j"$jobs" --target lumaret-app-tests lumaret-worker-tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$build_dir-tsan" --output-on-failure -j"$jobs" -R "Worker|Queue"
phase "TSan build and tests"
