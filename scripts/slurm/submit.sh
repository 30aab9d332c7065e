#!/usr/bin/env bash
# Submits a render to Slurm: one array task per CHUNK frames (task.sh), and a final job that runs
# once every task succeeded (finish.sh: verify, and join the parts of a .mov/.mkv). Prints the two
# job ids. INPUT, OUTPUT and the program must be at the same paths on every node (a shared folder).
#
#   scripts/slurm/submit.sh [--chunk N] [--quillmatte PATH] [--sbatch "ARGS"] INPUT OUTPUT [RENDER OPTION...]
#
# RENDER OPTION are passed to every `quillmatte render` (--preroll K, --no-temporal, controls, ...);
# those each task sets itself (-o, --frames, --skip-existing) are refused. CHUNK is a whole number
# of frames from 1 to 1000000000.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
chunk=100
quillmatte=$(command -v quillmatte || true)
sbatch_args=()
usage() {
  echo "submit.sh: $1" >&2
  echo "usage: submit.sh [--chunk N] [--quillmatte PATH] [--sbatch \"ARGS\"] INPUT OUTPUT [RENDER OPTION...]" >&2
  exit 2
}
while [[ $# -gt 0 ]]; do
  case $1 in
    --chunk | --quillmatte | --sbatch) [[ $# -ge 2 ]] || usage "$1 needs a value" ;;&
    --chunk) chunk=$2; shift 2 ;;
    --quillmatte) quillmatte=$2; shift 2 ;;
    --sbatch) read -r -a sbatch_args <<<"$2"; shift 2 ;;
    *) break ;;
  esac
done
[[ $# -ge 2 ]] || usage "expected INPUT and OUTPUT"
# Ten digits at most, so that the task count cannot overflow the shell's arithmetic.
[[ $chunk =~ ^[1-9][0-9]{0,9}$ ]] && ((chunk <= 1000000000)) ||
  usage "--chunk must be a whole number of frames from 1 to 1000000000, not \"$chunk\""
[[ -x $quillmatte ]] || usage "no quillmatte program; give --quillmatte PATH"
absolute() { realpath -m -- "$1"; }
quillmatte=$(absolute "$quillmatte")
input=$(absolute "$1")
output=$(absolute "$2")
shift 2
case $output in
  *%*d*.png | *.mov | *.mkv) ;;
  *) usage "OUTPUT is a PNG sequence (out_%05d.png), a .mov or a .mkv" ;;
esac
for option in "$@"; do
  case $option in
    -o*) usage "each task sets -o itself; give the output as OUTPUT" ;;
    --frames | --frames=*) usage "each task sets --frames itself; give the frames a task renders as --chunk" ;;
    --skip-existing | --skip-existing=*) usage "each task sets --skip-existing itself where it applies" ;;
  esac
done

frames=$("$quillmatte" probe "$input")
tasks=$(((frames + chunk - 1) / chunk))
logs="$(dirname "$output")/slurm-logs"
mkdir -p "$logs"
array=$(sbatch --parsable --job-name=quillmatte --requeue --array="0-$((tasks - 1))" \
  --output="$logs/task-%A_%a.log" "${sbatch_args[@]}" \
  "$here/task.sh" "$here" "$quillmatte" "$input" "$output" "$frames" "$chunk" "$@")
array=${array%%;*}
final=$(sbatch --parsable --job-name=quillmatte-finish --dependency="afterok:$array" --kill-on-invalid-dep=yes \
  --output="$logs/finish-%j.log" "${sbatch_args[@]}" \
  "$here/finish.sh" "$here" "$quillmatte" "$input" "$output" "$frames" "$chunk")
final=${final%%;*}
echo "array job $array: $tasks tasks of up to $chunk frames of $frames"
echo "final job $final: runs after every task succeeded"
