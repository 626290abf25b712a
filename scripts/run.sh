#!/usr/bin/env bash
# Sets up, builds and starts KoviraViewer on its simulated cameras.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/scripts/setup.sh"
ninja -C "$ROOT/build" kovira_viewer
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found. KoviraViewer needs one; to run it without a screen use:"
  echo "  xvfb-run -s '-screen 0 1920x1080x24' $ROOT/build/bin/kovira_viewer"
  echo "or set QT_QPA_PLATFORM=offscreen."
  exit 1
fi
exec "$ROOT/build/bin/kovira_viewer" "$@"
