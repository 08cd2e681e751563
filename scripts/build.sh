#!/usr/bin/env bash
# Configures and builds into build/.
#   scripts/build.sh          the program, board-sim, the simulator stand-ins and the
#                             benchmarks (build/bin/bench_*), optimised, into build/
#   TONVIX_SANITIZE=1         also the test tree with AddressSanitizer and UBSan, build/asan
#   TONVIX_TSAN=1             also the threaded tests with ThreadSanitizer, build/tsan
#   TONVIX_PLAIN=0            leaves the optimised tree out (the test command does)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

# The sanitizer trees keep line tables only: enough for the sanitizers' stack traces, and
# a third quicker to compile and link than full debug information.
sanitizer_flags=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DTONVIX_BUILD_BENCH=OFF
                 "-DCMAKE_C_FLAGS_DEBUG=-g1" "-DCMAKE_CXX_FLAGS_DEBUG=-g1")

if [ "${TONVIX_PLAIN:-1}" = "1" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONVIX_BUILD_TESTS="${TONVIX_PLAIN_TESTS:-OFF}" >/dev/null
  cmake --build build -j "$jobs"
fi

if [ "${TONVIX_SANITIZE:-0}" = "1" ]; then
  cmake -S . -B build/asan "${sanitizer_flags[@]}" -DTONVIX_SANITIZE=ON >/dev/null
  cmake --build build/asan -j "$jobs"
fi

# The threaded tests, once more with ThreadSanitizer.
if [ "${TONVIX_TSAN:-0}" = "1" ]; then
  cmake -S . -B build/tsan "${sanitizer_flags[@]}" -DTONVIX_TSAN=ON >/dev/null
  cmake --build build/tsan -j "$jobs" --target $(cat tests/threaded-tests.txt)
fi
