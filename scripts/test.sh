#!/usr/bin/env bash
# Sets up, builds and runs every test: the format check, the suites without widgets under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the user-interface suites in the normal
# build. Build directories made here get no debug information, and a new normal build only the
# user-interface tests (an existing one keeps its settings and runs all of its tests).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KOVIRA_WITH_SANITIZERS=1 KOVIRA_LEAN_BUILD=1 bash "$ROOT/scripts/setup.sh"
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
