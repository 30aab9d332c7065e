// Frames to RGBA PNG files of 8 or 16 bits per sample.
#pragma once

#include "Libav.h"
#include "StagedFile.h"
#include "VideoIO.h"

namespace qm::video {

class PngEncoder {
 public:
  // Non-square pixels (`sample_aspect`) are stated in the pHYs chunk.
  PngEncoder(int width, int height, int bits, Rational sample_aspect = {1, 1});
  // Encodes `frame` into `file` (not committed).
  void Encode(const Frame& frame, StagedFile& file);

 private:
  libav::Codec encoder_;
  libav::FramePtr picture_ = libav::MakeFrame();
  libav::PacketPtr packet_ = libav::MakePacket();
  int bits_;
};

// Writes `frame` as a PNG at `path`, which appears only once complete.
void WritePng(const std::string& path, const Frame& frame, int bits);

}  // namespace qm::video
