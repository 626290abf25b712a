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
  libturbojpeg0-dev libjpeg62-turbo-dev libyuv-dev zlib1g-dev libzip-dev unzip
  fonts-inter clang-format xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Configure the build directory (and the sanitizer one when asked).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
configure() {
  local dir="$1"; shift
  if [ ! -f "$ROOT/$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" >/dev/null
  fi
}
# KOVIRA_LEAN_BUILD=1 (scripts/test.sh, CI): new build directories get no debug information, and
# with the sanitizer build, which runs the other tests, the normal one only the user-interface tests.
lean=()
normal=()
if [ "${KOVIRA_LEAN_BUILD:-0}" = "1" ]; then
  lean=(-DKOVIRA_DEBUG_INFO=OFF)
  if [ "${KOVIRA_WITH_SANITIZERS:-0}" = "1" ]; then normal=(-DKOVIRA_TESTS=ui); fi
fi
configure build "${lean[@]}" "${normal[@]}"
if [ "${KOVIRA_WITH_SANITIZERS:-0}" = "1" ]; then
  configure build-asan "${lean[@]}" -DKOVIRA_SANITIZE=ON -DKOVIRA_BUILD_UI=OFF -DKOVIRA_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug
fi
