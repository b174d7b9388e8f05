#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test: once as built
# for use, once with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# threaded parts once more with ThreadSanitizer; between them, every reader of
# outside input under libFuzzer for 30 seconds.
# BUILD_DIR chooses the main build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
jobs=$(nproc)

scripts/install-deps.sh

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j"$jobs"
ctest --test-dir "$build_dir" --output-on-failure -j"$jobs"

# Every reader of outside input under libFuzzer for a short while.
FUZZ_DIR="$build_dir-fuzz" scripts/fuzz.sh 30

cmake -S . -B "$build_dir-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARET_SANITIZE=address,undefined \
      -DLUMARET_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir-asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp \
  ctest --test-dir "$build_dir-asan" --output-on-failure -j"$jobs"

cmake -S . -B "$build_dir-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARET_SANITIZE=thread \
      -DLUMARET_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir-tsan" -j"$jobs" --target lumaret-app-tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$build_dir-tsan" --output-on-failure -j"$jobs" -R "Worker|Queue"
