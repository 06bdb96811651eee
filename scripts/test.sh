#!/usr/bin/env bash
# The test command: installs what is missing, checks the layout of the C++ files against
# .clang-format (failing at once when a file differs), builds with warnings fatal, runs the
# whole suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/format_check.sh"
build=$root/build
"$root/scripts/build.sh" "$build" -DTM_WERROR=ON
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
