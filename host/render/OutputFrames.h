// Which frames an output holds against the frames of the input it should hold: for a PNG sequence,
// each frame's file whole at the input's size; for a .mov/.mkv clip, its frames and their timing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "video/VideoIO.h"

namespace qm {

struct OutputFrames {
  std::vector<std::int64_t> missing;  // frames of the range the output lacks (absent, damaged, mistimed)
  std::vector<std::int64_t> extra;    // frames the output holds beyond those it should
};

// The PNG at `file` is there and decodes whole (every checksum right) at `width` x `height`; one
// whose header states another size is not decoded.
bool SequenceFrameWhole(const std::string& file, int width, int height);

// Checks `output` against frames `range` of `input`. A sequence's extra frames are files numbered
// beyond the input's last frame; a clip's, frames after the range's. A clip that cannot be opened
// lacks every frame. Throws video::VideoError (usage) for an output that is not a sequence or a clip.
OutputFrames CheckOutputFrames(const std::string& output, const video::FrameSource& input, video::FrameRange range);

// "3-5,9" for frames 3, 4, 5 and 9.
std::string FrameRanges(const std::vector<std::int64_t>& frames);

}  // namespace qm
