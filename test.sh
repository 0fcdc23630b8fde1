#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite:
# the normal build, its Debian package checked, the same tests under
# AddressSanitizer + UBSan, and a short run of every fuzz harness on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
ensure_packages
ensure_runtime_dir

jobs=$(nproc)

echo "== build and test"
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

echo "== Debian package: build, lint, unpack into a temporary folder and start"
tests/package/check-package.sh build

echo "== build and test under AddressSanitizer + UBSan"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

echo "== fuzz harnesses"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
tests/fuzz/run-fuzzers.sh build-fuzz "${CELVANE_FUZZ_SECONDS:-20}"

echo "== all tests passed"
