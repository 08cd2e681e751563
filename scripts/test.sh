#!/usr/bin/env bash
# Sets up a Debian machine, builds the test trees and runs the whole test suite: every
# test under AddressSanitizer and UBSan, the threaded ones also under ThreadSanitizer.
# The optimised program and the benchmarks are not built here: scripts/build.sh builds them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

started=$(date +%s)
stamp() { echo "test.sh: $1 after $(( $(date +%s) - started )) s"; }

bash scripts/setup.sh
stamp "set-up done"
TONVIX_PLAIN=0 TONVIX_SANITIZE=1 bash scripts/build.sh
stamp "AddressSanitizer tree built"
TONVIX_PLAIN=0 TONVIX_TSAN=1 bash scripts/build.sh
stamp "ThreadSanitizer tree built"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:halt_on_error=1"
ctest --test-dir build/tsan --output-on-failure -j "$(nproc)" \
  -R "^($(paste -sd'|' tests/threaded-tests.txt))\$"
stamp "ThreadSanitizer tests run"

# The whole suite last, so that its summary closes the run.
ctest --test-dir build/asan --output-on-failure -j "$(nproc)"
stamp "AddressSanitizer tests run"
