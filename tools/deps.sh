# Sourced by run.sh and test.sh: installs the Debian packages that are missing.
CELVANE_PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev libbenchmark-dev
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5serialport5-dev
  libqt5charts5-dev qtmultimedia5-dev qttranslations5-l10n
  sqlite3 socat xvfb xauth imagemagick poppler-utils dbus-daemon
  lintian desktop-file-utils appstream dpkg-dev
  postgresql libqt5sql5-psql
)

ensure_packages() {
  local missing=()
  local p
  for p in "${CELVANE_PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# A private runtime folder keeps Qt from warning about XDG_RUNTIME_DIR.
ensure_runtime_dir() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "${XDG_RUNTIME_DIR}" ]; then
    export XDG_RUNTIME_DIR="${TMPDIR:-/tmp}/celvane-runtime-$(id -u)"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
  fi
}
