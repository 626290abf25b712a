#!/usr/bin/env bash
# Sets up, builds and runs every test: the format check, then one build under AddressSanitizer and
# UndefinedBehaviorSanitizer with everything in it (views, application, benchmarks, every test
# program), whose test programs each run in one process (the application tests one per process).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KOVIRA_WITH_SANITIZERS=1 KOVIRA_LEAN_BUILD=1 bash "$ROOT/scripts/setup.sh"
JOBS="$(nproc)"

echo "== format check"
bash "$ROOT/scripts/check_format.sh"

echo "== sanitizer build"
ninja -C "$ROOT/build-asan"

export QT_QPA_PLATFORM=offscreen
echo "== tests"
ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$ROOT/build-asan" -j "$JOBS" --output-on-failure --timeout 1800

# The programs without widgets once more under a comma-decimal locale (scripts/setup.sh generates
# it), so that a number written or read in the process locale shows.
echo "== tests without widgets under LC_ALL=de_DE.UTF-8"
LC_ALL=de_DE.UTF-8 ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$ROOT/build-asan" -j "$JOBS" --output-on-failure --timeout 1800 -LE '^ui$'
