// Video input and output of the headless host, on FFmpeg.
//
// Reading:
//   qm::video::FrameSource source("clip.mp4");            // or "in_%04d.png", or "photo.jpg"
//   const qm::video::VideoInfo& info = source.info();      // size, exact frame count, rate, time base
//   source.seek(qm::video::parse_frame_range("30-59"));    // optional: only frames 30..59
//   qm::video::Frame frame;
//   while (source.read(frame)) { ... }                     // in order, each with index, pts, duration
//
// Writing (the kind of output follows the name: .mov, .mkv, .png, or a pattern like out_%05d.png):
//   qm::video::FrameSink sink("out.mov", info);
//   sink.write(keyed);                                     // index, pts and duration as read
//   sink.finish();                                         // only now does "out.mov" appear
//
// Every failure (missing or undecodable input, unknown output type, unwritable output, ...)
// throws VideoError whose what() is one line fit to show the user.
//
// Timing. Each output starts at time 0 at the first frame written and keeps the input's frame
// rate and the spacing of its timestamps. PNG sequences are numbered by the input frame index
// (frame 0 is out_00000.png), so ranges rendered separately into the same pattern are exactly the
// files of one whole render. .mov/.mkv ranges joined in order with join_clips() (`quillmatte
// join`) equal one whole render frame by frame, timestamps included.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::video {

// Which side of a job a VideoError is about: an input (missing, unreadable, damaged) or an output
// (cannot be written, or would overwrite an input).
enum class Side { kInput, kOutput };

class VideoError : public std::runtime_error {
 public:
  explicit VideoError(const std::string& message, Side side = Side::kInput)
      : std::runtime_error(message), side_(side) {}

  Side side() const { return side_; }

 private:
  Side side_;
};

struct Rational {
  int num = 0;
  int den = 1;
  friend bool operator==(const Rational&, const Rational&) = default;
};

// One picture: straight (not premultiplied) RGBA, 16 bits per channel, rows top to bottom with no
// padding, so rgba.size() == width * height * 4. 8-bit sources arrive scaled by 257 (255 -> 65535).
struct Frame {
  int width = 0;
  int height = 0;
  std::int64_t index = 0;     // 0-based position in the input
  std::int64_t pts = 0;       // presentation time, in VideoInfo::time_base units
  std::int64_t duration = 0;  // time until the next frame, same units
  std::vector<std::uint16_t> rgba;

  // Sets the size and makes room for its pixels (contents unspecified).
  void resize(int new_width, int new_height);
};

struct VideoInfo {
  int width = 0;
  int height = 0;
  std::int64_t frame_count = 0;  // exact: frames the source yields when read to the end
  Rational frame_rate;           // frames per second
  Rational time_base;            // seconds per unit of Frame::pts
};

// Frames first..last, 0-based and inclusive.
struct FrameRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// Parses "A-B" (A <= B, both >= 0) or a single frame "A".
FrameRange parse_frame_range(std::string_view text);

// Decodes INPUT: any video FFmpeg reads, an image sequence named by a printf pattern
// (in_%04d.png; the first image is looked for as FFmpeg does, numbers 0 to 4) or a single image.
// Only local files are opened. Opening reads the whole input once to index its frames and decodes
// its first frame, so a source that constructs is one that decodes. Frames come numbered
// 0..frame_count-1 without gaps; frame 0 is the first the decoder shows (a stream cut before a key
// frame starts at the next key frame). A frame the decoder skips later throws VideoError. A track
// whose display matrix turns it by quarter turns (a phone held upright) is read turned upright,
// as players show it; info() gives the upright size.
class FrameSource {
 public:
  explicit FrameSource(const std::string& input);
  ~FrameSource();
  FrameSource(const FrameSource&) = delete;
  FrameSource& operator=(const FrameSource&) = delete;

  const VideoInfo& info() const;

  // Restricts reading to `range` (which must lie within the input) and rewinds to its first frame.
  // Decoding starts at a key frame before it, so each frame is exactly as in a full decode.
  void seek(FrameRange range);

  // Fills `frame` with the next frame; false after the last frame (of the input or the range).
  bool read(Frame& frame);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct SinkOptions {
  int png_bits = 8;  // 8 or 16: sample size of PNG outputs
};

// Encodes frames into OUTPUT, chosen by its name:
//   .mov           ProRes 4444 with alpha (yuva444p10le; BT.709, limited range)
//   .mkv           FFV1 with alpha, lossless 16-bit RGBA
//   name_%05d.png  PNG sequence, RGBA 8 or 16 bits, numbered by frame index
//   name.png       one RGBA PNG (a single frame)
// Everything is written under hidden temporary names (".name.*.part") in the output's folder and
// renamed into place by finish(); a sink destroyed before finish() removes them.
class FrameSink {
 public:
  // `format` gives the size, frame rate and time base of the frames to come (the source's info()).
  FrameSink(const std::string& output, const VideoInfo& format, SinkOptions options = {});
  ~FrameSink();
  FrameSink(const FrameSink&) = delete;
  FrameSink& operator=(const FrameSink&) = delete;

  // Frames must come in increasing pts and have the size given at construction.
  void write(const Frame& frame);
  void finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Joins .mov/.mkv clips written by FrameSink for consecutive frame ranges into one clip (stream
// copy, timestamps continued exactly). The result equals a whole render frame by frame.
void join_clips(const std::vector<std::string>& parts, const std::string& output);

// Silences FFmpeg's own messages on standard error (warnings about damaged input and the like);
// failures still arrive as VideoError. Process-wide; call once at start.
void quiet_ffmpeg_log();

// Writes one 8-bit PNG, side by side: the frame | the matte | the keyed frame over a checkerboard.
// The matte is shown from its RGB (a grey matte frame); all three must have the same size.
void write_preview(const std::string& path, const Frame& frame, const Frame& matte,
                   const Frame& keyed);

}  // namespace qm::video
