#!/usr/bin/env bash
# melt rendering in parallel (real_time=-2, as Kdenlive's parallel processing does), each thread
# with an instance of its own and frames in an order that changes from run to run: the module
# keys such frames without temporal memory and says so once, so two renders of the same project
# are the same, and the same as an in-order render with the memory off.
#   parallel_test.sh BUILD_DIR
set -euo pipefail

source "$(dirname "$0")/tool_support.sh" "$@"
demo_clip "$scratch/demo.mp4"

for run in 1 2; do
  melt_lossless "$scratch/parallel_$run.mkv" "$scratch/demo.mp4" -filter frei0r.quillmatte -- real_time=-2 \
    2>"$scratch/parallel_$run.err" || fail "parallel render $run: $(cat "$scratch/parallel_$run.err")"
  said=$(cat "$scratch/parallel_$run.err")
  [[ $said == "quillmatte (frei0r): frames arrive from several threads at once (parallel processing): keying them without temporal memory" ]] ||
    fail "parallel render $run: standard error is not the one line: $said"
done
melt_lossless "$scratch/in_order.mkv" "$scratch/demo.mp4" -filter frei0r.quillmatte 8=0 -- real_time=-1 \
  2>"$scratch/in_order.err" || fail "in-order render: $(cat "$scratch/in_order.err")"
[[ ! -s "$scratch/in_order.err" ]] || fail "in-order render: melt said: $(cat "$scratch/in_order.err")"

first=$(frame_hashes "$scratch/parallel_1.mkv")
second=$(frame_hashes "$scratch/parallel_2.mkv")
in_order=$(frame_hashes "$scratch/in_order.mkv")
count=$(wc -l <<<"$in_order")
((count == 10)) || fail "the in-order render has $count frames, not 10"
differing() { paste -d' ' <(echo "$1") <(echo "$2") | awk '$1 != $2' | wc -l; }
[[ $first == "$second" ]] || fail "two parallel renders differ in $(differing "$first" "$second") of $count frames"
[[ $first == "$in_order" ]] ||
  fail "the parallel render differs from the in-order render without memory in $(differing "$first" "$in_order") frames"

finish "two parallel renders of $count frames are the same, and the in-order render without memory"
