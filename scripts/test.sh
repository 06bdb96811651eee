#!/usr/bin/env bash
# The test command: installs what is missing, builds with warnings fatal, runs the whole suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
build=$root/build
"$root/scripts/build.sh" "$build" -DTM_WERROR=ON
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
