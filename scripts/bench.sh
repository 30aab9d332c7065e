#!/usr/bin/env bash
# Runs every benchmark program the build made (BUILD_DIR/bench/*) one after another and prints
# their tables. Extra arguments go to each program (Google Benchmark options such as
# --benchmark_filter=...).
#   scripts/bench.sh [BUILD_DIR] [benchmark options...]
# Benchmarks measure; they do not pass or fail. Run them on an otherwise idle machine.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
shift || true

if [ ! -d "$build_dir/bench" ]; then
  echo "bench: no benchmark programs in $build_dir/bench (configure with QUILLMATTE_BUILD_BENCH=ON and build)" >&2
  exit 1
fi

status=0
ran=0
for program in "$build_dir"/bench/*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  ran=$((ran + 1))
  echo "== $(basename "$program")"
  if ! "$program" "$@"; then
    echo "bench: $(basename "$program") failed" >&2
    status=1
  fi
  echo
done
if [ "$ran" -eq 0 ]; then
  echo "bench: no benchmark programs in $build_dir/bench" >&2
  exit 1
fi
exit "$status"
