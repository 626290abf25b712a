#!/usr/bin/env bash
# Sets up, builds and runs every test: the format check, the full build with CTest, and the
# non-UI suites again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KOVIRA_WITH_SANITIZERS=1 bash "$ROOT/scripts/setup.sh"
JOBS="$(nproc)"

echo "== format check"
bash "$ROOT/scripts/check_format.sh"

echo "== build"
ninja -C "$ROOT/build"
echo "== sanitizer build"
ninja -C "$ROOT/build-asan"

export QT_QPA_PLATFORM=offscreen
echo "== sanitizer tests"
ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$ROOT/build-asan" -j "$JOBS" --output-on-failure --timeout 600
echo "== tests"
ctest --test-dir "$ROOT/build" -j "$JOBS" --output-on-failure --timeout 600
