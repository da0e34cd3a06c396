#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into ./build-fuzz and runs each for
# FUZZ_SECONDS (30 by default), as many at once as there are cores. A crash,
# leak or sanitizer report fails the run; the log then shows the report and a
# hex dump of the input that caused it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-30}"
"$root/scripts/install-deps.sh" clang libclang-rt-14-dev libfuzzer-14-dev

. "$root/scripts/instrumented-build.sh"
# Libraries get the coverage instrumentation; the targets link libFuzzer.
configure_instrumented "$build" "-fsanitize=fuzzer-no-link,address,undefined" "-fsanitize=address,undefined" \
  -DCALLBACKSETUP_BUILD_TESTS=OFF -DCALLBACKSETUP_BUILD_BENCH=OFF -DCALLBACKSETUP_BUILD_FUZZERS=ON "$@"
cmake --build "$build" --parallel "$(nproc)" --target fuzzers

# Inputs found on this run go to a scratch folder; the seeds in the
# repository are only read.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run_one() {  # name executable seeds
  local name="$1" exe="$2" seeds="$3"
  mkdir -p "$work/$name/found"
  if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$work/$name/" "$work/$name/found" "$seeds" >"$work/$name.log" 2>&1; then
    echo "fuzz $name: ok, $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$') runs in ${seconds} s"
    return 0
  fi
  echo "fuzz $name: FAILED"
  tail -n 80 "$work/$name.log"
  for input in "$work/$name"/crash-* "$work/$name"/leak-* "$work/$name"/timeout-* "$work/$name"/oom-*; do
    [ -e "$input" ] || continue
    echo "--- input $(basename "$input") ($(stat -c %s "$input") bytes); keep it in tests/fuzz/corpus/$name/"
    od -A x -t x1z -v "$input"
  done
  return 1
}

failed=0
pids=()
while read -r name exe seeds; do
  run_one "$name" "$exe" "$seeds" &
  pids+=($!)
  # As many at once as there are cores.
  if [ "${#pids[@]}" -ge "$(nproc)" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done <"$build/tests/fuzz/fuzzers.txt"
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit "$failed"
