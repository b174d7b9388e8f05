#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each reader's fuzzer for SECONDS (default 30),
# two at a time. Seeds: the shipped data, the shared RAW samples, small generated
# negatives and scans. Anything that crashes, hangs or trips a sanitizer is copied into
# tests/fuzz/regressions/READER/, which the normal test suite replays; then the
# script fails.
# FUZZ_DIR chooses the working folder (default: build-fuzz); FUZZ_SEED the random
# seed (default 1, fixed so that a red run can be replayed with the same seed);
# FUZZ_CMAKE_OPTIONS adds options to the build's configuration (a generator, say).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
work=${FUZZ_DIR:-build-fuzz}
seed=${FUZZ_SEED:-1}
readers=(film_curves transform_file configuration reference_table raw_file scan_file)

# shellcheck disable=SC2086
cmake -S . -B "$work" ${FUZZ_CMAKE_OPTIONS:-} -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1" \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
      -DLUMARET_SANITIZE=fuzzer-no-link,address,undefined -DLUMARET_FUZZ=ON -DLUMARET_BUILD_BENCHMARKS=OFF > /dev/null
targets=()
for reader in "${readers[@]}"; do targets+=(--target "lumaret-fuzz-$reader"); done
cmake --build "$work" -j"$(nproc)" "${targets[@]}" --target lumaret-make-negative

seeds="$work/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{film_curves,transform_file,configuration,reference_table,raw_file,scan_file}
cp resources/curves/*.curves "$seeds/film_curves/"
cp resources/calibration/*.calibration "$seeds/transform_file/"
cp resources/default.toml "$seeds/configuration/"
printf '0.52 0.68 0.83\n1.21 1.37 1.60\n0.33 0.45 0.61\n' > "$seeds/reference_table/plain.txt"
printf '\xef\xbb\xbfred,green,blue\r\n0.52,0.68,0.83\r\n\r\n' > "$seeds/reference_table/spreadsheet.csv"
# Small files only: libFuzzer mutates up to the largest seed's length.
find ../shared/raw-samples -type f -size -120k ! -name '*.md' -exec cp {} "$seeds/raw_file/" \;
for scene in clear target picture; do
  "$work/bin/lumaret-make-negative" "$scene" "$seeds/raw_file/$scene.dng" --size 96x64 --preview bitmap > /dev/null
done
for encoding in linear gamma srgb8; do
  "$work/bin/lumaret-make-negative" picture "$seeds/scan_file/$encoding.tif" --size 48x32 --scan "$encoding" > /dev/null
done

status=0
run() {
  local reader=$1
  local corpus="$work/corpus/$reader" artifacts="$work/artifacts/$reader/"
  mkdir -p "$corpus" "$artifacts"
  if ! "$work/bin/lumaret-fuzz-$reader" "$corpus" "$seeds/$reader" -max_total_time="$seconds" -seed="$seed" -timeout=10 \
       -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$artifacts" \
       > "$work/$reader.log" 2>&1; then
    echo "fuzzer $reader found a fault with seed $seed: see $work/$reader.log (replay: FUZZ_SEED=$seed $0 $seconds)"
    mkdir -p "tests/fuzz/regressions/$reader"
    cp "$artifacts"* "tests/fuzz/regressions/$reader/" 2>/dev/null || true
    return 1
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$work/$reader.log" | sed "s/^/$reader: /"
  echo "$reader: corpus of $(ls "$corpus" | wc -l) inputs"
}
for ((i = 0; i < ${#readers[@]}; i += 2)); do
  pids=()
  for reader in "${readers[@]:i:2}"; do run "$reader" & pids+=($!); done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
done
exit $status
