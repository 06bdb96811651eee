#!/usr/bin/env bash
# Checks that the tracked C++ files (*.cpp, *.h) are laid out as the repo's .clang-format says,
# with clang-format 14: lists the files that differ and exits non-zero when there are any.
# A listed file is fixed with: clang-format -i <file>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=${CLANG_FORMAT:-clang-format}
version=$("$format" --version)
if [[ $version != *"clang-format version 14."* ]]; then
  echo "format_check: needs clang-format 14 (or CLANG_FORMAT set to it), found: $version" >&2
  exit 2
fi
# Each file on its own, so that the ones that differ are named once each.
mapfile -t differ < <(git ls-files -z -- '*.cpp' '*.h' |
  xargs -0 -r -n 16 -P "$(nproc)" sh -c '
    format=$1; shift
    for f; do "$format" --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh "$format" |
  sort)
if ((${#differ[@]})); then
  echo "format_check: ${#differ[@]} file(s) differ from .clang-format (fix with clang-format -i):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
echo "format_check: every tracked C++ file agrees with .clang-format"
