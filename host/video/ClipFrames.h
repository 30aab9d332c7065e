// What a .mov/.mkv clip written by FrameSink holds, read from its packets without decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VideoIO.h"

namespace qm::video {

struct ClipFrames {
  std::optional<std::int64_t> first_frame;  // the input frame its first frame was rendered from
  Rational time_base;                       // of `starts`
  std::vector<std::int64_t> starts;         // each frame's start from the clip's first, ascending
};

// Reads every packet of the clip at `path`; a clip cut short lists the frames it still holds.
// Throws VideoError (input side) when it cannot be opened at all.
ClipFrames ReadClipFrames(const std::string& path);

// Whether a clip's frame `k` starts when frame `first + k` of `input` does, counted from frame
// `first` (the clip keeps the input's timing; one tick of rounding is allowed).
bool StartsAsInput(const ClipFrames& clip, std::size_t k, const FrameSource& input, std::int64_t first);

}  // namespace qm::video
