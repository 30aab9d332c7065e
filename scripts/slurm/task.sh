#!/usr/bin/env bash
# One array task of a farm render (submitted by submit.sh): renders the frames of task
# SLURM_ARRAY_TASK_ID. A PNG sequence is rendered with --skip-existing, so a retried task renders
# only the frames still missing; a .mov/.mkv range goes into its own part, which a retry renders
# again unless it is already complete. A failure that a retry may mend (input or output not
# reachable, the effect failing on this node, the task stopped or killed) requeues the task, up to
# QM_RETRIES (default 3) times; a usage error (status 2) fails it for good.
#
#   task.sh SCRIPTS QUILLMATTE INPUT OUTPUT FRAMES CHUNK [RENDER OPTION...]
set -uo pipefail
scripts=$1 quillmatte=$2 input=$3 output=$4 frames=$5 chunk=$6
shift 6
source "$scripts/ranges.sh"

task=${SLURM_ARRAY_TASK_ID:?task.sh runs as a Slurm array task}
range=$(range_of "$task" "$chunk" "$frames")
echo "task $task: frames $range on ${SLURMD_NODENAME:-?} (run $((${SLURM_RESTART_COUNT:-0} + 1)))" >&2

if is_sequence "$output"; then
  "$quillmatte" render "$input" -o "$output" --frames "$range" --skip-existing "$@"
else
  part=$(part_of "$output" "$task")
  mkdir -p "$(dirname "$part")"
  if "$quillmatte" verify "$part" --input "$input" --frames "$range" >/dev/null 2>&1; then
    echo "task $task: $part is already complete" >&2
    exit 0
  fi
  "$quillmatte" render "$input" -o "$part" --frames "$range" "$@"
fi
status=$?

case $status in
  0) exit 0 ;;
  2) echo "task $task: usage error, not retried" >&2
     exit 2 ;;
esac
if ((${SLURM_RESTART_COUNT:-0} < ${QM_RETRIES:-3})); then
  echo "task $task: status $status, requeued" >&2
  scontrol requeue "${SLURM_ARRAY_JOB_ID}_${task}"
fi
exit "$status"
