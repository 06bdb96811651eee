#!/usr/bin/env bash
# The sanitizer gate: builds the whole suite with clang under AddressSanitizer (with leak
# checks) and UndefinedBehaviorSanitizer and runs it with ctest; then builds the libFuzzer
# targets and runs each over its seed corpus for a short smoke, about a minute for all; last,
# the threads test under ThreadSanitizer (scripts/tsan.sh).
# Every step runs even after a failure; the gate fails at the end if any did.
#   TM_FUZZ_SECONDS  total smoke time (default 60); 0 skips the smoke
#   TM_JOBS          build and test parallelism (default: the number of cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TM_JOBS:-$(nproc)}
fuzz_seconds=${TM_FUZZ_SECONDS:-60}
san_build=$root/build-sanitize
fuzz_build=$root/build-fuzz
failed=()

"$root/scripts/deps.sh"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=report_objects=1:suppressions=$root/scripts/lsan.supp

echo "== clang, AddressSanitizer and UndefinedBehaviorSanitizer: build and test"
cmake -S "$root" -B "$san_build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTM_WERROR=ON \
      -DTM_SANITIZE=ON -DTM_BUILD_BENCH=OFF
cmake --build "$san_build" -j "$jobs"
# LDFLAGS reaches the client project that the install test configures, so that it links the
# sanitizer runtimes the installed libraries need.
LDFLAGS="-fsanitize=address,undefined" ctest --test-dir "$san_build" --output-on-failure \
  -j "$jobs" || failed+=("sanitizer test suite")

echo "== libFuzzer targets: build"
cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTM_WERROR=ON \
      -DTM_SANITIZE=ON -DTM_FUZZ=ON -DTM_BUILD_TESTS=OFF -DTM_BUILD_BENCH=OFF
mapfile -t targets < <(grep -v '^$' "$fuzz_build/fuzz/targets.txt" || true)
if ((${#targets[@]})); then
  cmake --build "$fuzz_build" -j "$jobs" --target "${targets[@]/#/fuzz_}"
fi

# Each target runs from its committed seeds; what it finds on the way goes to a scratch
# corpus outside the tree, and a crash, hang, leak or UB report fails the gate.
if ((fuzz_seconds > 0 && ${#targets[@]} > 0)); then
  per_target=$(((fuzz_seconds + ${#targets[@]} - 1) / ${#targets[@]}))
  echo "== libFuzzer smoke: ${#targets[@]} targets, ${per_target} s each"
  for t in "${targets[@]}"; do
    work=$fuzz_build/smoke/$t
    rm -rf "$work"
    mkdir -p "$work/corpus"
    if "$fuzz_build/fuzz/fuzz_$t" -max_total_time="$per_target" -timeout=10 -rss_limit_mb=2048 \
         -max_len=65536 -artifact_prefix="$work/" -print_final_stats=1 \
         "$work/corpus" "$root/fuzz/corpus/$t" > "$work/log" 2>&1; then
      runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$')
      echo "$t: $runs runs, clean"
    else
      echo "$t: FAILED (log and reproducer in $work)"
      tail -n 40 "$work/log"
      failed+=("fuzz target $t")
    fi
  done
fi

echo "== clang, ThreadSanitizer: the fuzzy runtime and the controller on many threads"
"$root/scripts/tsan.sh" "$root/build-tsan" || failed+=("ThreadSanitizer threads test")

if ((${#failed[@]})); then
  echo "sanitizer gate failed: ${failed[*]}"
  exit 1
fi
echo "sanitizer gate passed"
