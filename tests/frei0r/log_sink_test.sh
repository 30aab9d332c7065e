#!/usr/bin/env bash
# The effect's log lines run by melt and FFmpeg: never on the program's standard output (which
# may carry the video), nor on its standard error; in QUILLMATTE_FREI0R_LOG's file when it is set,
# the plug-in's own lines and the platform log's alike.
#   log_sink_test.sh BUILD_DIR
set -euo pipefail

source "$(dirname "$0")/tool_support.sh" "$@"
demo_clip "$scratch/demo.mp4"

run() {  # run PROGRAM OUTPUT: the program keys two frames with saliency into OUTPUT
  if [[ $1 == melt ]]; then
    melt_lossless "$2" "$scratch/demo.mp4" out=1 -filter frei0r.quillmatte 0=saliency --
  else
    ffmpeg -nostdin -v error -i "$scratch/demo.mp4" -frames:v 2 \
      -vf frei0r=filter_name=quillmatte:filter_params=saliency -pix_fmt rgba -c:v ffv1 "$2"
  fi
}

for program in melt ffmpeg; do
  for log in none file; do
    name="$program, log $log"
    file="$scratch/${program}_plugin.log"
    status=0
    if [[ $log == file ]]; then
      QUILLMATTE_FREI0R_LOG="$file" run "$program" "$scratch/$program-$log.mkv" >"$scratch/out" 2>"$scratch/err" || status=$?
    else
      run "$program" "$scratch/$program-$log.mkv" >"$scratch/out" 2>"$scratch/err" || status=$?
    fi
    ((status == 0)) || fail "$name: exit status $status: $(cat "$scratch/err")"
    [[ ! -s "$scratch/out" ]] || fail "$name: standard output holds: $(head -c 300 "$scratch/out")"
    [[ ! -s "$scratch/err" ]] || fail "$name: standard error holds: $(head -c 300 "$scratch/err")"
    if [[ $log == file ]]; then
      grep -q '^Quillmatte AEPR当前插件版本' "$file" || fail "$name: the log lacks the plug-in's version line"
      grep -qE '^[0-9-]+ [0-9:.]+ \[[0-9]+\] 对象 ' "$file" || fail "$name: the log lacks the platform log's line"
    fi
  done
  echo "$program: the log file has $(wc -l <"$file") lines"
done

finish "the effect's log lines reach only the log file in melt and FFmpeg"
