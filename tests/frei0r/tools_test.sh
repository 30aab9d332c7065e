#!/usr/bin/env bash
# The frei0r module of a build tree run by the tools it is for, on the demo clip: FFmpeg's frei0r
# filter against `quillmatte render` with the same settings on the first frames (both key 8-bit
# RGBA in After Effects' 8-bit layout, so the alphas agree within one 8-bit step on average and,
# as that layout's round trip is bounded, at every pixel), two instances of different sizes in one
# FFmpeg graph, and melt rendering the clip with the filter to a file (every frame, a matte that is
# not constant).
#   tools_test.sh BUILD_DIR
set -euo pipefail

source "$(dirname "$0")/tool_support.sh" "$@"
frames=4
prores=(-c:v prores_ks -profile:v 4444 -pix_fmt yuva444p10le)

demo_clip "$scratch/demo.mp4"
# The comparison's frames, cut losslessly so that both sides decode the same pictures.
ffmpeg -nostdin -v error -i "$scratch/demo.mp4" -frames:v "$frames" -c:v ffv1 "$scratch/clip.mkv"

"$build/quillmatte" render "$scratch/clip.mkv" -o "$scratch/render.mov" --recognizer people 2>"$scratch/render.err" ||
  { cat "$scratch/render.err" >&2; exit 1; }
# Recogniser, show mask only, the six sliders, temporal memory: quillmatte render's defaults.
ffmpeg -nostdin -v error -i "$scratch/clip.mkv" \
  -vf "frei0r=filter_name=quillmatte:filter_params=people|n|0|0|0|0|0|0|y" "${prores[@]}" "$scratch/ffmpeg.mov" \
  2>"$scratch/ffmpeg.err" || { cat "$scratch/ffmpeg.err" >&2; exit 1; }
[[ ! -s "$scratch/ffmpeg.err" ]] || fail "FFmpeg with the module said: $(cat "$scratch/ffmpeg.err")"

alpha() {  # alpha CLIP: the alpha planes of the clip, 16 bits, in CLIP.alpha
  ffmpeg -nostdin -v error -i "$1" -vf alphaextract,format=gray16le -f rawvideo "$1.alpha"
}
alpha "$scratch/render.mov"
alpha "$scratch/ffmpeg.mov"
compare=$(/usr/bin/python3 - "$frames" "$scratch/render.mov.alpha" "$scratch/ffmpeg.mov.alpha" <<'PY'
import sys, numpy as np
frames = int(sys.argv[1])
a = np.fromfile(sys.argv[2], np.uint16).astype(np.float64) / 65535
b = np.fromfile(sys.argv[3], np.uint16).astype(np.float64) / 65535
if a.size != b.size or a.size % frames:
    print(f"sizes differ: {a.size} {b.size}"); sys.exit(1)
d = np.abs(a - b) * 255
print(f"alpha: mean difference {d.mean():.4f}, largest {d.max():.4f} steps of 1/255; "
      f"matte range {b.min():.3f}..{b.max():.3f}")
sys.exit(0 if d.mean() <= 1 and d.max() <= 1 + 1e-6 and b.max() - b.min() > 0.5 else 1)
PY
) || fail "FFmpeg and quillmatte render disagree: $compare"
echo "$compare"

# Two instances in one graph, at two frame sizes: the first's grey matte, scaled, keyed again.
ffmpeg -nostdin -v error -i "$scratch/clip.mkv" -frames:v 2 \
  -vf "frei0r=filter_name=quillmatte:filter_params=saliency|y,scale=384:288,frei0r=filter_name=quillmatte:filter_params=saliency" \
  "${prores[@]}" "$scratch/two.mov" 2>"$scratch/two.err" || fail "two instances in one graph: $(cat "$scratch/two.err")"
[[ ! -s "$scratch/two.err" ]] || fail "two instances in one graph: FFmpeg said: $(cat "$scratch/two.err")"
alpha "$scratch/two.mov"
[[ $(stat -c %s "$scratch/two.mov.alpha") == $((2 * 384 * 288 * 2)) ]] || fail "two instances in one graph: not 2 frames of 384 x 288"

# melt: the whole clip through the filter, as MLT's editors apply it.
clip_frames=$("$build/quillmatte" probe "$scratch/demo.mp4")
melt -silent -quiet "$scratch/demo.mp4" -filter frei0r.quillmatte \
  -consumer "avformat:$scratch/melt.mov" mlt_image_format=rgba vcodec=prores_ks vprofile=4444 pix_fmt=yuva444p10le an=1 \
  2>"$scratch/melt.err" || fail "melt failed: $(cat "$scratch/melt.err")"
melt_frames=$("$build/quillmatte" probe "$scratch/melt.mov" 2>/dev/null || echo none)
[[ "$melt_frames" == "$clip_frames" ]] || fail "melt wrote $melt_frames frames of the clip's $clip_frames"
alpha "$scratch/melt.mov"
range=$(/usr/bin/python3 - "$scratch/melt.mov.alpha" <<'PY'
import sys, numpy as np
a = np.fromfile(sys.argv[1], np.uint16)
print(f"{a.min() / 65535:.3f}..{a.max() / 65535:.3f}")
sys.exit(0 if a.size and int(a.max()) - int(a.min()) > 32767 else 1)
PY
) || fail "melt's matte is constant or missing: $range"
echo "melt: $melt_frames frames, matte range $range"

finish "FFmpeg and melt key the demo clip through the module"
