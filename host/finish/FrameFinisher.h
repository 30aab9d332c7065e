// Finishes the effect's output before it is written: the matte inverted (`--invert`), the colours
// of its soft edges cleaned of the old background (`--clean-edges`) and the keyed subject put over
// a new background (`--background`).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "finish/BackgroundSpec.h"
#include "video/VideoIO.h"

namespace qm {

// The most pixels a background picture or clip frame may have: what decoding and scaling it may
// cost is bounded (some 20 bytes a pixel at its peak).
inline constexpr std::int64_t kLargestBackgroundPixels = std::int64_t{8192} * 8192;

struct FinishOptions {
  std::optional<BackgroundSpec> background;
  bool invert = false;
  bool clean_edges = false;  // the subject's own colours where the matte is soft
  bool grey_matte = false;   // the effect outputs the matte alone (no background may be given)
};

class FrameFinisher {
 public:
  // A picture or clip background is opened here, so that one that does not decode, or has more
  // than kLargestBackgroundPixels pixels, fails the render before it starts (VideoError about the
  // input).
  explicit FrameFinisher(const FinishOptions& options);
  ~FrameFinisher();
  FrameFinisher(const FrameFinisher&) = delete;
  FrameFinisher& operator=(const FrameFinisher&) = delete;

  // The files the background is read from, which no output may replace.
  std::vector<std::string> Files() const;

  // Readies the background of the input frame `input`, whose pixels have the sample aspect ratio
  // `input_aspect`; called in increasing frame order, before Finish() for that frame. A clip
  // background gives its frame of the same index, its last frame once it has run out, scaled to
  // cover the input frame as shown; a picture is scaled once.
  void Prepare(const video::Frame& input, video::Rational input_aspect = {1, 1});
  // Finishes `output`, the effect's output for `input`; any thread, once Prepare(input) was called.
  void Finish(const video::Frame& input, video::Frame& output);

 private:
  using Backdrop = std::shared_ptr<const video::Frame>;
  Backdrop BackdropFor(const video::Frame& input, video::Rational input_aspect);

  FinishOptions options_;
  std::unique_ptr<video::FrameSource> file_;  // a picture or clip background
  std::int64_t file_frames_ = 0;
  Backdrop current_;  // the last background frame read from file_
  std::mutex mutex_;
  std::map<std::int64_t, Backdrop> ready_;  // prepared, by input frame index
};

}  // namespace qm
