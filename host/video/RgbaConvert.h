// Conversions between FFmpeg pictures and Frame's 16-bit straight RGBA.
#pragma once

#include <cstdint>

#include "Libav.h"
#include "VideoIO.h"

namespace qm::video {

// Decoded pictures of any pixel format to RGBA 16. Sources of at most 8 bits per component go
// through 8-bit RGBA and are scaled by 257, so an 8-bit world built from the result is exact.
class RgbaReader {
 public:
  // Converts `picture` into `out`, whose size must already be set (scaled to it if different).
  void Convert(const AVFrame& picture, Frame& out);

 private:
  struct Setup {
    int width = 0, height = 0, format = -1, colorspace = -1, range = -1, out_width = 0, out_height = 0;
    friend bool operator==(const Setup&, const Setup&) = default;
  };
  libav::Scaler scaler_;
  Setup setup_;
  bool eight_bit_ = false;
  libav::FramePtr staging_;  // the scaler's output, padded as its SIMD code expects
};

// Frames into pictures of an encoder's pixel format: 16-bit RGBA as it is, or 10-bit Y'CbCr 4:4:4
// with alpha in the given matrix and range. Converted directly rather than through swscale, whose
// accurately rounded path for these formats is its generic per-line code: some ten times slower
// for results that differ from it by at most one code value.
class RgbaWriter {
 public:
  // Throws VideoError for any other pixel format.
  RgbaWriter(int width, int height, AVPixelFormat format, AVColorSpace colorspace, AVColorRange range);
  // The picture of `frame`; valid until the next call.
  AVFrame& Convert(const Frame& frame);

 private:
  // Weights of R, G and B (on 16-bit samples) and the offset of one output plane, in output steps.
  struct Plane {
    float r, g, b, offset;
  };
  void ToYuva(const Frame& frame);

  libav::FramePtr picture_;
  bool yuv_ = false;
  Plane y_{}, cb_{}, cr_{};
};

// 16-bit sample to 8 bits, rounding to nearest (the exact inverse of scaling by 257).
inline std::uint8_t To8Bit(std::uint16_t sample) {
  return static_cast<std::uint8_t>((static_cast<std::uint32_t>(sample) * 255u + 32767u) / 65535u);
}

}  // namespace qm::video
