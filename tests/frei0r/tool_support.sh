# Sourced by the tests that run a build tree's frei0r module in FFmpeg and melt:
#   source tool_support.sh BUILD_DIR
# sets build, source_dir and a scratch folder removed on exit, points FREI0R_PATH at the module
# and the effect's update check at this machine, and gives fail, finish, a short demo clip and
# the frames of a video as one checksum a line.
build=$(cd "${1:?usage: $(basename "$0") BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export FREI0R_PATH="$build/frei0r"
export QUILLMATTE_UPDATE_BASE=http://127.0.0.1:9  # the effect's update check stays on this machine

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
finish() {  # finish WHAT: the test's status, and what held when it passed
  if ((failures > 0)); then
    echo "$(basename "$0" .sh): $failures failures" >&2
    exit 1
  fi
  echo "$(basename "$0" .sh): $1"
}

demo_clip() {  # demo_clip FILE: the first second of the README's demo clip (10 frames of 768 x 576)
  "$source_dir/scripts/demo_clip.sh" "$1" 1 >/dev/null
}

frame_hashes() {  # frame_hashes VIDEO: the MD5 of each decoded frame's RGBA pixels, one a line
  ffmpeg -nostdin -v error -i "$1" -pix_fmt rgba -f framemd5 - | grep -v '^#' | awk -F', *' '{print $6}'
}

# Lossless RGBA video out of melt, which reads its keyboard unless standard input is elsewhere.
melt_lossless() {  # melt_lossless OUTPUT [melt arguments before the consumer...] -- [consumer properties...]
  local output=$1 arguments=()
  shift
  while (($# > 0)) && [[ $1 != -- ]]; do arguments+=("$1"); shift; done
  (($# > 0)) && shift
  melt -silent -quiet "${arguments[@]}" -consumer "avformat:$output" mlt_image_format=rgba vcodec=ffv1 \
    pix_fmt=bgra an=1 "$@" </dev/null
}
