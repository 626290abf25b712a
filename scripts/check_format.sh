#!/usr/bin/env bash
# Fails when a C++ file under src, native, tests or bench differs from .clang-format.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
files=$(git ls-files -- 'src/*.cpp' 'src/*.h' 'native/*.cpp' 'native/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
[ -z "$files" ] && exit 0
# shellcheck disable=SC2086
echo "$files" | xargs -P "$(nproc)" -n 50 clang-format --dry-run --Werror
