#!/usr/bin/env bash
# Installs the Debian packages the project needs (idempotent, quiet when all is there)
# and configures the build directory.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git lld
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  qcoro-qt6-dev
  nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
  libturbojpeg0-dev libjpeg62-turbo-dev libyuv-dev zlib1g-dev libzip-dev libfontconfig-dev unzip
  fonts-inter clang-format python3 xvfb xauth locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The tests without widgets run once more under a locale whose decimal separator is a comma.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the locale de_DE.UTF-8"
  if grep -q '^# *de_DE\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    $SUDO sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen >/dev/null
fi

# Configure the build directory (and the sanitizer one when asked).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
configure() {
  local dir="$1"; shift
  if [ ! -f "$ROOT/$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" >/dev/null
  fi
}
# KOVIRA_LEAN_BUILD=1 (scripts/test.sh, CI): only the sanitizer build, which then holds everything
# (views, application, user-interface tests, benchmarks), compiles the sources of each target in
# batches, treats warnings as errors and runs each test program in one process; a new one gets no
# debug information.
if [ "${KOVIRA_LEAN_BUILD:-0}" = "1" ] && [ "${KOVIRA_WITH_SANITIZERS:-0}" = "1" ]; then
  settings=(-DKOVIRA_SANITIZE=ON -DKOVIRA_BUILD_UI=ON -DKOVIRA_BUILD_BENCH=ON -DKOVIRA_TEST_RUNS=program
    -DKOVIRA_UNITY_BUILD=ON -DKOVIRA_WERROR=ON)
  configure build-asan -DCMAKE_BUILD_TYPE=Debug -DKOVIRA_DEBUG_INFO=OFF "${settings[@]}"
  # An older sanitizer build directory is brought to these settings.
  cache="$ROOT/build-asan/CMakeCache.txt"
  if ! grep -q '^KOVIRA_BUILD_UI:BOOL=ON$' "$cache" || ! grep -q '^KOVIRA_BUILD_BENCH:BOOL=ON$' "$cache" \
     || ! grep -q '^KOVIRA_TEST_RUNS:STRING=program$' "$cache" \
     || ! grep -q '^KOVIRA_UNITY_BUILD:BOOL=ON$' "$cache" || ! grep -q '^KOVIRA_WERROR:BOOL=ON$' "$cache"; then
    cmake -B "$ROOT/build-asan" "${settings[@]}" >/dev/null
  fi
else
  configure build
  if [ "${KOVIRA_WITH_SANITIZERS:-0}" = "1" ]; then
    configure build-asan -DKOVIRA_SANITIZE=ON -DKOVIRA_BUILD_UI=OFF -DKOVIRA_BUILD_BENCH=OFF \
      -DCMAKE_BUILD_TYPE=Debug
  fi
fi
