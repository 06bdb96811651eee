#!/usr/bin/env bash
# The main job: installs what is missing, builds everything and runs the example programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
build=$root/build
"$root/scripts/build.sh" "$build"
# The examples write their outputs below the project root (telvane-output/).
cd "$root"
for example in "$build"/bin/example-*; do
  [[ -x $example ]] || continue
  echo "== $(basename "$example")"
  "$example"
done
# The Python examples, when the Python package was built (outputs in *-output-python/).
if [[ -d $build/python/automationpy ]]; then
  for example in telvane_session docking; do
    echo "== examples/$example.py"
    PYTHONPATH="$build/python" /usr/bin/python3 "$root/examples/$example.py"
  done
fi
# The running application: bin/orvex serves the engine on a socket; a Python script builds a
# scenario in it through Telvane, a C++ client reads it and snaps its pictures
# (telvane-output/running-*.png); then it stops.
if [[ -d $build/python/automationpy ]]; then
  echo "== bin/orvex with two clients"
  run_dir=$(mktemp -d)
  "$build/bin/orvex" --no-window --socket "$run_dir/app.sock" &
  orvex_pid=$!
  trap 'kill "$orvex_pid" 2> /dev/null || true; rm -rf "$run_dir"' EXIT
  for _ in $(seq 100); do
    [[ -S $run_dir/app.sock ]] && break
    sleep 0.1
  done
  PYTHONPATH="$build/python" /usr/bin/python3 "$root/examples/running_build.py" "unix:$run_dir/app.sock"
  "$build/bin/running-snap" "unix:$run_dir/app.sock" telvane-output
  kill -TERM "$orvex_pid"
  wait "$orvex_pid"
  trap - EXIT
  rm -rf "$run_dir"
fi
# The example docking study: 200 dispersed approaches on every core; rows, summary and plots
# in study-output/.
echo "== moorix-dock study"
"$build/bin/moorix-dock" study "$root/examples/study.toml" --no-progress
# The docking simulation with its defaults: summary on the terminal, files and plot in
# dock-output/; its exit status says whether it docked.
echo "== moorix-dock"
"$build/bin/moorix-dock" --output "$root/dock-output"
