#!/usr/bin/env bash
# Sets up a Debian machine, builds everything and runs the whole test suite:
# the tests run under AddressSanitizer and UBSan; the plain build's program and
# benchmarks are built too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
TONVIX_SANITIZE=1 TONVIX_TSAN=1 bash scripts/build.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:halt_on_error=1"
ctest --test-dir build/tsan --output-on-failure -R "^($(paste -sd'|' tests/threaded-tests.txt))\$"

# The whole suite last, so that its summary closes the run.
ctest --test-dir build/asan --output-on-failure -j "$(nproc)"

