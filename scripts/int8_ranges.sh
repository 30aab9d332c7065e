#!/usr/bin/env bash
# Writes the matting network's int8 ranges to OUTPUT: calibrated by TOOL on the portraits and the
# demo clip's frames, or copied from the model cache when the same inputs were calibrated before,
# so that the build trees of a machine (release, sanitizers, package) calibrate once between them.
# The cache key covers the network, the images, the libraries that decode and run them and every
# SOURCE the result depends on (the tool's, the engine's, the clip's script); the calibration gives
# the same file for the same inputs in every build type.
# CLIP is where the demo clip is made when it is needed.
#   scripts/int8_ranges.sh OUTPUT TOOL NETWORK IMAGES_DIR CLIP CACHE_DIR SOURCE...
set -euo pipefail

output=$1 tool=$2 network=$3 images=$4 clip=$5 cache=$6
shift 6
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

libraries=$(ldd "$tool" | awk '/libdnnl|libopencv|libav|libsw/ { print $3 }' | xargs -r readlink -f | sort)
key=$({
  sha256sum "$network" "$@"
  find "$images" -type f -print0 | sort -z | xargs -0 sha256sum
  echo "$libraries"
} | sed 's/ .*\//  /' | sha256sum | cut -c1-32)
cached="$cache/int8_ranges/$key.json"

if [[ -f $cached ]]; then
  cp "$cached" "$output.part"
else
  mkdir -p "$(dirname "$clip")"
  "$here/scripts/demo_clip.sh" "$clip" >/dev/null
  "$tool" "$network" "$output.part" "$images" "$clip"
  mkdir -p "$cache/int8_ranges"
  cp "$output.part" "$cached.$$" && mv "$cached.$$" "$cached"
fi
mv "$output.part" "$output"
