#!/usr/bin/env bash
# The benchmark entry point: builds the project (Release) into build-bench/, runs every
# benchmark executable (bin/*_bench) and prints each figure with its baseline and their ratio.
# Arguments go to every executable, e.g. --benchmark_filter=Docking or --benchmark_repetitions=5.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTM_BUILD_BENCH=ON
# Only the benchmark executables (and what they link) are built.
mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\(bin\/[A-Za-z0-9_]*_bench\): .*/\1/p')
if ((${#targets[@]} == 0)); then
  echo "no benchmark executables in the build" >&2
  exit 1
fi
ninja -C "$build" -j "$(nproc)" "${targets[@]}"
out=$build/results
rm -rf "$out"
mkdir -p "$out"
results=()
for exe in "$build"/bin/*_bench; do
  [[ -x $exe ]] || continue
  name=$(basename "$exe")
  echo "== $name" >&2
  "$exe" --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@" > "$out/$name.txt"
  results+=("$out/$name.json")
done
python3 "$root/scripts/bench_report.py" "${results[@]}"
# The late-bound call from Python against a direct pybind11 call, when the package is built.
if ninja -C "$build" -t targets all | grep -q '^automationpy:'; then
  ninja -C "$build" automationpy > /dev/null
  echo "== late-bound call from Python (bench/python/late_bound_bench.py)"
  PYTHONPATH="$build/python" /usr/bin/python3 "$root/bench/python/late_bound_bench.py"
fi
# The docking study on a local Dask cluster against the program's thread pool, end to end.
if /usr/bin/python3 -c "import distributed" 2> /dev/null; then
  ninja -C "$build" moorix-dock > /dev/null
  echo "== docking study, Dask local cluster against the thread pool (bench/dock/study_dask_bench.py)"
  /usr/bin/python3 "$root/bench/dock/study_dask_bench.py" "$build/bin/moorix-dock" "$root" \
    --cases "${DOCK_BENCH_CASES:-10000}"
fi
