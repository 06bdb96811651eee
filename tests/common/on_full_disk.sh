#!/bin/sh
# on_full_disk.sh <size> <command> [args...]: runs the command with TM_FULL_DISK_DIR naming a
# fresh tmpfs of <size> (e.g. 64k) that it can fill, mounted in a private mount namespace
# (unshare -rm, so no root is needed and nothing outside sees it). Exits 77, which the tests
# declare as skipped, where the machine allows no such namespace.
set -eu
size=$1
shift
if ! unshare -rm true 2> /dev/null; then
  echo "on_full_disk.sh: this machine allows no private mount namespace: skipped"
  exit 77
fi
dir=$(mktemp -d)
trap 'rmdir "$dir"' EXIT
status=0
unshare -rm sh -c 'mount -t tmpfs -o size="$1" tmpfs "$2" && d=$2 && shift 2 &&
                   TM_FULL_DISK_DIR=$d "$@"' sh "$size" "$dir" "$@" || status=$?
exit $status
