#!/usr/bin/env bash
# A module that cannot load its bundle, in the programs themselves: melt (where MLT goes on to
# call an instance it did not get) and FFmpeg finish the render with every frame passed through
# unchanged, and standard error holds one line that says why.
#   unloadable_test.sh BUILD_DIR
set -euo pipefail

source "$(dirname "$0")/tool_support.sh" "$@"
demo_clip "$scratch/demo.mp4"
mkdir "$scratch/copied"
cp "$build/frei0r/quillmatte.so" "$scratch/copied/"  # a copy finds no bundle beside or above it

melt_lossless "$scratch/plain.mkv" "$scratch/demo.mp4" out=3 -- || fail "melt without the filter"
plain=$(frame_hashes "$scratch/plain.mkv")
[[ $(wc -l <<<"$plain") == 4 ]] || fail "melt without the filter: not 4 frames"
ffmpeg -nostdin -v error -i "$scratch/demo.mp4" -frames:v 4 -pix_fmt rgba -c:v ffv1 "$scratch/ffmpeg_plain.mkv"
ffmpeg_plain=$(frame_hashes "$scratch/ffmpeg_plain.mkv")

# program | what is wrong | FREI0R_PATH | QUILLMATTE_FREI0R_BUNDLE
cases=(
  "melt|no such bundle|$build/frei0r|$scratch/Missing.plugin"
  "melt|module copied into another folder|$scratch/copied|"
  "ffmpeg|no such bundle|$build/frei0r|$scratch/Missing.plugin"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r program what path bundle <<<"$entry"
  name="$program, $what"
  out="$scratch/out_${program}_${#bundle}.mkv"
  status=0
  if [[ $program == melt ]]; then
    FREI0R_PATH="$path" QUILLMATTE_FREI0R_BUNDLE="$bundle" melt_lossless "$out" "$scratch/demo.mp4" out=3 \
      -filter frei0r.quillmatte -- 2>"$scratch/said" || status=$?
    expected=$plain
  else
    FREI0R_PATH="$path" QUILLMATTE_FREI0R_BUNDLE="$bundle" ffmpeg -nostdin -v error -i "$scratch/demo.mp4" \
      -frames:v 4 -vf frei0r=filter_name=quillmatte -pix_fmt rgba -c:v ffv1 "$out" 2>"$scratch/said" || status=$?
    expected=$ffmpeg_plain
  fi
  ((status == 0)) || fail "$name: exit status $status: $(cat "$scratch/said")"
  [[ -f $out && $(frame_hashes "$out") == "$expected" ]] || fail "$name: the frames are not the input's"
  said=$(cat "$scratch/said")
  [[ $(wc -l <"$scratch/said") == 1 && $said == "quillmatte (frei0r): cannot load the effect from "*"; passing frames through" ]] ||
    fail "$name: standard error is not one line saying why: $said"
  echo "$name: 4 frames passed through; $said"
done

finish "melt and FFmpeg pass frames through a module that cannot load its bundle"
