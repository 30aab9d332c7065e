/*
 * Lists a clip's frame starts from a packet index and compares them with an input's timing.
 */
#include "clip_frames.h"

#include <algorithm>

#include "clip_encoder.h"
#include "frame_index.h"
#include "libav.h"

namespace qm::video {

ClipFrames read_clip_frames(const std::string& path) {
  const libav::VideoInput clip = libav::open_video_input(path);
  AVStream& video = clip.video();
  const std::int64_t nominal = nominal_frame_duration(video);
  const FrameIndex index = FrameIndex::scan(*clip.input, clip.stream, nominal);
  ClipFrames frames{first_frame_of(*clip.input), {video.time_base.num, video.time_base.den}, {}};
  // Starts are made relative to frame 0; an empty index never enters the loop, so pts_of(0) is not
  // asked for.
  for (std::int64_t frame = 0; frame < index.count(); ++frame)
    frames.starts.push_back(index.pts_of(frame) - index.pts_of(0));
  return frames;
}

bool starts_as_input(const ClipFrames& clip, std::size_t k, const FrameSource& input, std::int64_t first) {
  const std::optional<std::int64_t> origin = input.pts_of(first);
  const std::optional<std::int64_t> start = input.pts_of(first + static_cast<std::int64_t>(k));
  // A frame missing on either side counts as a mismatch.
  if (!origin || !start || k >= clip.starts.size()) return false;
  const Rational from = input.info().time_base;
  const std::int64_t expected = av_rescale_q_rnd(*start - *origin, {from.num, from.den},
                                                 {clip.time_base.num, clip.time_base.den}, AV_ROUND_NEAR_INF);
  // The encoder rounds both times before subtracting, whereas this rounds the difference, so they
  // can differ by one: an expected 42 accepts 41 to 43.
  return std::abs(clip.starts[k] - expected) <= 1;
}

}  // namespace qm::video
