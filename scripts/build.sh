#!/usr/bin/env bash
# Configures and builds the program, its tests and benchmarks into build/.
# TONVIX_SANITIZE=1 builds a second tree with AddressSanitizer and UBSan into build/asan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

# The plain tree holds the program, board-sim, the simulator stand-ins and the benchmarks;
# the tests run from the sanitizer trees (TONVIX_PLAIN_TESTS=1 builds them here too).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONVIX_BUILD_TESTS="${TONVIX_PLAIN_TESTS:-OFF}" >/dev/null
cmake --build build -j "$jobs"

if [ "${TONVIX_SANITIZE:-0}" = "1" ]; then
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTONVIX_SANITIZE=ON -DTONVIX_BUILD_BENCH=OFF >/dev/null
  cmake --build build/asan -j "$jobs"
fi

# The threaded tests, once more with ThreadSanitizer.
if [ "${TONVIX_TSAN:-0}" = "1" ]; then
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTONVIX_TSAN=ON -DTONVIX_BUILD_BENCH=OFF >/dev/null
  cmake --build build/tsan -j "$jobs" --target $(cat tests/threaded-tests.txt)
fi
