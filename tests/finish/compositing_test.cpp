// The per-pixel finishing steps: linear light, the subject over a background, the inverted matte,
// the blurred backdrop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "finish/Compositing.h"
#include "finish/LinearBlur.h"
#include "finish/LinearLight.h"

using namespace qm;

namespace {

using qm::video::Frame;

Frame Solid(int width, int height, std::array<std::uint16_t, 4> rgba) {
  Frame frame;
  frame.Resize(width, height);
  for (std::size_t p = 0; p < frame.rgba.size(); p += 4) std::copy(rgba.begin(), rgba.end(), frame.rgba.begin() + p);
  return frame;
}

std::array<std::uint16_t, 4> Pixel(const Frame& frame, int x, int y) {
  const std::size_t p = (static_cast<std::size_t>(y) * frame.width + x) * 4;
  return {frame.rgba[p], frame.rgba[p + 1], frame.rgba[p + 2], frame.rgba[p + 3]};
}

TEST(LinearLight, EncodingUndoesDecoding) {
  int worst = 0;
  for (int v = 0; v < 65536; ++v) {
    worst = std::max(worst, std::abs(linear_light::Encode(linear_light::Decode(static_cast<std::uint16_t>(v))) - v));
  }
  EXPECT_LE(worst, 1);
  EXPECT_EQ(linear_light::Decode(0), 0.0f);
  EXPECT_EQ(linear_light::Decode(65535), 1.0f);
  // sRGB 188/255 is half the light of white.
  EXPECT_NEAR(linear_light::Decode(188 * 257), 0.5, 0.005);
  EXPECT_EQ(linear_light::Encode(-1.0f), 0);
  EXPECT_EQ(linear_light::Encode(2.0f), 65535);
}

TEST(CompositeOver, TheMatteChoosesBetweenSubjectAndBackgroundInLinearLight) {
  // Three pixels of a white subject: matte 0, 1 and one half.
  Frame keyed = Solid(3, 1, {65535, 65535, 65535, 0});
  keyed.rgba[4 + 3] = 65535;
  keyed.rgba[8 + 3] = 32768;
  const std::array<std::uint16_t, 3> colour{12 * 257, 200 * 257, 77 * 257};
  Frame over_colour = keyed;
  CompositeOver(over_colour, colour);
  Frame over_picture = keyed;
  CompositeOver(over_picture, Solid(3, 1, {12 * 257, 200 * 257, 77 * 257, 65535}));
  for (const Frame* result : {&over_colour, &over_picture}) {
    EXPECT_EQ(Pixel(*result, 0, 0), (std::array<std::uint16_t, 4>{12 * 257, 200 * 257, 77 * 257, 65535}));
    EXPECT_EQ(Pixel(*result, 1, 0), (std::array<std::uint16_t, 4>{65535, 65535, 65535, 65535}));
    // Half of the light of white and half of the background's, not the mean of the codes.
    const std::array<std::uint16_t, 4> half = Pixel(*result, 2, 0);
    for (int c = 0; c < 3; ++c) {
      const float expected = 0.5f * (1.0f + linear_light::Decode(colour[c]));
      EXPECT_NEAR(linear_light::Decode(half[c]), expected, 1e-4) << "channel " << c;
    }
    EXPECT_EQ(half[3], 65535);
  }
}

TEST(InvertMatte, KeyedFramesInvertTheirAlphaAndMattesTheirGrey) {
  const Frame source = Solid(2, 1, {100, 200, 300, 0});
  Frame keyed = source;
  keyed.rgba[4 + 3] = 40000;
  InvertMatte(keyed, false);
  EXPECT_EQ(Pixel(keyed, 0, 0), (std::array<std::uint16_t, 4>{100, 200, 300, 65535}));
  EXPECT_EQ(Pixel(keyed, 1, 0), (std::array<std::uint16_t, 4>{100, 200, 300, 25535}));

  Frame matte = Solid(1, 1, {40000, 40000, 40000, 65535});
  InvertMatte(matte, true);
  EXPECT_EQ(Pixel(matte, 0, 0), (std::array<std::uint16_t, 4>{25535, 25535, 25535, 65535}));
}

TEST(BlurredInLinearLight, SpreadsAnEdgeOverTheRadiusAndKeepsFlatAreas) {
  constexpr int kWidth = 200;
  constexpr int kRadius = 30;
  // Black on the left half, white on the right, half transparent: the backdrop is opaque.
  Frame edge = Solid(kWidth, 5, {0, 0, 0, 30000});
  for (int y = 0; y < 5; ++y) {
    for (int x = kWidth / 2; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) edge.rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4 + c] = 65535;
    }
  }
  const Frame blurred = BlurredInLinearLight(edge, kRadius);
  ASSERT_EQ(blurred.width, kWidth);
  ASSERT_EQ(blurred.height, 5);
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(Pixel(blurred, 0, y), (std::array<std::uint16_t, 4>{0, 0, 0, 65535}));
    EXPECT_EQ(Pixel(blurred, kWidth - 1, y), (std::array<std::uint16_t, 4>{65535, 65535, 65535, 65535}));
    // At the edge, half the light; within the radius, neither black nor white.
    EXPECT_NEAR(linear_light::Decode(Pixel(blurred, kWidth / 2, y)[0]), 0.5, 0.05);
    EXPECT_GT(Pixel(blurred, kWidth / 2 - kRadius / 2, y)[0], 0);
    EXPECT_LT(Pixel(blurred, kWidth / 2 + kRadius / 2, y)[0], 65535);
    // Rows stay alike: the picture has no vertical change.
    EXPECT_EQ(Pixel(blurred, kWidth / 2, y), Pixel(blurred, kWidth / 2, 0));
  }
}

}  // namespace
