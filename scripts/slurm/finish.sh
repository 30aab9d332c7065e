#!/usr/bin/env bash
# The final job of a farm render (submitted by submit.sh to run after every array task succeeded):
# a PNG sequence is verified; .mov/.mkv parts are each verified, joined in frame order into OUTPUT,
# which is verified in turn, and removed.
#
#   finish.sh SCRIPTS QUILLMATTE INPUT OUTPUT FRAMES CHUNK
set -euo pipefail
scripts=$1 quillmatte=$2 input=$3 output=$4 frames=$5 chunk=$6
source "$scripts/ranges.sh"

if ! is_sequence "$output"; then
  parts=()
  for ((task = 0; task * chunk < frames; ++task)); do
    part=$(part_of "$output" "$task")
    "$quillmatte" verify "$part" --input "$input" --frames "$(range_of "$task" "$chunk" "$frames")"
    parts+=("$part")
  done
  "$quillmatte" join "${parts[@]}" -o "$output"
fi
"$quillmatte" verify "$output" --input "$input"
if ! is_sequence "$output"; then rm -r "$output.parts"; fi
