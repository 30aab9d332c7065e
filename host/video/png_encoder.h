// Frames to RGBA PNG files of 8 or 16 bits per sample.
#pragma once

#include "libav.h"
#include "staged_file.h"
#include "video_io.h"

namespace qm::video {

class PngEncoder {
 public:
  // Non-square pixels (`sample_aspect`) are stated in the pHYs chunk.
  PngEncoder(int width, int height, int bits, Rational sample_aspect = {1, 1});
  // Encodes `frame` into `file` (not committed).
  void encode(const Frame& frame, StagedFile& file);

 private:
  libav::Codec encoder_;
  libav::FramePtr picture_ = libav::make_frame();
  libav::PacketPtr packet_ = libav::make_packet();
  int bits_;
};

// Writes `frame` as a PNG at `path`, which appears only once complete.
void write_png(const std::string& path, const Frame& frame, int bits);

}  // namespace qm::video
