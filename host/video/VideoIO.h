// Video input and output of the headless host, on FFmpeg.
//
// Reading:
//   qm::video::FrameSource source("clip.mp4");            // or "in_%04d.png", or "photo.jpg"
//   const qm::video::VideoInfo& info = source.info();      // size, exact frame count, rate, time base
//   source.Seek(qm::video::ParseFrameRange("30-59"));    // optional: only frames 30..59
//   qm::video::Frame frame;
//   while (source.Read(frame)) { ... }                     // in order, each with index, pts, duration
//
// Writing (the kind of output follows the name: .mov, .mkv, .png, or a pattern like out_%05d.png):
//   qm::video::FrameSink sink("out.mov", info);
//   sink.Write(keyed);                                     // index, pts and duration as read
//   sink.Finish();                                         // only now does "out.mov" appear
//
// Every failure (missing or undecodable input, unknown output type, unwritable output, ...)
// throws VideoError whose what() is one line fit to show the user.
//
// Pixels keep their shape: frames are read and keyed as stored, and every output that can say so
// (.mov, .mkv, PNG's pHYs chunk) states the input's sample aspect ratio.
//
// Timing. Each output starts at time 0 at the first frame written and keeps the input's frame
// rate and the spacing of its timestamps. PNG sequences are numbered by the input frame index
// (frame 0 is out_00000.png), so ranges rendered separately into the same pattern are exactly the
// files of one whole render. .mov/.mkv ranges joined in order with JoinClips() (`quillmatte
// join`) equal one whole render frame by frame, timestamps included.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::video {

// Which side of a job a VideoError is about: an input (missing, unreadable, damaged), an output
// (cannot be written, or would overwrite an input), or the command itself (a name that no output
// can have, parts given twice or out of order), which no retry mends.
enum class Side { kInput, kOutput, kUsage };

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
  void Resize(int new_width, int new_height);
};

struct VideoInfo {
  int width = 0;
  int height = 0;
  std::int64_t frame_count = 0;  // exact: frames of the input, those missing or damaged included
  Rational frame_rate;           // frames per second
  Rational time_base;            // seconds per unit of Frame::pts
  Rational sample_aspect{1, 1};  // a pixel's width against its height as shown (anamorphic video)

  bool SquarePixels() const { return sample_aspect.num == sample_aspect.den; }
};

// Frames first..last, 0-based and inclusive.
struct FrameRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// Parses "A-B" (A <= B, both >= 0) or a single frame "A".
FrameRange ParseFrameRange(std::string_view text);

// The files a job reads, by identity (device and inode), so that no output replaces one of them
// however it is named.
class InputFiles {
 public:
  // Adds the file at `path` (nothing when there is none); false when it was already there.
  bool Add(const std::string& path);
  // `path` names one of the files.
  bool Holds(const std::string& path) const;

 private:
  std::set<std::pair<std::uint64_t, std::uint64_t>> files_;
};

// The files OUTPUT consists of when frames `frames` are written to it: itself, or for a sequence
// the file of each frame.
std::vector<std::string> OutputFiles(const std::string& output, FrameRange frames);

// Checks, before anything is written, that OUTPUT can be written as FrameSink writes it (a known
// kind, in an existing folder this process may write in) and that none of its files is one of
// `inputs`. Throws VideoError about the output side, or about usage for a name of no known kind.
void CheckOutput(const std::string& output, const InputFiles& inputs, FrameRange frames);

// The same for the PREVIEW sheet of a job writing `frames` to OUTPUT: one .png file that is
// neither an input nor one of the output's files.
void CheckPreview(const std::string& preview, const InputFiles& inputs, const std::string& output, FrameRange frames);

// A bound on what decoding one input may cost: pictures of more than `largest_pixels` pixels are
// refused, from the file's header where its format states the size there (PNG, YUV4MPEG2), else
// once FFmpeg has read the size (JPEG's is read without decoding), before any frame is decoded.
struct PixelLimit {
  std::int64_t largest_pixels = 0;
  std::string role;  // what the input is to the job, as a refusal names it: "a background"
};

// Decodes INPUT: any video FFmpeg reads, an image sequence named by a printf pattern
// (in_%04d.png; the first image is looked for as FFmpeg does, numbers 0 to 4) or a single image.
// Only local files are opened. Opening reads the whole input once to index its frames and decodes
// its first frame, so a source that constructs is one that decodes. Frames are numbered
// 0..frame_count-1; frame 0 is the first the decoder shows (a stream cut before a key frame starts
// at the next key frame). frame_count also counts frames the container states but no longer
// Holds (a file cut short). Read() passes over frames that are missing or do not decode and lists
// them (DamagedFrames(), DamageReport()). Pictures with a side beyond kLargestPictureSide
// (30000) are refused before they are decoded. A track whose display matrix turns or mirrors it by
// quarter turns (a phone held upright), and a picture whose orientation tag does (a photo's EXIF
// tag, as FFmpeg's decoder reports it), is read upright, as players show it; info() gives the
// upright size. A file whose name holds a printf number is read as itself when it exists. CMYK
// TIFF pictures are refused (FFmpeg's decoder gets their colours wrong).
class FrameSource {
 public:
  explicit FrameSource(const std::string& input, std::optional<PixelLimit> limit = std::nullopt);
  ~FrameSource();
  FrameSource(const FrameSource&) = delete;
  FrameSource& operator=(const FrameSource&) = delete;

  const VideoInfo& info() const;

  // The files the input is read from: the file, or each image of a sequence.
  std::vector<std::string> Files() const;

  // Restricts reading to `range` (which must lie within the input) and rewinds to its first frame.
  // Decoding starts at a key frame before it, so each frame is exactly as in a full decode.
  void Seek(FrameRange range);

  // When frame `index` starts, in info().time_base units (as Read() gives it); nothing for a
  // frame the input states but no longer holds.
  std::optional<std::int64_t> PtsOf(std::int64_t index) const;

  // Fills `frame` with the next frame that decodes; false after the last frame (of the input or
  // the range).
  bool Read(Frame& frame);

  // Frames of the range passed over so far because they are missing or do not decode, ascending.
  std::vector<std::int64_t> DamagedFrames() const;
  // Reads the rest of the range without converting pictures, so that DamagedFrames() lists all.
  void SkipRest();
  // "frames 2-5 of "x.mkv" are missing or do not decode" for DamagedFrames(), or "" for none.
  std::string DamageReport() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct SinkOptions {
  int png_bits = 8;  // 8 or 16: sample size of PNG outputs
  // PNG sequences: each frame's file gets its final name as soon as it is written, so that a
  // stopped render keeps the frames it finished (a retry with --skip-existing renders the rest).
  bool commit_each_frame = false;
};

// Encodes frames into OUTPUT, chosen by its name:
//   .mov           ProRes 4444 with alpha (yuva444p10le; BT.709, limited range)
//   .mkv           FFV1 with alpha, lossless 16-bit RGBA
//   name_%05d.png  PNG sequence, RGBA 8 or 16 bits, numbered by frame index
//   name.png       one RGBA PNG (a single frame)
// Everything is written under hidden temporary names (".name.*.part") in the output's folder and
// renamed into place by Finish(); a sink destroyed before Finish() removes them.
class FrameSink {
 public:
  // `format` gives the size, frame rate and time base of the frames to come (the source's info()).
  FrameSink(const std::string& output, const VideoInfo& format, SinkOptions options = {});
  ~FrameSink();
  FrameSink(const FrameSink&) = delete;
  FrameSink& operator=(const FrameSink&) = delete;

  // Frames must come in increasing pts and have the size given at construction.
  void Write(const Frame& frame);
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Joins .mov/.mkv clips written by FrameSink for consecutive frame ranges into one clip (stream
// copy, timestamps continued exactly). The result equals a whole render frame by frame.
void JoinClips(const std::vector<std::string>& parts, const std::string& output);

// From now on every signal that would end the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
// SIGALRM, SIGUSR1, ...; not one ignored or handled when this is called) removes the temporary
// files of every output being written and ends the process with 128 + the signal's number (130 for
// SIGINT, 143 for SIGTERM), whatever its threads are doing. Blocks them in the calling thread, and so in
// every thread started from it later, and waits for them on a thread of its own: call it before
// the process starts other threads. With a `grace` period the work in progress is first given that
// long to see StopSignal(), unwind and call EndIfStopping(); a second signal, or the period
// running out, ends the process at once.
void RemoveTempFilesOnStop(std::chrono::milliseconds grace = std::chrono::milliseconds(0));

// The signal that asked the process to stop, 0 while none has.
int StopSignal();

// Once a signal has asked the process to stop, ends it as that signal does (temporary files
// removed, 128 + its number); otherwise returns.
void EndIfStopping();

// Silences FFmpeg's own messages on standard error (warnings about damaged input and the like);
// failures still arrive as VideoError. Process-wide; call once at start.
void QuietFfmpegLog();

// `picture` scaled to width x height keeping its aspect as shown: the largest centred part of it
// with the target's shown aspect, scaled to fill the target (bicubic). Pixels are shown as wide as
// their sample aspect ratios say, the picture's and the target's (non-square pixels are squeezed
// or stretched to match). Index and timing are kept.
Frame ScaledToCover(const Frame& picture, int width, int height, Rational picture_aspect = {1, 1},
                    Rational target_aspect = {1, 1});

// Writes one 8-bit PNG, side by side: the frame | the matte | the keyed frame over a checkerboard.
// The matte is shown from its RGB (a grey matte frame); all three must have the same size.
void WritePreview(const std::string& path, const Frame& frame, const Frame& matte, const Frame& keyed);

}  // namespace qm::video
