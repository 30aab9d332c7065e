// Erosion and dilation: exact minimum and maximum filters, and the opening they make.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/My_Keying_Vision.h"
#include "support/compute_support.h"

namespace {

enum class Op { erode, dilate };

// Minimum or maximum over the (2r+1) x (2r+1) square, clipped to the image, taken as the
// extreme over each row's span of the extremes over each column's span.
Pixels reference(const Pixels& in, int r, Op op) {
  const auto pick = [op](float a, float b) { return op == Op::erode ? std::min(a, b) : std::max(a, b); };
  Pixels columns(in.width, in.height);
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        float v = in.at(x, y, c);
        for (int yy = std::max(0, y - r); yy <= std::min(in.height - 1, y + r); ++yy) v = pick(v, in.at(x, yy, c));
        columns.at(x, y, c) = v;
      }
    }
  }
  Pixels out(in.width, in.height);
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        float v = columns.at(x, y, c);
        for (int xx = std::max(0, x - r); xx <= std::min(in.width - 1, x + r); ++xx) v = pick(v, columns.at(xx, y, c));
        out.at(x, y, c) = v;
      }
    }
  }
  return out;
}

struct MorphologyCase {
  MTLPixelFormat format;
  Op op;
  int radius;
};

class MorphologyTest : public ComputeTest, public ::testing::WithParamInterface<MorphologyCase> {
 protected:
  MTLTextureRef run(Op op, const MTLTextureRef& destination, const MTLTextureRef& source, int radius) {
    return op == Op::erode ? engine.ErosionFilter(destination, source, radius)
                           : engine.DilationFilter(destination, source, radius);
  }
  My_Keying_Vision engine{""};
};

// 45 x 38 is no multiple of the thread group or of the rows a vector holds.
TEST_P(MorphologyTest, MatchesTheReferenceExactly) {
  const auto [format, op, radius] = GetParam();
  // Half floats include negative numbers and -0 to check their ordering.
  const float low = format == MTLPixelFormatRGBA16Float ? -2.0f : 0.0f;
  Pixels input = storedPixels(format, randomPixels(45, 38, 7 + radius, low, 1.0f));
  if (format == MTLPixelFormatRGBA16Float) input.at(20, 20, 1) = -0.0f;
  const MTLTextureRef source = newTexture(format, 45, 38);
  const MTLTextureRef destination = newTexture(format, 45, 38);
  upload(source, input);
  EXPECT_EQ(run(op, destination, source, radius), destination);
  const Pixels result = download(destination);
  const Pixels expected = reference(input, radius, op);
  for (std::size_t i = 0; i < result.values.size(); ++i) {
    ASSERT_EQ(result.values[i], expected.values[i]) << "value " << i;
  }
}

std::vector<MorphologyCase> morphologyCases() {
  std::vector<MorphologyCase> cases;
  for (const MTLPixelFormat format : {MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA16Float, MTLPixelFormatRGBA32Float}) {
    for (const Op op : {Op::erode, Op::dilate}) {
      for (const int radius : {0, 1, 2, 3, 5, 17, 40}) cases.push_back({format, op, radius});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(All, MorphologyTest, ::testing::ValuesIn(morphologyCases()), [](const auto& test) {
  return std::string(formatName(test.param.format)) + (test.param.op == Op::erode ? "_erode_r" : "_dilate_r") +
         std::to_string(test.param.radius);
});

// Wide enough that the vertical pass (r 40) and the one-dispatch form (r 10) walk the image in
// several cache-sized strips.
using WideMorphologyTest = ComputeTest;

TEST_F(WideMorphologyTest, StripsJoinSeamlessly) {
  My_Keying_Vision engine("");
  for (const int radius : {2, 10, 40}) {
    const Pixels input = randomPixels(700, 40, 3);
    const MTLTextureRef source = newTexture(MTLPixelFormatRGBA32Float, 700, 40);
    const MTLTextureRef destination = newTexture(MTLPixelFormatRGBA32Float, 700, 40);
    upload(source, input);
    engine.DilationFilter(destination, source, radius);
    EXPECT_EQ(download(destination).values, reference(input, radius, Op::dilate).values) << "r " << radius;
  }
}

class OpeningTest : public ComputeTest {
 protected:
  My_Keying_Vision engine{""};
};

Pixels opaqueBlack(int width, int height) {
  Pixels pixels(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.at(x, y, 3) = 1.0f;
  }
  return pixels;
}

void fillWhite(Pixels& pixels, int x0, int y0, int width, int height) {
  for (int y = y0; y < y0 + height; ++y) {
    for (int x = x0; x < x0 + width; ++x) {
      for (int c = 0; c < 3; ++c) pixels.at(x, y, c) = 1.0f;
    }
  }
}

// Shrink then grow with r = 5 (the pipeline's order): an island into which no 11 x 11 square
// fits vanishes; a larger rectangle away from the edges keeps its outline.
TEST_F(OpeningTest, RemovesAnIslandAndKeepsARectangle) {
  Pixels matte = opaqueBlack(64, 48);
  fillWhite(matte, 4, 4, 10, 14);    // island, 10 wide
  fillWhite(matte, 30, 18, 22, 16);  // rectangle
  Pixels expected = opaqueBlack(64, 48);
  fillWhite(expected, 30, 18, 22, 16);
  const MTLTextureRef a = newTexture(MTLPixelFormatRGBA8Unorm, 64, 48);
  const MTLTextureRef b = newTexture(MTLPixelFormatRGBA8Unorm, 64, 48);
  upload(b, matte);
  engine.ErosionFilter(a, b, 5);
  engine.DilationFilter(b, a, 5);
  EXPECT_EQ(download(b).values, expected.values);
}

TEST_F(OpeningTest, DilationGrowsABrightTexelByRadiusOnEverySide) {
  Pixels dot(30, 30, 0.0f);
  dot.at(12, 9, 0) = 1.0f;
  const MTLTextureRef source = newTexture(MTLPixelFormatRGBA32Float, 30, 30);
  const MTLTextureRef destination = newTexture(MTLPixelFormatRGBA32Float, 30, 30);
  upload(source, dot);
  engine.DilationFilter(destination, source, 4);
  const Pixels grown = download(destination);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      const bool inside = std::abs(x - 12) <= 4 && std::abs(y - 9) <= 4;
      ASSERT_EQ(grown.at(x, y, 0), inside ? 1.0f : 0.0f) << x << "," << y;
    }
  }
}

}  // namespace
