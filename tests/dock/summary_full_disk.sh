#!/bin/sh
# summary_full_disk.sh <moorix-dock>: a run whose summary cannot be written (standard output
# on /dev/full) says why on standard error and exits with 2.
set -u
err=$("$1" --no-files --no-progress 2>&1 > /dev/full)
status=$?
echo "status $status: $err"
[ "$status" = 2 ] &&
  [ "$err" = "moorix-dock: cannot write the standard output: No space left on device" ]
