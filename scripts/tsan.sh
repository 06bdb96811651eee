#!/usr/bin/env bash
# ThreadSanitizer check of the fuzzy runtime and the controller on many threads, and of one
# engine application called from several threads, and of the remoting server with many client
# threads: builds the libraries and the threads tests
# with clang and -fsanitize=thread into build-tsan/ (or $1) and runs them; any data race
# reported fails the script. A few minutes from scratch.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tsan}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTM_WERROR=ON \
      -DTM_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
cmake --build "$build" -j "$(nproc)" --target dock_threads_tests ftrun32 orvex_threads_tests \
      remoting_threads_tests
for test in dock_threads_tests orvex_threads_tests remoting_threads_tests; do
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "$build/bin/$test"
done
