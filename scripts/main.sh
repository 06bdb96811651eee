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
# The example docking study: 200 dispersed approaches on every core; rows, summary and plots
# in study-output/.
echo "== moorix-dock study"
"$build/bin/moorix-dock" study "$root/examples/study.toml" --no-progress
# The docking simulation with its defaults: summary on the terminal, files and plot in
# dock-output/; its exit status says whether it docked.
echo "== moorix-dock"
"$build/bin/moorix-dock" --output "$root/dock-output"
