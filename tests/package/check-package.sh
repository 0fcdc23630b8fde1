#!/usr/bin/env bash
# Builds the Debian package from a built build folder and checks it: lintian finds no errors, the desktop entry
# and the AppStream metadata validate, and the programs unpacked from it run: the station, with a fresh HOME,
# keeps its files in the user's folders, connects to the packaged simulator and quits cleanly on SIGTERM.
# Usage: tests/package/check-package.sh [BUILD_DIR]
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
sim_pid=""
station_pid=""
cleanup() {
  [ -n "$station_pid" ] && kill "$station_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "check-package: $*" >&2
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; cat "$log" >&2; }
  done
  exit 1
}

# Waits up to 30 s for a command to succeed.
wait_for() {
  local i
  for i in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

echo "-- building the package"
rm -f "$build"/celvane_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || fail "cpack failed"
debs=("$build"/celvane_*.deb)
[ -f "${debs[0]}" ] || fail "no package was made"
deb=${debs[0]}
echo "   $(basename "$deb")"

echo "-- lintian"
lint_status=0
lintian --fail-on error "$deb" >"$work/lintian.out" 2>&1 || lint_status=$?
grep -v 'running with root privileges' "$work/lintian.out" || true
[ "$lint_status" -eq 0 ] || fail "lintian reports errors"

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop=$(ls "$root"/usr/share/applications/*.desktop)
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)

echo "-- desktop entry and AppStream metadata"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net "$metainfo" || fail "AppStream metadata does not validate"
grep -qx '  <project_license>GPL-3.0-or-later</project_license>' "$metainfo" \
  || fail "the AppStream metadata does not declare the licence"
copyright="$root/usr/share/doc/celvane/copyright"
grep -qx 'License: GPL-3+' "$copyright" || fail "the copyright file does not declare the licence"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16x16 32x32 48x48 64x64 128x128 256x256; do
  [ -s "$root/usr/share/icons/hicolor/$size/apps/$icon.png" ] || fail "no $size icon named $icon"
done
command=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$root/usr/bin/${command%% *}" ] || fail "the desktop entry starts '$command', which the package lacks"

echo "-- programs from the package"
bin="$root/usr/bin"
for program in celvane tavo-sim celvane-passwd; do
  [ -s "$root/usr/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
done
env -u DISPLAY -u QT_QPA_PLATFORM "$bin/celvane" --version | grep -qx 'celvane [0-9.]*' \
  || fail "celvane --version does not answer without a display"
"$bin/tavo-sim" --help >"$work/sim-help.log" 2>&1 || fail "tavo-sim --help failed"
for option in --port --listen --channels --speed --version; do
  grep -q -- "$option" "$work/sim-help.log" || fail "tavo-sim --help does not list $option"
done

home="$work/home"
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"
user_env=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" XDG_RUNTIME_DIR="$work/runtime"
          QT_QPA_PLATFORM=offscreen)

"$bin/tavo-sim" --port 0 --verbose >"$work/sim.log" 2>&1 &
sim_pid=$!
wait_for grep -q 'tcp 127.0.0.1:' "$work/sim.log" || fail "tavo-sim did not start"
port=$(sed -n 's/.*tcp 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sim.log")

config="$home/.config/celvane"
data="$home/.local/share/celvane/data"
mkdir -p "$config"
printf '[{"name": "sim", "conn_str": "tcp=127.0.0.1:%s", "channels": [{"number": 1, "mode": 1}]}]\n' "$port" \
  >"$config/celvane.conn.json"

"${user_env[@]}" "$bin/celvane" >"$work/station.log" 2>&1 &
station_pid=$!
databases_ready() { [ -s "$data/pmethods.db3" ] && [ -s "$data/cmethods.db3" ] && [ -s "$data/svcreports.db3" ]; }
wait_for databases_ready || fail "the station did not set up $data"
wait_for grep -q 'connection 1 from' "$work/sim.log" || fail "the station did not connect to tavo-sim"
kill -TERM "$station_pid"
status=0
wait "$station_pid" || status=$?
station_pid=""
[ "$status" -eq 0 ] || fail "the station exited with status $status on SIGTERM"
wait_for grep -q 'connection 1 closed' "$work/sim.log" || fail "the station left its connection open"

[ -s "$config/celvane-config.json" ] || fail "no settings saved in $config"
for db in "$data"/*.db3; do
  [ "$(stat -c %a "$db")" = 644 ] || fail "$db has mode $(stat -c %a "$db"), not 644"
done
extra=$(ls -A "$bin" | grep -vx -e celvane -e tavo-sim -e celvane-passwd || true)
[ -z "$extra" ] || fail "the station wrote beside itself: $extra"

echo "-- package checked"
