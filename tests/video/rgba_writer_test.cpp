// The encoder's pictures: RgbaWriter's direct conversions against swscale with accurate rounding.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "video/RgbaConvert.h"
#include "video/VideoIO.h"

namespace qm::video {
namespace {

// Every corner of the RGB cube with several alphas, then random pixels.
Frame TestFrame(int width, int height) {
  Frame frame;
  frame.Resize(width, height);
  // The fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> sample(0, 65535);
  for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
    const std::size_t pixel = i / 4;
    for (int c = 0; c < 4; ++c) {
      // The first 32 pixels take their channels from the bits of their index: pixel 5 (binary
      // 0101) has red and blue full, green and alpha 0. Indices 16 to 31 repeat the same 16
      // combinations.
      frame.rgba[i + c] = pixel < 8 * 4 ? static_cast<std::uint16_t>(((pixel >> c) & 1) * 65535)
                                        : static_cast<std::uint16_t>(sample(random));
    }
  }
  return frame;
}

// The same picture as swscale converts it.
libav::FramePtr Reference(const Frame& frame, AVPixelFormat format, AVColorSpace colorspace, AVColorRange range) {
  libav::FramePtr in = libav::MakeFrame();
  in->format = AV_PIX_FMT_RGBA64;
  in->width = frame.width;
  in->height = frame.height;
  libav::FramePtr out = libav::MakeFrame();
  out->format = format;
  out->width = frame.width;
  out->height = frame.height;
  // The buffers are sized from format, width and height, which is why those are set first.
  if (av_frame_get_buffer(in.get(), 0) < 0 || av_frame_get_buffer(out.get(), 0) < 0) throw std::bad_alloc();
  // Rows are copied one at a time because linesize may include padding beyond the 8 bytes per
  // pixel.
  for (int y = 0; y < frame.height; ++y) {
    std::copy_n(frame.rgba.data() + static_cast<std::size_t>(y) * frame.width * 4, frame.width * 4,
                reinterpret_cast<std::uint16_t*>(in->data[0] + y * in->linesize[0]));
  }
  const libav::Scaler scaler(
      sws_getContext(frame.width, frame.height, AV_PIX_FMT_RGBA64, frame.width, frame.height, format,
                     SWS_BICUBIC | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr,
                     nullptr, nullptr));
  // The source is full range; the target is full only for AVCOL_RANGE_JPEG. Brightness 0 with
  // contrast and saturation 1 << 16 (1.0 in 16.16 fixed point) leaves the picture unadjusted. This
  // has to be set before sws_scale.
  sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(colorspace),
                           range == AVCOL_RANGE_JPEG ? 1 : 0, 0, 1 << 16, 1 << 16);
  sws_scale(scaler.get(), in->data, in->linesize, 0, frame.height, out->data, out->linesize);
  return out;
}

// The largest difference between two pictures' samples, over every plane.
int LargestDifference(const AVFrame& a, const AVFrame& b) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(a.format));
  const int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(a.format));
  // A packed format keeps all components in its one plane, so RGBA64 at width 67 has 268 samples a
  // row. Planar formats are compared at full width in each plane, which holds only without chroma
  // subsampling, and samples are read as 16-bit words.
  const int samples_per_row = a.width * (planes == 1 ? descriptor->nb_components : 1);
  int largest = 0;
  for (int plane = 0; plane < planes; ++plane) {
    for (int y = 0; y < a.height; ++y) {
      const auto* row_a = reinterpret_cast<const std::uint16_t*>(a.data[plane] + y * a.linesize[plane]);
      const auto* row_b = reinterpret_cast<const std::uint16_t*>(b.data[plane] + y * b.linesize[plane]);
      for (int x = 0; x < samples_per_row; ++x) largest = std::max(largest, std::abs(row_a[x] - row_b[x]));
    }
  }
  return largest;
}

struct WriterCase {
  const char* name;
  AVPixelFormat format;
  AVColorSpace colorspace;
  AVColorRange range;
  // 0 demands identical samples; 1 allows a neighbouring value, one of 1024 levels in a 10-bit
  // format.
  int tolerance;  // in output steps
};

class RgbaWriterTest : public testing::TestWithParam<WriterCase> {};

TEST_P(RgbaWriterTest, AgreesWithSwscale) {
  const WriterCase& c = GetParam();
  // 67 * 19 = 1273 pixels, so 1241 random ones follow the 32 corner pixels.
  const Frame frame = TestFrame(67, 19);  // odd sizes: rows padded differently in each plane
  RgbaWriter writer(frame.width, frame.height, c.format, c.colorspace, c.range);
  const libav::FramePtr expected = Reference(frame, c.format, c.colorspace, c.range);
  EXPECT_LE(LargestDifference(writer.Convert(frame), *expected), c.tolerance);
  // A second frame into the same picture, as the encoder sends them.
  Frame inverse = frame;
  // Alpha is inverted along with the colours, so samples left over from the first frame would show
  // up as large differences.
  for (std::uint16_t& sample : inverse.rgba) sample = static_cast<std::uint16_t>(65535 - sample);
  EXPECT_LE(LargestDifference(writer.Convert(inverse), *Reference(inverse, c.format, c.colorspace, c.range)),
            c.tolerance);
}

// RGBA64 needs no colour matrix and must match exactly. The YUV cases vary matrix and range
// separately, so a mix-up of either exceeds the one step allowed.
INSTANTIATE_TEST_SUITE_P(
    Formats, RgbaWriterTest,
    testing::Values(WriterCase{"rgba64", AV_PIX_FMT_RGBA64, AVCOL_SPC_RGB, AVCOL_RANGE_JPEG, 0},
                    WriterCase{"prores_bt709", AV_PIX_FMT_YUVA444P10, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 1},
                    WriterCase{"bt601_limited", AV_PIX_FMT_YUVA444P10, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, 1},
                    WriterCase{"bt709_full", AV_PIX_FMT_YUVA444P10, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, 1}),
    [](const testing::TestParamInfo<WriterCase>& param_info) { return std::string(param_info.param.name); });

TEST(RgbaWriterFormats, RefusesFormatsItCannotWrite) {
  EXPECT_THROW(RgbaWriter(16, 16, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG), VideoError);
  // The pixel format is one accepted above; only the unspecified colour space, which names no
  // matrix, can cause this refusal.
  EXPECT_THROW(RgbaWriter(16, 16, AV_PIX_FMT_YUVA444P10, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_MPEG), VideoError);
}

}  // namespace
}  // namespace qm::video
