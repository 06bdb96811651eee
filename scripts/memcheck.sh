#!/usr/bin/env bash
# Valgrind memcheck over the whole test suite (not part of CI: it takes a while). Builds the
# suite without sanitizers into build-memcheck/ and runs each test executable under memcheck;
# any memory error or definite or indirect leak fails it. Logs go to build-memcheck/memcheck/.
# The comparisons with the fuzzylite reference engine are left out: under memcheck each takes
# about a minute inside the reference engine, while the runtime's own paths are covered by the
# other fuzzy-runtime tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-memcheck
"$root/scripts/deps.sh"
command -v valgrind > /dev/null || { echo "valgrind is not installed" >&2; exit 1; }
cmake -S "$root" -B "$build" -G Ninja -DTM_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
logs=$build/memcheck
rm -rf "$logs"
mkdir -p "$logs"
export root
run_one() {
  local exe=$1 logs=$2 name
  name=$(basename "$exe")
  # Each runs in its test folder of the build tree, as ctest runs it.
  cd "$(dirname "$exe")/../tests/${name%_tests}" 2> /dev/null || true
  local filter=()
  if [[ $name == ftrun32_tests ]]; then filter=(--gtest_filter=-*AgreesWithFuzzylite*); fi
  if valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
       --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
       --track-origins=yes --suppressions="$root/scripts/memcheck.supp" \
       --log-file="$logs/$name.valgrind" "$exe" "${filter[@]}" > "$logs/$name.out" 2>&1; then
    echo "$name: clean ($(grep -o 'ERROR SUMMARY: [0-9]* errors' "$logs/$name.valgrind"))"
  else
    echo "$name: FAILED, see $logs/$name.valgrind and $logs/$name.out"
    return 1
  fi
}
export -f run_one
find "$build/bin" -maxdepth 1 -name '*_tests' -type f -executable | sort |
  xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$logs"
