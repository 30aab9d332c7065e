#!/usr/bin/env bash
# Makes the README's demo clip: the first SECONDS (default 3) of OpenCV's "vtest.avi" (people
# walking in a street, 768x576, 10 fps; shipped by Debian's opencv-doc package, Apache-2.0 AND
# BSD-3-Clause), as H.264 in the container OUTPUT's extension names (.mp4 recommended).
#
#   scripts/demo_clip.sh OUTPUT [SECONDS]
#
# Idempotent: an existing OUTPUT is left alone. The clip is written under a temporary name and
# renamed when complete, so OUTPUT never holds a partial clip. QUILLMATTE_VTEST may point at the
# source file when it lies elsewhere.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 OUTPUT [SECONDS]" >&2
  exit 2
fi
output=$1
seconds=${2:-3}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "demo_clip: SECONDS must be a whole number of seconds, not \"$seconds\"" >&2
  exit 2
fi

if [[ -s $output ]]; then
  echo "demo_clip: $output already exists"
  exit 0
fi

find_source() {
  if [[ -n ${QUILLMATTE_VTEST:-} ]]; then
    echo "$QUILLMATTE_VTEST"
    return
  fi
  local usual=/usr/share/doc/opencv-doc/examples/data/vtest.avi
  if [[ -f $usual ]]; then
    echo "$usual"
    return
  fi
  dpkg -L opencv-doc 2>/dev/null | grep '/vtest\.avi$' | head -n 1 || true
}
source_clip=$(find_source)
if [[ -z $source_clip || ! -f $source_clip ]]; then
  echo "demo_clip: vtest.avi not found; install Debian's opencv-doc package (or set QUILLMATTE_VTEST)" >&2
  exit 1
fi

folder=$(dirname -- "$output")
name=$(basename -- "$output")
extension=${name##*.}
[[ $extension == "$name" ]] && extension=mp4
mkdir -p -- "$folder"
temporary=$(mktemp -- "$folder/.$name.XXXXXX.$extension")
trap 'rm -f -- "$temporary"' EXIT

# 10 frames a second: SECONDS * 10 frames, re-encoded once at high quality, without time stamps of
# the run or encoder versions in the file (the same clip on every machine).
ffmpeg -nostdin -hide_banner -loglevel error -y -i "$source_clip" -map 0:v:0 -frames:v "$((seconds * 10))" \
  -c:v libx264 -preset veryfast -crf 16 -pix_fmt yuv420p -threads 1 -map_metadata -1 \
  -fflags +bitexact -flags:v +bitexact "$temporary"
chmod "$(printf '%04o' $((0666 & ~$(umask))))" "$temporary"  # mktemp makes it private
mv -f -- "$temporary" "$output"
trap - EXIT
echo "demo_clip: wrote $output ($((seconds * 10)) frames of $source_clip)"
