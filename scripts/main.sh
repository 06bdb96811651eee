#!/usr/bin/env bash
# The main job: installs what is missing, builds everything and runs the example programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
build=$root/build
"$root/scripts/build.sh" "$build"
for example in "$build"/bin/example-*; do
  [[ -x $example ]] || continue
  echo "== $(basename "$example")"
  "$example"
done
