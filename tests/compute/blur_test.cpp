// The Gaussian blur: its weight table and the two-pass convolution on the device.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "engine/BlurWeights.h"
#include "engine/My_Keying_Vision.h"
#include "support/compute_support.h"

namespace {

// The figures fit a Gaussian whose sigma is a third of the radius. At radius 1 each outer tap is
// exp(-4.5) = 0.0111 of the centre; dividing by the sum 1.0222 gives 0.978265 and 0.010868.
TEST(BlurWeights, RadiusOneAndThree) {
  const std::vector<float> one = gaussianBlurWeights(1);
  const std::vector<float> expectedOne = {0.010868f, 0.978265f, 0.010868f};
  // Fatal on a mismatch, because the loop indexes both vectors with the same k.
  ASSERT_EQ(one.size(), expectedOne.size());
  for (std::size_t k = 0; k < one.size(); ++k) EXPECT_NEAR(one[k], expectedOne[k], 1e-6f) << k;

  const std::vector<float> three = gaussianBlurWeights(3);
  const std::vector<float> expectedThree = {0.004433f, 0.054006f, 0.242036f, 0.399050f,
                                            0.242036f, 0.054006f, 0.004433f};
  ASSERT_EQ(three.size(), expectedThree.size());
  for (std::size_t k = 0; k < three.size(); ++k) EXPECT_NEAR(three[k], expectedThree[k], 1e-6f) << k;
}

// Without a positive radius there is one tap of weight 1, which turns the convolution into a copy.
TEST(BlurWeights, RadiusZeroAndNegativeGiveTheSingleTapOne) {
  EXPECT_EQ(gaussianBlurWeights(0), std::vector<float>{1.0f});
  EXPECT_EQ(gaussianBlurWeights(-4), std::vector<float>{1.0f});
}

TEST(BlurWeights, EveryRadiusIsSymmetricAndSumsToOne) {
  for (int r = 0; r <= 100; ++r) {
    const std::vector<float> w = gaussianBlurWeights(r);
    ASSERT_EQ(w.size(), 2 * static_cast<std::size_t>(r) + 1) << r;
    // Mirrored taps are compared without a tolerance: both halves must hold the very same floats.
    // The size check above keeps 2 * r - k in range.
    for (int k = 0; k < r; ++k) ASSERT_EQ(w[k], w[2 * r - k]) << "r " << r << " tap " << k;
    // The start value 0.0 makes accumulate add in double; 0.0f would add float rounding over as
    // many as 201 taps.
    const double sum = std::accumulate(w.begin(), w.end(), 0.0);
    EXPECT_NEAR(sum, 1.0, 1e-6) << r;
  }
  // Radius 100 has 201 taps of 4 bytes each, 804 bytes.
  EXPECT_EQ(gaussianBlurWeights(100).size() * sizeof(float), 804u);
}

// The separable convolution with edge taps clamped, in double precision.
Pixels referenceBlur(const Pixels& in, int r) {
  const std::vector<float> w = gaussianBlurWeights(r);
  // Result of the horizontal pass. Each pass sums in double and rounds to float once, on storing.
  Pixels across(in.width, in.height);
  Pixels out(in.width, in.height);
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        double sum = 0.0;
        // Tap k reads column x + k - r, clamped to the image: at x = 0 with r = 3, taps 0 to 3 all
        // read column 0 and tap 6 reads column 3.
        for (int k = 0; k <= 2 * r; ++k)
          sum += static_cast<double>(w[k]) * static_cast<double>(in.at(std::clamp(x + k - r, 0, in.width - 1), y, c));
        across.at(x, y, c) = static_cast<float>(sum);
      }
    }
  }
  // The vertical pass needs the whole of across, since row y takes taps from rows up to y + r.
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        double sum = 0.0;
        for (int k = 0; k <= 2 * r; ++k)
          sum +=
              static_cast<double>(w[k]) * static_cast<double>(across.at(x, std::clamp(y + k - r, 0, in.height - 1), c));
        out.at(x, y, c) = static_cast<float>(sum);
      }
    }
  }
  return out;
}

struct BlurCase {
  MTLPixelFormat format;
  int radius;
  float tolerance;  // the format's rounding of the intermediate and the result
};

class BlurPassTest : public ComputeTest, public ::testing::WithParamInterface<BlurCase> {
 protected:
  // An empty path makes the engine take its kernels from the default library.
  My_Keying_Vision engine{""};
};

TEST_P(BlurPassTest, MatchesTheReferenceConvolution) {
  const auto [format, radius, tolerance] = GetParam();
  // The input is first brought to values the format can hold, so the reference starts from what
  // the kernel reads and the source can be compared exactly at the end.
  const Pixels input = storedPixels(format, randomPixels(37, 29, 11));
  const MTLTextureRef source = newTexture(format, 37, 29);
  const MTLTextureRef destination = newTexture(format, 37, 29);
  upload(source, input);
  EXPECT_EQ(engine.gaussianBlurFragmentFilter_V2(destination, source, radius), destination);
  const Pixels result = download(destination);
  const Pixels expected = referenceBlur(input, radius);
  for (std::size_t i = 0; i < result.values.size(); ++i) {
    ASSERT_NEAR(result.values[i], expected.values[i], tolerance) << "value " << i;
  }
  // The blur must not write to its source.
  EXPECT_EQ(download(source).values, input.values);
}

// One byte step is 1/255, so 1.01f / 255 accepts a byte result that is one step off but not two.
// On 37 x 29 texels, radius 50 clamps taps on both sides of every texel.
INSTANTIATE_TEST_SUITE_P(Radii, BlurPassTest,
                         ::testing::Values(BlurCase{MTLPixelFormatRGBA32Float, 1, 1e-6f},
                                           BlurCase{MTLPixelFormatRGBA32Float, 3, 1e-6f},
                                           BlurCase{MTLPixelFormatRGBA32Float, 10, 1e-6f},
                                           BlurCase{MTLPixelFormatRGBA32Float, 50, 1e-6f},  // wider than the image
                                           BlurCase{MTLPixelFormatRGBA16Float, 3, 1.5e-3f},
                                           BlurCase{MTLPixelFormatRGBA16Float, 17, 1.5e-3f},
                                           BlurCase{MTLPixelFormatRGBA16Float, 30, 1.5e-3f},
                                           BlurCase{MTLPixelFormatRGBA8Unorm, 3, 1.01f / 255},
                                           BlurCase{MTLPixelFormatRGBA8Unorm, 17, 1.01f / 255},
                                           BlurCase{MTLPixelFormatRGBA8Unorm, 30, 1.01f / 255}),
                         [](const auto& test) {
                           // Format and radius together must stay unique across the cases, because
                           // gtest refuses duplicate test names.
                           return std::string(formatName(test.param.format)) + "_r" + std::to_string(test.param.radius);
                         });

// Wide enough that the vertical pass (r 50) and the one-dispatch form (r 20) walk the image in
// several cache-sized strips.
using WideBlurTest = ComputeTest;

TEST_F(WideBlurTest, StripsJoinSeamlessly) {
  My_Keying_Vision engine("");
  const Pixels input = randomPixels(700, 24, 9);
  const MTLTextureRef source = newTexture(MTLPixelFormatRGBA32Float, 700, 24);
  const MTLTextureRef destination = newTexture(MTLPixelFormatRGBA32Float, 700, 24);
  upload(source, input);
  // Both radii write the same destination, so a second blur that left texels alone would show up
  // as values of the first.
  for (const int r : {20, 50}) {
    engine.gaussianBlurFragmentFilter_V2(destination, source, r);
    const Pixels result = download(destination);
    const Pixels expected = referenceBlur(input, r);
    for (std::size_t i = 0; i < result.values.size(); ++i) {
      ASSERT_NEAR(result.values[i], expected.values[i], 1e-6f) << "r " << r << " value " << i;
    }
  }
}

class BlurFormatTest : public ComputeTest, public ::testing::WithParamInterface<MTLPixelFormat> {
 protected:
  My_Keying_Vision engine{""};
};

TEST_P(BlurFormatTest, RadiusZeroCopies) {
  // Values below 0 and above 1 check that the float formats are copied without clamping.
  const Pixels input = storedPixels(GetParam(), randomPixels(33, 17, 5, -0.5f, 1.5f));
  const MTLTextureRef source = newTexture(GetParam(), 33, 17);
  const MTLTextureRef destination = newTexture(GetParam(), 33, 17);
  upload(source, input);
  engine.gaussianBlurFragmentFilter_V2(destination, source, 0);
  EXPECT_EQ(download(destination).values, input.values);
}

// Taps past the border repeat the edge texel, so a uniform matte stays uniform everywhere.
TEST_P(BlurFormatTest, UniformMatteStaysUnchanged) {
  const Pixels input = storedPixels(GetParam(), Pixels(40, 24, 0.6f));
  const MTLTextureRef source = newTexture(GetParam(), 40, 24);
  const MTLTextureRef destination = newTexture(GetParam(), 40, 24);
  upload(source, input);
  for (const int r : {1, 7, 100}) {
    engine.gaussianBlurFragmentFilter_V2(destination, source, r);
    const Pixels result = download(destination);
    for (std::size_t i = 0; i < result.values.size(); ++i) {
      // For bytes and half floats this tolerance is far below one step (1/255, and 1/2048 near
      // 0.6), so their results must match exactly.
      ASSERT_NEAR(result.values[i], input.values[i], 1e-5f) << "r " << r << " value " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, BlurFormatTest,
                         ::testing::Values(MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA16Float,
                                           MTLPixelFormatRGBA32Float),
                         [](const auto& test) { return std::string(formatName(test.param)); });

}  // namespace
