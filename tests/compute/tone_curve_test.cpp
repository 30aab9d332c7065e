// Thinning and thickening: the tone curves, in place.
#include <gtest/gtest.h>

#include "engine/My_Keying_Vision.h"
#include "support/compute_support.h"

namespace {

// Checks the thin and thicken filters against a bias curve worked out on the CPU. The fixture's
// apply uploads a list of channel values as a one-row texture, filters it with source and
// destination the same, and reads it back. The tests compare those values with the curve, with
// each other or with the input, in float, half and 8-bit textures.
class ToneCurveTest : public ComputeTest {
 protected:
  // Runs thin or thicken on a texture holding `values` (one per channel) and returns the result.
  std::vector<float> apply(bool thin, int amount, const std::vector<float>& values,
                           MTLPixelFormat format = MTLPixelFormatRGBA32Float) {
    // Four values make one texel, so the length has to be a multiple of 4; the 12 values of kRamp
    // give a 3 x 1 texture.
    Pixels pixels(static_cast<int>(values.size() / 4), 1);
    pixels.values = values;
    const MTLTextureRef t = newTexture(format, pixels.width, 1);
    upload(t, pixels);
    const MTLTextureRef returned = thin ? engine.ThinFilter(t, t, amount) : engine.ThickenFilter(t, t, amount);
    EXPECT_EQ(returned, t);
    return download(t).values;
  }
  My_Keying_Vision engine{""};
};

// Schlick's bias curve m / (a (1 - m) + 1), a = 1/b - 2, b = 0.5 -/+ 0.4 s.
float curve(float m, float b) { return m / ((1.0f / b - 2.0f) * (1.0f - m) + 1.0f); }

// The first nine values rise from 0 to 1 with 0.5 at index 4, which the tests use by index; the
// last three are out of order and fill up the third texel.
const std::vector<float> kRamp = {0.0f, 0.1f, 0.25f, 0.4f, 0.5f, 0.6f, 0.75f, 0.9f, 1.0f, 0.05f, 0.95f, 0.33f};

TEST_F(ToneCurveTest, FullStrengthMovesHalfGreyToATenthOrNineTenths) {
  const std::vector<float> thin = apply(true, 100, kRamp);
  const std::vector<float> thick = apply(false, 100, kRamp);
  // At m = 0.5 the curve gives b itself: for b = 0.1, a is 8 and 0.5 / (8 * 0.5 + 1) = 0.1.
  EXPECT_NEAR(thin[4], 0.1f, 1e-6f);
  EXPECT_NEAR(thick[4], 0.9f, 1e-6f);
  for (std::size_t i = 0; i < kRamp.size(); ++i) {
    EXPECT_NEAR(thin[i], curve(kRamp[i], 0.1f), 1e-6f) << i;
    EXPECT_NEAR(thick[i], curve(kRamp[i], 0.9f), 1e-6f) << i;
    EXPECT_LE(thin[i], kRamp[i]);
    EXPECT_GE(thick[i], kRamp[i]);
  }
  // 0 and 1 stay where they are.
  EXPECT_EQ(thin[0], 0.0f);
  EXPECT_EQ(thin[8], 1.0f);
  EXPECT_EQ(thick[0], 0.0f);
  EXPECT_EQ(thick[8], 1.0f);
}

TEST_F(ToneCurveTest, ThickenMirrorsThin) {
  std::vector<float> mirrored(kRamp.size());
  for (std::size_t i = 0; i < kRamp.size(); ++i) mirrored[i] = 1.0f - kRamp[i];
  for (const int amount : {1, 37, 100}) {
    const std::vector<float> thick = apply(false, amount, kRamp);
    const std::vector<float> thinMirrored = apply(true, amount, mirrored);
    // Thickening m equals one minus thinning 1 - m. The tolerance is twice that of the direct
    // comparison because the subtractions round as well.
    for (std::size_t i = 0; i < kRamp.size(); ++i) EXPECT_NEAR(thick[i], 1.0f - thinMirrored[i], 2e-6f) << amount;
  }
}

TEST_F(ToneCurveTest, MoreStrengthThinsMoreAndTheCurveIsMonotonic) {
  const std::vector<float> slight = apply(true, 1, kRamp);
  const std::vector<float> strong = apply(true, 60, kRamp);
  EXPECT_LT(slight[4], 0.5f);
  // Strength 1 gives b = 0.5 - 0.4 * 0.01 = 0.496, a small but visible step below 0.5.
  EXPECT_GT(slight[4], 0.49f);
  EXPECT_LT(strong[4], slight[4]);
  // Stops at index 8, where the rising part of the ramp ends.
  for (std::size_t i = 1; i < 9; ++i) EXPECT_GT(strong[i], strong[i - 1]);
}

TEST_F(ToneCurveTest, ValuesOutsideTheMatteRangeAreClamped) {
  // Without a clamp the curve (b = 0.3) would turn 1.5 into 4.5 and 2.0 into -6.
  const std::vector<float> result = apply(true, 50, {-0.5f, 1.5f, 0.5f, 2.0f});
  EXPECT_EQ(result[0], 0.0f);
  EXPECT_EQ(result[1], 1.0f);
  EXPECT_EQ(result[3], 1.0f);
}

TEST_F(ToneCurveTest, ZeroAmountLeavesTheMatte) {
  EXPECT_EQ(apply(true, 0, kRamp), kRamp);
  EXPECT_EQ(apply(false, 0, kRamp), kRamp);
}

TEST_F(ToneCurveTest, EightAndSixteenBitFormatsRoundTheCurve) {
  for (const MTLPixelFormat format : {MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA16Float}) {
    std::vector<float> stored;
    // The kernel sees the value the texture could hold, so the expected curve starts from that:
    // 0.25 in 8 bits is 64/255, about 0.251. The :: reaches the function behind the local vector
    // of the same name.
    for (const float v : kRamp) stored.push_back(::stored(format, v));
    const std::vector<float> thin = apply(true, 100, stored, format);
    for (std::size_t i = 0; i < kRamp.size(); ++i) {
      EXPECT_EQ(thin[i], ::stored(format, curve(stored[i], 0.1f))) << formatName(format) << " " << i;
    }
  }
}

// The kernel works on the source; a different destination is only handed back.
TEST_F(ToneCurveTest, WorksOnTheSourceInPlace) {
  Pixels grey(3, 2, 0.5f);
  const MTLTextureRef source = newTexture(MTLPixelFormatRGBA32Float, 3, 2);
  const MTLTextureRef other = newTexture(MTLPixelFormatRGBA32Float, 3, 2);
  upload(source, grey);
  EXPECT_EQ(engine.ThickenFilter(other, source, 100), other);
  EXPECT_NEAR(download(source).at(2, 1, 0), 0.9f, 1e-6f);
  // Nothing was uploaded to the other texture, so it must still read as zeros.
  EXPECT_EQ(download(other).values, Pixels(3, 2).values);
}

}  // namespace
