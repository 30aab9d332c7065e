// Test media made on the spot: pattern frames, clips encoded with FFmpeg, scratch folders.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "video/VideoIO.h"

namespace qm::video::testing {

// A frame whose every sample uses the full 16 bits and differs from frame to frame; alpha runs
// from transparent to opaque across the picture.
Frame pattern_frame(int width, int height, std::int64_t index);

// The same frame as `pattern_frame` but with 8-bit samples scaled by 257.
Frame pattern_frame_8bit(int width, int height, std::int64_t index);

// `count` pattern frames timed at `rate` with the time base 1/rate.den... given in `format`.
std::vector<Frame> pattern_clip(const VideoInfo& format);

struct ClipSpec {
  std::string muxer;    // FFmpeg muxer name: "mp4", "avi", "m4v", "image2", ...
  std::string encoder;  // "mpeg4", "mjpeg", ...
  int width = 64;
  int height = 48;
  int frames = 24;
  int rate = 25;  // frames per second
  int gop = 12;
  int b_frames = 0;
  int skip_packets = 0;  // packets left out at the start, as when a stream is cut before a key frame
};

// Encodes pattern frames (converted to the encoder's first pixel format) into `path`.
void write_clip(const std::filesystem::path& path, const ClipSpec& spec);

// Starts a program (looked up in PATH) with its standard output discarded; its process id, or -1.
pid_t start_program(std::vector<std::string> arguments);

// Runs a program as start_program does; its exit status, or -1.
int run_program(std::vector<std::string> arguments);

// Where each packet of `path` starts in the file, and its size, in file order.
std::vector<std::pair<std::int64_t, int>> packet_places(const std::string& path);

// Cuts the file at `path` where its packet `packet` starts.
void cut_before_packet(const std::string& path, std::size_t packet);

// Copies the JPEG `stored` to `tagged` with an EXIF orientation tag of `value` (1 to 8), as a
// phone writes it.
void tag_orientation(const std::string& stored, const std::string& tagged, int value);

// Reads every frame of `input` from the start.
std::vector<Frame> read_all(const std::string& input);

// A fresh folder, removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }
  // Names of the files in the folder, sorted.
  std::vector<std::string> files() const { return list(path_); }
  static std::vector<std::string> list(const std::filesystem::path& folder);

 private:
  std::filesystem::path path_;
};

// Largest absolute differences between two frames' samples.
struct FrameDifference {
  int colour = 0;
  int alpha = 0;
};
FrameDifference max_difference(const Frame& a, const Frame& b);

}  // namespace qm::video::testing
