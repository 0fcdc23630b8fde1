#!/usr/bin/env bash
# Installs what is missing, builds and opens the station.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
ensure_packages
ensure_runtime_dir

cmake --preset default
cmake --build --preset default -j "$(nproc)" --target celvane

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/celvane
else
  echo "No display found: running the station in a virtual X server (xvfb-run)."
  exec xvfb-run -a -s '-screen 0 1920x1080x24' build/bin/celvane
fi
