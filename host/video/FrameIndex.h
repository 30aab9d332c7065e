// Where each frame of an input lies in time and where decoding can start, found by reading every
// packet of the video stream once (no decoding).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace qm::video {

// One frame's duration in `video`'s time base at its average frame rate (one time-base unit when
// the stream states none), at least 1.
std::int64_t NominalFrameDuration(const AVStream& video);

class FrameIndex {
 public:
  // Reads `input` to its end, or up to where reading fails (see read_error()); `nominal_duration`
  // (time-base units) lasts the final frame when its packet does not say.
  static FrameIndex Scan(AVFormatContext& input, int stream, std::int64_t nominal_duration);

  std::int64_t count() const { return static_cast<std::int64_t>(pts_.size()); }

  // FFmpeg's error where reading stopped short of the end, or 0.
  int read_error() const { return read_error_; }

  // Frames the container states the stream has (its frame count, else its duration) beyond the
  // packets found: frames lost from a file cut short or damaged.
  std::int64_t Undelivered(const AVFormatContext& input, const AVStream& video, std::int64_t nominal_duration) const;
  std::int64_t PtsOf(std::int64_t frame) const;
  std::int64_t DurationOf(std::int64_t frame) const;

  // False when packets carry no usable presentation times: frames are then numbered in decode
  // order and reading a range decodes from the start.
  bool timed() const { return timed_; }

  // Forgets the first `frames` frames (the decoder never shows them: they precede the first frame it
  // can decode).
  void DropLeading(std::int64_t frames);

  // True when every frame is a key frame (decoding can start at any of them).
  bool AllKeyFrames() const { return timed_ && all_key_; }

  // The frame shown at `pts` (timed indexes only).
  std::optional<std::int64_t> FrameAt(std::int64_t pts) const;

  // Timestamp to seek to (backwards) so that decoding starts at the key frame `steps_back` key
  // frames before the one that precedes `frame`; nothing when decoding must start at the beginning.
  std::optional<std::int64_t> SeekPoint(std::int64_t frame, int steps_back) const;

 private:
  struct KeyFrame {
    std::int64_t pts;
    std::int64_t seek_ts;
  };
  std::vector<std::int64_t> pts_;  // ascending
  std::vector<KeyFrame> keys_;     // ascending pts
  std::int64_t last_duration_ = 0;
  std::int64_t packets_ = 0;  // of the stream, those to discard included
  std::int64_t end_ = 0;      // end of the latest packet
  int read_error_ = 0;
  bool timed_ = true;
  bool all_key_ = true;
};

}  // namespace qm::video
