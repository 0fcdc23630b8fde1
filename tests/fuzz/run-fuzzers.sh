#!/usr/bin/env bash
# Usage: run-fuzzers.sh BUILD_DIR SECONDS
# Runs every harness built in BUILD_DIR/fuzzers for SECONDS on a scratch copy of its seed corpus
# (tests/fuzz/corpus/<harness>/), so the repository is never written. Fails when a harness crashes;
# the crashing input is kept in BUILD_DIR/fuzz-artifacts/<harness>/.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)

shopt -s nullglob
harnesses=("$build_dir"/fuzzers/fuzz_*)
if [ ${#harnesses[@]} -eq 0 ]; then
  echo "no fuzz harnesses in $build_dir/fuzzers" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/celvane-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

export LSAN_OPTIONS="suppressions=$(cd "$here/.." && pwd)/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

failed=0
for harness in "${harnesses[@]}"; do
  [ -x "$harness" ] || continue
  name=$(basename "$harness")
  corpus="$scratch/$name"
  mkdir -p "$corpus"
  if [ -d "$here/corpus/$name" ]; then
    cp "$here/corpus/$name"/. "$corpus"/ -r
  fi
  artifacts="$build_dir/fuzz-artifacts/$name"
  mkdir -p "$artifacts"
  log="$scratch/$name.log"
  echo "-- $name: ${seconds}s"
  if "$harness" -max_total_time="$seconds" -max_len=16384 -print_final_stats=1 \
       -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$log" || true
  else
    echo "!! $name failed; input kept in $artifacts" >&2
    tail -n 60 "$log" >&2
    failed=1
  fi
done
exit $failed
