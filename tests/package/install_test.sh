#!/usr/bin/env bash
# Builds the Debian package of a build tree, unpacks it into a temporary root (dpkg -x) and runs
# the installed quillmatte from another folder: --version, info, short renders with the bundled
# networks, the frei0r module under FFmpeg, the manual page and the bash completion.
#   install_test.sh BUILD_DIR CLIP
set -euo pipefail

build=$(cd "${1:?usage: install_test.sh BUILD_DIR CLIP}" && pwd)
clip=$(realpath "${2:?usage: install_test.sh BUILD_DIR CLIP}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect() {  # expect TEXT PATTERN WHAT
  grep -qE -- "$2" <<<"$1" || fail "$3: no match for '$2' in:"$'\n'"$1"
}

cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
deb=$(ls "$scratch"/package/quillmatte_*.deb)

control=$(dpkg-deb --field "$deb")
echo "$control" | grep -E '^(Package|Version|Depends):'
expect "$control" '^Package: quillmatte$' "control"
expect "$control" '^Depends: .*libopencv-dnn[0-9.]+' "Depends names OpenCV dnn (the bundle's networks)"
expect "$control" '^Depends: .*libavformat[0-9]+' "Depends names FFmpeg's libavformat"
expect "$control" 'GPL-3.0' "description states the matting network's licence"
expect "$control" 'Apache-2.0' "description states the segmentation network's licence"

root="$scratch/root"
dpkg -x "$deb" "$root"
for file in usr/bin/quillmatte usr/lib/quillmatte/Quillmatte.plugin/Contents/MacOS/Quillmatte \
  usr/lib/quillmatte/Quillmatte.plugin/Contents/Info.plist \
  usr/lib/quillmatte/Quillmatte.plugin/Contents/Resources/my_model_1920x1080_V1.mlmodelc/model.onnx \
  usr/lib/quillmatte/Quillmatte.plugin/Contents/Resources/my_model_1920x1080_V1.mlmodelc/int8_ranges.json \
  usr/lib/quillmatte/vision/person_segmentation.mlmodelc/model.onnx \
  usr/share/man/man1/quillmatte.1.gz usr/share/bash-completion/completions/quillmatte \
  usr/share/doc/quillmatte/README.md usr/share/doc/quillmatte/copyright; do
  [[ -f "$root/$file" ]] || fail "the package lacks $file"
done
expect "$(cat "$root/usr/share/doc/quillmatte/copyright")" '^License: GPL-3.0$' "copyright file"
expect "$(cat "$root/usr/share/doc/quillmatte/copyright")" '^License: Apache-2.0$' "copyright file"

# From another folder, so that nothing is found through the working folder or the build tree.
mkdir "$scratch/elsewhere"
cd "$scratch/elsewhere"
program="$root/usr/bin/quillmatte"

version=$("$program" --version)
echo "$version"
expect "$version" '^quillmatte [0-9]+\.[0-9]+\.[0-9]+$' "--version names the program's version"
expect "$version" "^bundle Quillmatte [0-9.]+ \(.*\) at $root/usr/lib/quillmatte/Quillmatte.plugin$" \
  "--version names the installed bundle"
expect "$version" '^OpenCV [0-9]+\.[0-9]+' "--version names OpenCV's version"
expect "$version" '^FFmpeg .*libavformat [0-9]+\.' "--version names FFmpeg's version"

info=$("$program" info --host ae --json)
expect "$info" '"display_name": "Quillmatte"' "info through the installed bundle"
expect "$info" '"warnings": \[\]' "info without warnings"

for recognizer in people people_v2; do
  "$program" render "$clip" -o "keyed_$recognizer.mov" --frames 0-1 --recognizer "$recognizer" ||
    fail "render with $recognizer"
  [[ "$("$program" probe "keyed_$recognizer.mov")" == 2 ]] || fail "render with $recognizer: not 2 frames"
done

# The frei0r module through the link where FFmpeg looks, loading the bundle installed beside it.
[[ -L "$root/usr/lib/frei0r-1/quillmatte.so" ]] || fail "the package lacks the link usr/lib/frei0r-1/quillmatte.so"
[[ -f "$root/usr/share/kdenlive/effects/frei0r_quillmatte.xml" ]] || fail "the package lacks Kdenlive's effect description"
for file in meta.qml ui.qml; do
  [[ -f "$root/usr/share/shotcut/qml/filters/quillmatte/$file" ]] || fail "the package lacks Shotcut's $file"
done
FREI0R_PATH="$root/usr/lib/frei0r-1" QUILLMATTE_UPDATE_BASE=http://127.0.0.1:9 ffmpeg -nostdin -v error -i "$clip" \
  -frames:v 2 -vf frei0r=filter_name=quillmatte:filter_params=saliency -c:v prores_ks -profile:v 4444 \
  -pix_fmt yuva444p10le frei0r.mov || fail "FFmpeg with the installed frei0r module"
[[ "$("$program" probe frei0r.mov 2>/dev/null)" == 2 ]] || fail "FFmpeg with the installed frei0r module: not 2 frames"

manual=$(MANWIDTH=100 man -l "$root/usr/share/man/man1/quillmatte.1.gz" 2>&1)
expect "$manual" 'quillmatte render INPUT -o OUTPUT' "the manual page names render"
expect "$manual" '--mask-blur' "the manual page names the controls"
completion=$(bash -c 'source "$1"; COMP_WORDS=(quillmatte render --recog); COMP_CWORD=2; _quillmatte
  echo "${COMPREPLY[*]}"; COMP_WORDS=(quillmatte render --recognizer p); COMP_CWORD=3; _quillmatte
  echo "${COMPREPLY[*]}"' _ "$root/usr/share/bash-completion/completions/quillmatte")
expect "$completion" '^--recognizer$' "completion of an option"
expect "$completion" '^people people_v2$' "completion of a value"

if ((failures > 0)); then
  echo "package install test: $failures failures" >&2
  exit 1
fi
echo "package install test: $(basename "$deb") installs and runs"
