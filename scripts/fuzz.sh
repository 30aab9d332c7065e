#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each one for SECONDS over its seeds in fuzz/corpus/NAME/. The seeds are only read: new
# inputs go to a scratch folder that is removed afterwards. A target that crashes, leaks, hangs or
# trips a sanitizer fails the run; its input is kept as BUILD_DIR/fuzz-findings/NAME-*.
#   scripts/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: scripts/fuzz.sh BUILD_DIR SECONDS"
build_dir=${1:?$usage}
seconds=${2:?$usage}

CC=clang CXX=clang++ QUILLMATTE_TARGET=qm_fuzz_targets scripts/setup.sh "$build_dir" \
  -DQUILLMATTE_FUZZ=ON -DQUILLMATTE_SANITIZE=address-undefined \
  -DQUILLMATTE_BUILD_TESTS=OFF -DQUILLMATTE_BUILD_BENCH=OFF

findings="$(cd "$build_dir" && pwd)/fuzz-findings"
mkdir -p "$findings"
# Memory-backed when there is such a folder: the parsers write and sync files on every run.
scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=()
for seeds in fuzz/corpus/*/; do
  name=$(basename "$seeds")
  target="$build_dir/fuzz/bin/fuzz_$name"
  if [ ! -x "$target" ]; then
    echo "fuzz: $name has seeds but no target $target" >&2
    failed+=("$name")
    continue
  fi
  work="$scratch/$name"
  mkdir -p "$work/corpus" "$work/tmp" "$work/home"
  started=$SECONDS
  status=0
  # Files the parsers read and write stay in the scratch folder, whatever HOME was.
  HOME="$work/home" TMPDIR="$work/tmp" "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$findings/$name-" \
    "$work/corpus" "$seeds" >"$work/log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
  result=passed
  if [ "$status" -ne 0 ]; then
    result="FAILED (exit $status)"
    failed+=("$name")
  else
    passed=$((passed + 1))
  fi
  printf 'fuzz: %-22s %4d s %10s runs  %s\n' "$name" $((SECONDS - started)) "${runs:-?}" "$result"
  if [ "$status" -ne 0 ]; then tail -n 60 "$work/log"; fi
done

if [ ${#failed[@]} -gt 0 ]; then echo "fuzz: failed: ${failed[*]} (inputs in $findings)"; fi
echo "fuzz: $passed passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
