// The composite: the keyed frame with straight alpha, or the matte as an opaque grey image.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/My_Keying_Vision.h"
#include "support/compute_support.h"

namespace {

// Runs the composite on random frames and mattes and compares the whole output with the same
// formula worked out on the CPU. The parameters pair a texture format with keyed or matte-only
// output. Frame and matte are first rounded to what the format can hold, so the expected values
// start from the texels that were uploaded.
struct CompositeCase {
  MTLPixelFormat format;
  bool showMaskOnly;
};

class CompositeTest : public ComputeTest, public ::testing::WithParamInterface<CompositeCase> {
 protected:
  My_Keying_Vision engine{""};
};

// 37 x 29 is no multiple of the 32 x 32 thread group: every texel is still written.
TEST_P(CompositeTest, WritesEveryTexel) {
  const auto [format, showMaskOnly] = GetParam();
  const Pixels frame = storedPixels(format, randomPixels(37, 29, 1));
  Pixels matte = storedPixels(format, randomPixels(37, 29, 2));
  if (format != MTLPixelFormatRGBA8Unorm) {  // opacity outside 0..1 is clamped
    // Set after the rounding, as both values are exact in half and full floats. Texel 0,0 must act
    // as opacity 0, and texel 1,0 as opacity 1, which keeps the frame's alpha.
    matte.at(0, 0, 0) = -0.5f;
    matte.at(1, 0, 0) = 1.75f;
  }
  const MTLTextureRef frameTexture = newTexture(format, 37, 29);
  const MTLTextureRef matteTexture = newTexture(format, 37, 29);
  const MTLTextureRef output = newTexture(format, 37, 29);
  upload(frameTexture, frame);
  upload(matteTexture, matte);
  // A texel the dispatch skipped would keep 0.125 and so fail the comparison.
  upload(output, Pixels(37, 29, 0.125f));
  EXPECT_EQ(engine.add_ChromaKeyFragment(output, frameTexture, matteTexture, showMaskOnly), output);
  const Pixels result = download(output);
  // Bytes may round the product of two bytes' values either way.
  const float tolerance = format == MTLPixelFormatRGBA8Unorm ? 1.0f / 255 + 1e-6f : 0.0f;
  for (int y = 0; y < 29; ++y) {
    for (int x = 0; x < 37; ++x) {
      // Opacity is taken from the matte's first channel alone; its other channels hold different
      // random values and must not matter.
      const float m = std::clamp(matte.at(x, y, 0), 0.0f, 1.0f);
      for (int c = 0; c < 4; ++c) {
        float expected;
        if (showMaskOnly) {
          expected = c == 3 ? 1.0f : m;
        } else {
          // Straight alpha: colour passes through unmultiplied and only alpha is scaled, so alpha
          // 0.5 under opacity 0.5 gives 0.25.
          expected = c == 3 ? stored(format, frame.at(x, y, 3) * m) : frame.at(x, y, c);
        }
        ASSERT_NEAR(result.at(x, y, c), expected, tolerance) << x << "," << y << " channel " << c;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CompositeTest,
    ::testing::Values(CompositeCase{MTLPixelFormatRGBA8Unorm, false}, CompositeCase{MTLPixelFormatRGBA8Unorm, true},
                      CompositeCase{MTLPixelFormatRGBA16Float, false}, CompositeCase{MTLPixelFormatRGBA32Float, false},
                      CompositeCase{MTLPixelFormatRGBA32Float, true}),
    [](const auto& test) {
      return std::string(formatName(test.param.format)) + (test.param.showMaskOnly ? "_matte" : "_keyed");
    });

}  // namespace
