/*
 * Lists the frame starts of a clip from its packet timestamps and tests one of them against the
 * timing of the input it was rendered from.
 */
#include "ClipFrames.h"

#include <algorithm>

#include "ClipEncoder.h"
#include "FrameIndex.h"
#include "Libav.h"

namespace qm::video {

ClipFrames ReadClipFrames(const std::string& path) {
  const libav::VideoInput clip = libav::OpenVideoInput(path);
  AVStream& video = clip.video();
  const std::int64_t nominal = NominalFrameDuration(video);
  const FrameIndex index = FrameIndex::Scan(*clip.input, clip.stream, nominal);
  ClipFrames frames{FirstFrameOf(*clip.input), {video.time_base.num, video.time_base.den}, {}};
  // With no frames the loop body never runs, so PtsOf(0) is asked only when frame 0 exists.
  for (std::int64_t frame = 0; frame < index.count(); ++frame)
    frames.starts.push_back(index.PtsOf(frame) - index.PtsOf(0));
  return frames;
}

bool StartsAsInput(const ClipFrames& clip, std::size_t k, const FrameSource& input, std::int64_t first) {
  const std::optional<std::int64_t> origin = input.PtsOf(first);
  const std::optional<std::int64_t> start = input.PtsOf(first + static_cast<std::int64_t>(k));
  if (!origin || !start || k >= clip.starts.size()) return false;
  const Rational from = input.info().time_base;
  // With an input in 1/30000 and a clip in 1/1000, a start 1001 ticks after the origin becomes 33,
  // so 32, 33 and 34 are accepted.
  const std::int64_t expected = av_rescale_q_rnd(*start - *origin, {from.num, from.den},
                                                 {clip.time_base.num, clip.time_base.den}, AV_ROUND_NEAR_INF);
  return std::abs(clip.starts[k] - expected) <= 1;
}

}  // namespace qm::video
