// Which frames of a range a render reads, runs through the effect and writes. A range normally
// writes all of its frames; with `--skip-existing` the frames already on disk are left out. With
// memory, every run of frames to write is preceded by up to `preroll` frames rendered for the
// memory alone (frames already there count among them), so a retried range writes only what is
// missing yet starts each missing frame warm.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "video/VideoIO.h"

namespace qm {

class FramePlan {
 public:
  // `present(i)` tells whether frame i of `range` is already written. `preroll` is 0 without memory.
  FramePlan(video::FrameRange range, int preroll, const std::function<bool(std::int64_t)>& present);

  // The frames to read: from the pre-roll before the first frame to write to the last one; nothing
  // when every frame is there.
  std::optional<video::FrameRange> reading() const { return reading_; }
  // Frame `index`, once read, goes through the effect (to be written or for the memory).
  bool Renders(std::int64_t index) const;
  // Frame `index` is written to the output.
  bool Writes(std::int64_t index) const;
  // The first frame written; none when every frame is there.
  std::optional<std::int64_t> FirstWrite() const {
    return missing_.empty() ? std::nullopt : std::optional(missing_.front());
  }
  // How many frames are written.
  std::int64_t writes_count() const { return static_cast<std::int64_t>(missing_.size()); }

 private:
  video::FrameRange range_;
  int preroll_;
  std::vector<std::int64_t> missing_;  // ascending
  std::optional<video::FrameRange> reading_;
};

// The frames `--frames` asks for, or every frame of the input when it is not given. Throws
// HostError (usage) for a range beyond the input's last frame.
video::FrameRange RequestedFrames(const std::optional<video::FrameRange>& frames, const video::VideoInfo& input);

// The plan of a render of `range` into `output`: every frame, or with `skip_existing` (PNG sequences
// only, else HostError) those whose file is not there whole at the input's size.
FramePlan PlanOutputFrames(const std::string& output, bool skip_existing, video::FrameRange range, int preroll,
                           const video::VideoInfo& input);

}  // namespace qm
