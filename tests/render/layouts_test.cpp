// The worlds of each host layout reach the engine with their own pixel-format code: the keyed frame
// keeps the input's colours (the composite leaves colour alone) and the matte comes back grey and
// opaque. A wrong code would move channels (ARGB against BGRA, RGB against YUV), read the wrong
// pixel size, or copy nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "render/WorldLayouts.h"
#include "render_support.h"

using namespace qm;

using namespace render_test;

namespace {

struct LayoutCase {
  const char* name;
  EditorKind editor;
  int colour_tolerance;  // in 16-bit frame units (65535 = 1)
};

// Test names show the case by its name.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Tolerances: the round trip frame -> world -> texture -> world -> frame loses what the layout
// cannot hold. 8-bit RGB: half a step of 1/255 (129). 16-bit: the world rounds to 1/32768 on the
// way in and out (1 each), the half-float texture keeps 11 significant bits, so half a step
// below 1 is 2^-12 (16), and the frame rounds once more (0.5): 18. 32-bit float RGB: the frame's
// own rounding (1). YUV: the BT.601 coefficients are given to three decimals, so the forward
// and inverse matrices are inverse only to a few parts in 10^4 of the chroma; in and out of
// float YUV that stays below 1e-3 (66). 8-bit YUV: Y, U and V are rounded (host) or truncated
// (engine) to whole steps, and one step moves a colour by up to 2.017/255 (U into blue) plus
// 1.164/255 (Y); on the way in and again on the way out that is 6.4/255 (1650).
const LayoutCase kLayouts[] = {
    {"ae8", EditorKind::kAfterEffects, 129},  {"ae16", EditorKind::kAfterEffects, 18},
    {"ae32", EditorKind::kAfterEffects, 1},   {"bgra8", EditorKind::kPremierePro, 129},
    {"bgra32", EditorKind::kPremierePro, 1},  {"vuya8", EditorKind::kPremierePro, 1650},
    {"vuya32", EditorKind::kPremierePro, 66},
};

class Layouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, KeyedFrameKeepsTheColoursAndTheMatteIsGreyAndOpaque) {
  auto effect = OpenEffect(GetParam().editor);
  const uint32_t pixel_format = LayoutNamed(GetParam().name).pixel_format;
  const qm::video::Frame input = ColourFrame(40, 24);
  const qm::video::Frame keyed = RenderFrame(*effect, pixel_format, Controls(2, false), input);
  const qm::video::Frame matte = RenderFrame(*effect, pixel_format, Controls(2, true), input);
  ASSERT_EQ(keyed.rgba.size(), input.rgba.size());
  ASSERT_EQ(matte.rgba.size(), input.rgba.size());

  int colour_error = 0;
  int alpha_excess = 0;
  int grey_error = 0;
  int opacity_error = 0;
  for (std::size_t i = 0; i < input.rgba.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c)
      colour_error = std::max(colour_error, std::abs(keyed.rgba[i + c] - input.rgba[i + c]));
    alpha_excess = std::max(alpha_excess, keyed.rgba[i + 3] - input.rgba[i + 3]);
    grey_error = std::max(
        {grey_error, std::abs(matte.rgba[i] - matte.rgba[i + 1]), std::abs(matte.rgba[i] - matte.rgba[i + 2])});
    opacity_error = std::max(opacity_error, 65535 - matte.rgba[i + 3]);
  }
  std::printf("%-6s colour %d, alpha above the input's %d, matte grey %d, matte opacity %d (of 65535)\n",
              GetParam().name, colour_error, alpha_excess, grey_error, opacity_error);
  EXPECT_LE(colour_error, GetParam().colour_tolerance);
  EXPECT_LE(alpha_excess, GetParam().colour_tolerance);
  EXPECT_LE(grey_error, GetParam().colour_tolerance);
  EXPECT_LE(opacity_error, GetParam().colour_tolerance);
  // The matte is the saliency map, not an empty picture.
  double low = 0;
  double high = 0;
  cv::minMaxLoc(MatteOf(matte), &low, &high);
  EXPECT_GT(high - low, 0.05);
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, Layouts, testing::ValuesIn(kLayouts),
                         [](const auto& instance) { return std::string(instance.param.name); });

struct ByteLayoutCase {
  const char* name;
  int channel_of_byte[4];  // the frame channel (r, g, b, a = 0..3) each world byte holds
};

void PrintTo(const ByteLayoutCase& c, std::ostream* os) { *os << c.name; }

class ByteLayouts : public testing::TestWithParam<ByteLayoutCase> {};

// Every 16-bit sample goes into the 8-bit world as the nearest byte (v / 257 rounded) in its
// channel's place, and every byte comes back as byte * 257, on a world whose rows are padded.
TEST_P(ByteLayouts, EverySampleRoundsToTheNearestByteAndBack) {
  const ByteLayoutCase& c = GetParam();
  const uint32_t pixel_format = LayoutNamed(c.name).pixel_format;
  qm::video::Frame frame;
  frame.Resize(256, 64);  // 65536 samples: each 16-bit value once
  for (std::size_t i = 0; i < frame.rgba.size(); ++i) frame.rgba[i] = static_cast<uint16_t>(i * 40503);
  HostWorld world(frame.width, frame.height, pixel_format, 12);
  FillWorld(frame, world);
  int wrong_bytes = 0;
  for (int y = 0; y < frame.height; ++y) {
    const auto* row = reinterpret_cast<const uint8_t*>(world.row(y));
    for (int x = 0; x < frame.width; ++x) {
      const uint16_t* in = frame.rgba.data() + (static_cast<std::size_t>(y) * frame.width + x) * 4;
      for (int b = 0; b < 4; ++b) wrong_bytes += row[4 * x + b] != (2 * in[c.channel_of_byte[b]] + 257) / 514;
    }
  }
  EXPECT_EQ(wrong_bytes, 0);

  qm::video::Frame back;
  ReadWorld(world, back);
  ASSERT_EQ(back.rgba.size(), frame.rgba.size());
  int wrong_samples = 0;
  for (std::size_t i = 0; i < frame.rgba.size(); ++i)
    wrong_samples += back.rgba[i] != (2 * frame.rgba[i] + 257) / 514 * 257;
  EXPECT_EQ(wrong_samples, 0);
}

INSTANTIATE_TEST_SUITE_P(EightBitLayouts, ByteLayouts,
                         testing::Values(ByteLayoutCase{"ae8", {3, 0, 1, 2}}, ByteLayoutCase{"bgra8", {2, 1, 0, 3}}),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
