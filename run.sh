#!/usr/bin/env bash
# Installs what is missing, builds the station and the module simulator, starts the simulator on
# 127.0.0.1:5000 in the background and opens the station; closing the station stops the simulator.
# Options for the simulator can be given in TAVO_SIM_ARGS, e.g. TAVO_SIM_ARGS="--speed 60".
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
ensure_packages
ensure_runtime_dir

cmake --preset default
cmake --build --preset default -j "$(nproc)" --target celvane tavo-sim

# On the first run the station learns the simulator's four channels; the station's own default is a single
# channel. An existing connections file (the operator's) is left alone.
conn_file=build/bin/celvane.conn.json
if [ ! -e "$conn_file" ]; then
  channels=""
  for n in 1 2 3 4; do
    channels+="${channels:+,}{\"number\": $n, \"mode\": 1, \"makb_dU\": 0.05, \"makb_dT\": 2, \"box_number\": 1, \"device_number\": $n}"
  done
  printf '[{"name": "Соединение - 1", "conn_str": "tcp=127.0.0.1:5000", "channels": [%s]}]\n' "$channels" >"$conn_file"
fi

# shellcheck disable=SC2086
build/bin/tavo-sim --listen 127.0.0.1 --port 5000 ${TAVO_SIM_ARGS:-} &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

sleep_until_listening() {
  local i
  for i in $(seq 1 50); do
    kill -0 "$sim_pid" 2>/dev/null || return 1
    (exec 3<>/dev/tcp/127.0.0.1/5000) 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
if ! sleep_until_listening; then
  echo "The simulator did not start (is port 5000 taken?); the station opens without it." >&2
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  build/bin/celvane
else
  echo "No display found: running the station in a virtual X server (xvfb-run)."
  xvfb-run -a -s '-screen 0 1920x1080x24' build/bin/celvane
fi
