#!/usr/bin/env bash
# Sets up, builds and runs every test: the format check, then one build under AddressSanitizer and
# UndefinedBehaviorSanitizer with everything in it (views, application, benchmarks, every test
# program), warnings as errors, whose test programs each run in one process (the application tests
# one per process) with leak detection on.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KOVIRA_WITH_SANITIZERS=1 KOVIRA_LEAN_BUILD=1 bash "$ROOT/scripts/setup.sh"
JOBS="$(nproc)"

echo "== format check"
bash "$ROOT/scripts/check_format.sh"

# co_await full-expressions whose temporaries GCC 12 destroys twice, and co_return statements that
# QCoro would move a stored value out of (the check first proves itself on its own sample).
echo "== co_await temporaries check"
python3 "$ROOT/scripts/check_coawait_temporaries.py" --self-test "$ROOT/tests/scripts/coawait_shapes.cpp.in"
(cd "$ROOT" && python3 scripts/check_coawait_temporaries.py)

echo "== sanitizer build"
ninja -C "$ROOT/build-asan"

export QT_QPA_PLATFORM=offscreen
# Leaks fail a test program too; tests/lsan_suppressions.txt names the few inside system libraries.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan_suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
echo "== tests"
ctest --test-dir "$ROOT/build-asan" -j "$JOBS" --output-on-failure --timeout 1800

# The programs without widgets once more under a comma-decimal locale (scripts/setup.sh generates
# it), so that a number written or read in the process locale shows.
echo "== tests without widgets under LC_ALL=de_DE.UTF-8"
LC_ALL=de_DE.UTF-8 ctest --test-dir "$ROOT/build-asan" -j "$JOBS" --output-on-failure --timeout 1800 -LE '^ui$'
