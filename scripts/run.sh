#!/usr/bin/env bash
# Sets up, builds and starts KoviraViewer on its simulated cameras.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are not set). KoviraViewer needs one." >&2
  echo "Run it on a virtual X server:" >&2
  echo "  xvfb-run -a -s '-screen 0 1920x1080x24' $0" >&2
  echo "or without any window on screen:" >&2
  echo "  QT_QPA_PLATFORM=offscreen $0" >&2
  exit 2
fi
bash "$ROOT/scripts/setup.sh"
ninja -C "$ROOT/build" kovira_viewer
exec "$ROOT/build/bin/kovira_viewer" "$@"
