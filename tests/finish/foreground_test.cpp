// Clean edge colours: the subject's colour recovered where the matte is soft, the rest untouched.
#include <gtest/gtest.h>

#include <cmath>

#include "finish/Compositing.h"
#include "finish/ForegroundEstimation.h"
#include "finish/LinearLight.h"

using namespace qm;

namespace {

// Red and green differ strongly between the two colours while blue is the same in both, so blue
// must come out as 0.1 whatever the matte.
constexpr float kSubject[3] = {0.8f, 0.2f, 0.1f};  // linear light
constexpr float kBehind[3] = {0.0f, 0.9f, 0.1f};

// A ramp of the matte across the picture, 0 at the left to 1 at the right, with some rows
// solid subject and some solid background; the image mixes the two colours by it.
void Ramp(int width, int height, ColourPlanes& image, std::vector<float>& alpha) {
  image.Resize(width, height);
  alpha.assign(static_cast<std::size_t>(width) * height, 0.0f);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t p = static_cast<std::size_t>(y) * width + x;
      // With 40 rows, 0 to 9 are solid subject, 30 to 39 solid background and the 20 between carry
      // the ramp. The division needs a width of at least 2.
      alpha[p] = y < height / 4 ? 1.0f : y >= 3 * height / 4 ? 0.0f : static_cast<float>(x) / (width - 1);
      // Mixed in linear light: at a matte of one half, red is 0.4 and green 0.55.
      for (int c = 0; c < 3; ++c) image.rgb[p * 3 + c] = alpha[p] * kSubject[c] + (1 - alpha[p]) * kBehind[c];
    }
  }
}

TEST(EstimateForeground, RecoversBothColoursWhereTheMatteIsSoft) {
  ColourPlanes image;
  std::vector<float> alpha;
  Ramp(64, 40, image, alpha);
  const ForegroundEstimate estimate = EstimateForeground(image, alpha);
  ASSERT_EQ(estimate.foreground.rgb.size(), image.rgb.size());
  ASSERT_EQ(estimate.background.rgb.size(), image.rgb.size());
  double foreground_error = 0;
  double background_error = 0;
  int soft = 0;
  for (std::size_t p = 0; p < alpha.size(); ++p) {
    // Near either end one of the two colours hardly shows in the mix, so its estimate says little.
    // On a ramp 64 wide this keeps columns 7 to 56, which over 20 rows makes 1000 pixels.
    if (alpha[p] < 0.1f || alpha[p] > 0.9f) continue;
    ++soft;
    for (int c = 0; c < 3; ++c) {
      foreground_error += static_cast<double>(std::abs(estimate.foreground.rgb[p * 3 + c] - kSubject[c]));
      background_error += static_cast<double>(std::abs(estimate.background.rgb[p * 3 + c] - kBehind[c]));
    }
  }
  // Guards the averages below against resting on few pixels or dividing by zero.
  ASSERT_GT(soft, 500);
  // The frame's own colour there is off by 0.3 on average per channel.
  EXPECT_LT(foreground_error / (soft * 3), 0.03);
  EXPECT_LT(background_error / (soft * 3), 0.03);
}

TEST(EstimateForeground, HandlesTinyPictures) {
  // Sizes with a single row, a single column or both, and odd sides. In a flat picture the
  // subject's colour must stay the flat colour.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 7}, std::pair{5, 1}, std::pair{2, 3}}) {
    ColourPlanes image;
    image.Resize(w, h);
    std::fill(image.rgb.begin(), image.rgb.end(), 0.5f);
    const ForegroundEstimate estimate = EstimateForeground(image, std::vector<float>(image.rgb.size() / 3, 0.5f));
    ASSERT_EQ(estimate.foreground.width, w);
    ASSERT_EQ(estimate.foreground.height, h);
    for (const float v : estimate.foreground.rgb) EXPECT_NEAR(v, 0.5f, 1e-3) << w << " x " << h;
  }
}

TEST(CleanEdgeColours, ChangesOnlyTheSoftPixelsAndTakesTheOldBackgroundOut) {
  ColourPlanes image;
  std::vector<float> alpha;
  Ramp(64, 40, image, alpha);
  qm::video::Frame keyed;
  keyed.Resize(64, 40);
  for (std::size_t p = 0; p < alpha.size(); ++p) {
    for (int c = 0; c < 3; ++c) keyed.rgba[p * 4 + c] = linear_light::Encode(image.rgb[p * 3 + c]);
    keyed.rgba[p * 4 + 3] = static_cast<std::uint16_t>(std::lround(alpha[p] * 65535));
  }
  // The cleaning works in place, so the keyed frame is kept to compare against.
  qm::video::Frame cleaned = keyed;
  CleanEdgeColours(cleaned);
  double green_before = 0;
  double green_after = 0;
  for (std::size_t p = 0; p < alpha.size(); ++p) {
    const std::uint16_t a = keyed.rgba[p * 4 + 3];
    ASSERT_EQ(cleaned.rgba[p * 4 + 3], a);
    // Only the exact ends count as solid, and there the colour codes must match to the bit.
    if (a == 0 || a == 65535) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(cleaned.rgba[p * 4 + c], keyed.rgba[p * 4 + c]);
    } else {
      // Background green is 0.9 against the subject's 0.2, so a pixel with matte a carries 0.7 *
      // (1 - a) too much: 0.35 at one half.
      green_before += static_cast<double>(linear_light::Decode(keyed.rgba[p * 4 + 1]) - kSubject[1]);
      green_after += static_cast<double>(linear_light::Decode(cleaned.rgba[p * 4 + 1]) - kSubject[1]);
    }
  }
  EXPECT_GT(green_before, 0);
  // The sum is signed, so the absolute value also catches taking out too much green.
  EXPECT_LT(std::abs(green_after), green_before / 10);
}

}  // namespace
