/*
 * The constructor asks `present` once for each frame of the range and keeps the missing ones in
 * ascending order. Everything else follows from that list: the span to read from its ends, and
 * whether to render or write a frame by binary search, which relies on the order.
 */
#include "render/FramePlan.h"

#include <algorithm>

#include "core/HostError.h"
#include "render/OutputFrames.h"
#include "video/OutputCheck.h"

namespace qm {

FramePlan::FramePlan(video::FrameRange range, int preroll, const std::function<bool(std::int64_t)>& present)
    : range_(range), preroll_(preroll) {
  for (std::int64_t frame = range.first; frame <= range.last; ++frame)
    if (!present(frame)) missing_.push_back(frame);
  // With frames 10 and 40 missing and a pre-roll of 5, the span is 5 to 40. It may begin before
  // the range itself, but not before frame 0.
  if (!missing_.empty())
    reading_ = video::FrameRange{std::max<std::int64_t>(0, missing_.front() - preroll), missing_.back()};
}

// In the same example frame 7 is rendered, as 10 is 3 ahead; frame 20 is read but not rendered, as
// 40 is 20 ahead.
bool FramePlan::Renders(std::int64_t index) const {
  // The first frame to write at or after `index` lies within the pre-roll.
  const auto next = std::lower_bound(missing_.begin(), missing_.end(), index);
  return next != missing_.end() && *next - index <= preroll_;
}

bool FramePlan::Writes(std::int64_t index) const { return std::binary_search(missing_.begin(), missing_.end(), index); }

video::FrameRange RequestedFrames(const std::optional<video::FrameRange>& frames, const video::VideoInfo& input) {
  const video::FrameRange all{0, input.frame_count - 1};
  if (!frames) return all;
  if (frames->last > all.last) {
    throw HostError("--frames " + std::to_string(frames->first) + "-" + std::to_string(frames->last) +
                        " lies beyond the input's frames 0-" + std::to_string(all.last),
                    ExitStatus::kUsage);
  }
  return *frames;
}

FramePlan PlanOutputFrames(const std::string& output, bool skip_existing, video::FrameRange range, int preroll,
                           const video::VideoInfo& input) {
  // No frame counts as present, so existing files are not looked at.
  if (!skip_existing) return FramePlan(range, preroll, [](std::int64_t) { return false; });
  if (video::OutputKindOf(output) != video::OutputKind::kPngSequence)
    throw HostError("--skip-existing is for PNG sequence outputs such as out_%05d.png", ExitStatus::kUsage);
  // Capturing by reference works because the plan calls the function only during construction and
  // does not store it.
  return FramePlan(range, preroll, [&](std::int64_t frame) {
    return SequenceFrameWhole(video::OutputFiles(output, {frame, frame}).front(), input.width, input.height);
  });
}

}  // namespace qm
