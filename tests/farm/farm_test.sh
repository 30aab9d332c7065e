#!/usr/bin/env bash
# Renders the demo clip on a Slurm cluster made on this machine (munged, slurmctld and two slurmd
# nodes on 127.0.0.1, all under a temporary folder) through scripts/slurm/submit.sh, four array
# tasks a render, and checks it against the same render on one machine:
#   - a .mov with --no-temporal: the joined clip has exactly the whole render's packets and times;
#   - a PNG sequence with memory, one task requeued mid-way: the retry renders only the frames that
#     were missing, and every matte is within the pre-roll bound (1e-3) of the whole render's;
#   - a frame deleted afterwards: verify names it, and a --skip-existing render restores that frame
#     and no other.
# Every daemon and job it started is stopped and its folder removed, also when a check fails.
#   farm_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$(cd "${1:?usage: farm_test.sh BUILD_DIR SOURCE_DIR}" && pwd)
source_dir=$(cd "${2:?usage: farm_test.sh BUILD_DIR SOURCE_DIR}" && pwd)
quillmatte=$build/quillmatte
submit=$source_dir/scripts/slurm/submit.sh
# Nothing of a cluster this test may run inside reaches the one it makes.
while read -r name; do unset "$name"; done < <(compgen -e | grep '^SLURM' || true)
# slurmd starts the jobs as their user, which only root may do.
if [[ $(id -u) != 0 ]]; then
  echo "farm_test: skipped, the cluster's daemons need root" >&2
  exit 77
fi
# Debian's Python, with its numpy, whatever else PATH offers.
python=/usr/bin/python3
for tool in munged slurmctld slurmd sbatch ffmpeg $python; do
  command -v "$tool" >/dev/null || { echo "farm_test: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quillmatte-farm.XXXXXX)
source "$source_dir/tests/farm/slurm_cluster.sh"
cleanup() {
  set +e
  if [[ -n ${SLURM_CONF:-} ]]; then
    scancel --quiet --user=root --partition=farm
    for _ in $(seq 60); do [[ -z $(squeue -h 2>/dev/null) ]] && break; sleep 0.5; done
  fi
  cluster_stop
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits until the cluster has no job left, then checks that job $1 completed.
wait_for_job() {
  local deadline=$((SECONDS + 600))
  while [[ -n $(squeue -h) ]]; do
    ((SECONDS < deadline)) || fail "jobs still queued after 10 minutes: $(squeue)"
    sleep 0.5
  done
  local state
  state=$(scontrol show job "$1" | grep -o 'JobState=[A-Z_]*')
  [[ $state == JobState=COMPLETED ]] || fail "job $1 ended with $state; logs: $(tail -n 20 "$work"/*/slurm-logs/*)"
}

# The mattes of a render as 16-bit grey planes, one after the other.
mattes() {
  ffmpeg -v error -y -i "$1" -vf alphaextract -f rawvideo -pix_fmt gray16le "$2"
}

seconds_since() {
  "$python" -c "import sys, time; print(f'{time.time() - float(sys.argv[1]):.1f}')" "$1"
}

cluster_start "$work/cluster" 2

"$source_dir/scripts/demo_clip.sh" "$work/clip.mp4" >/dev/null
clip=$work/clip.mp4
frames=$("$quillmatte" probe "$clip")
chunk=$(((frames + 3) / 4))
read -r width height < <("$quillmatte" probe "$clip" --json | $python -c \
  'import json, sys; d = json.load(sys.stdin); print(d["width"], d["height"])')
echo "demo clip: $frames frames of ${width}x$height, 4 ranges of up to $chunk frames"

# 1. .mov without memory: the joined clip is the whole render, packet for packet and time for time.
mkdir "$work/whole" "$work/farm_mov" "$work/farm_png"
start=$(date +%s.%N)
"$quillmatte" render "$clip" -o "$work/whole/keyed.mov" --no-temporal --threads 2 2>/dev/null
single=$(seconds_since "$start")
start=$(date +%s.%N)
submitted=$("$submit" --chunk "$chunk" --quillmatte "$quillmatte" "$clip" "$work/farm_mov/keyed.mov" --no-temporal)
echo "$submitted"
final=$(sed -n 's/^final job \([0-9]*\):.*/\1/p' <<<"$submitted")
wait_for_job "$final"
array_time=$(seconds_since "$start")
echo "whole render on one machine: $single s; 4 array tasks on 2 nodes, verified and joined: $array_time s"
packets() { ffmpeg -v error -i "$1" -map 0:v -c copy -f framemd5 - | grep -v '^#'; }
[[ $(packets "$work/farm_mov/keyed.mov") == $(packets "$work/whole/keyed.mov") ]] ||
  fail "the joined .mov differs from the whole render"
[[ ! -e $work/farm_mov/keyed.mov.parts ]] || fail "the final job left the parts behind"
"$quillmatte" verify "$work/farm_mov/keyed.mov" --input "$clip" >/dev/null || fail "verify refuses the joined .mov"

# 2. PNG sequence with memory; task 1 is requeued once it has written some of its frames.
"$quillmatte" render "$clip" -o "$work/whole/keyed_%05d.png" 2>/dev/null
submitted=$("$submit" --chunk "$chunk" --quillmatte "$quillmatte" "$clip" "$work/farm_png/keyed_%05d.png")
echo "$submitted"
array=$(sed -n 's/^array job \([0-9]*\):.*/\1/p' <<<"$submitted")
final=$(sed -n 's/^final job \([0-9]*\):.*/\1/p' <<<"$submitted")
task_frames() { for ((f = chunk; f < 2 * chunk && f < frames; ++f)); do printf '%s\n' "$work/farm_png/$(printf 'keyed_%05d.png' "$f")"; done; }
# Name, inode and time of each frame of task 1 that is there.
identities() { local file; while read -r file; do if [[ -e $file ]]; then stat -c '%n %i %Y' "$file"; fi; done; }
written() { task_frames | identities | wc -l; }
deadline=$((SECONDS + 300))
until (($(written) > 0)); do
  ((SECONDS < deadline)) || fail "task 1 wrote no frame in 5 minutes"
  sleep 0.1
done
scontrol requeue "${array}_1"
until [[ $(squeue -h -j "${array}_1" -o %T) == PENDING ]]; do sleep 0.2; done
kept=$(task_frames | identities)
kept_count=$(written)
task_size=$(task_frames | wc -l)
echo "task 1 requeued with $kept_count of its $task_size frames written"
((kept_count < task_size)) || fail "task 1 finished before it could be requeued"
scontrol update JobId="${array}_1" StartTime=now  # Slurm holds a requeued job for a while
wait_for_job "$final"
[[ $(cut -d ' ' -f 1 <<<"$kept" | identities) == "$kept" ]] ||
  fail "the retry wrote again frames that were there"
retry=$(grep -h '^progress: 100%' "$work"/farm_png/slurm-logs/task-"${array}"_1.log | tail -n 1)
[[ $retry == "progress: 100% ($((task_size - kept_count))/$((task_size - kept_count)) frames)" ]] ||
  fail "the retry of task 1 reported '$retry', not the $((task_size - kept_count)) missing frames"
mattes "$work/whole/keyed_%05d.png" "$work/whole.gray16"
mattes "$work/farm_png/keyed_%05d.png" "$work/farm.gray16"
"$python" "$source_dir/tests/farm/compare_mattes.py" "$work/whole.gray16" "$work/farm.gray16" "$width" "$height" 1e-3 ||
  fail "the farm's mattes are farther from the whole render than the pre-roll bound"

# 3. A frame deleted afterwards is named by verify and restored, alone, by --skip-existing.
lost=$((frames / 2))
lost_file=$work/farm_png/$(printf 'keyed_%05d.png' "$lost")
rm "$lost_file"
before=$(stat -c '%n %i %Y' "$work"/farm_png/keyed_*.png)
set +e
report=$("$quillmatte" verify "$work/farm_png/keyed_%05d.png" --input "$clip")
status=$?
set -e
[[ $status == 1 && $report == "missing: $lost" ]] || fail "verify said '$report' (status $status) of frame $lost deleted"
"$quillmatte" render "$clip" -o "$work/farm_png/keyed_%05d.png" --skip-existing 2>"$work/rerun.log"
grep -q "^progress: 100% (1/1 frames)$" "$work/rerun.log" || fail "the rerun did not render one frame: $(cat "$work/rerun.log")"
[[ $(stat -c '%n %i %Y' "$work"/farm_png/keyed_*.png | grep -v "^$lost_file ") == "$before" ]] ||
  fail "the rerun touched other frames"
[[ $("$quillmatte" verify "$work/farm_png/keyed_%05d.png" --input "$clip") == complete ]] || fail "verify after the rerun"
mattes "$work/farm_png/keyed_%05d.png" "$work/farm.gray16"
"$python" "$source_dir/tests/farm/compare_mattes.py" "$work/whole.gray16" "$work/farm.gray16" "$width" "$height" 1e-3 >/dev/null ||
  fail "the restored frame is farther from the whole render than the pre-roll bound"
echo "farm test passed"
