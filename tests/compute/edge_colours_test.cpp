// Clean edge colours: a subject composited over a strong green with a soft matte, and the
// subject's colour estimated back where the matte is soft.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/My_Keying_Vision.h"
#include "support/compute_support.h"

namespace {

constexpr float kGreen[3] = {0.05f, 0.9f, 0.1f};

// A warm subject whose colour drifts slowly across the frame.
float subject(int x, int y, int c, int width, int height) {
  const float base[3] = {0.8f, 0.45f, 0.3f};
  return base[c] + 0.1f * static_cast<float>(x) / width - 0.1f * static_cast<float>(y) / height;
}

// Opacity: 0 at the left, 1 at the right, soft over the middle third, with a wavy edge.
float opacity(int x, int y, int width) {
  const float centre = width / 2.0f + 2.0f * std::sin(static_cast<float>(y) * 0.7f);
  return std::clamp((static_cast<float>(x) - centre) / (width / 3.0f) + 0.5f, 0.0f, 1.0f);
}

struct Scene {
  Pixels frame;
  Pixels matte;
  Pixels subject;  // the colour composited where the matte is not 0
};

Scene greenScreenScene(MTLPixelFormat format, int width, int height) {
  Scene scene{Pixels(width, height), Pixels(width, height), Pixels(width, height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float a = stored(format, opacity(x, y, width));
      for (int c = 0; c < 3; ++c) {
        scene.subject.at(x, y, c) = subject(x, y, c, width, height);
        scene.frame.at(x, y, c) = a * scene.subject.at(x, y, c) + (1 - a) * kGreen[c];
        scene.matte.at(x, y, c) = a;
      }
      scene.frame.at(x, y, 3) = 1.0f;
      scene.matte.at(x, y, 3) = 1.0f;
    }
  }
  scene.frame = storedPixels(format, scene.frame);
  return scene;
}

// How much greener than its red and blue a colour is.
float excessGreen(const Pixels& p, int x, int y) { return p.at(x, y, 1) - (p.at(x, y, 0) + p.at(x, y, 2)) / 2; }

class EdgeColoursTest : public ComputeTest, public ::testing::WithParamInterface<MTLPixelFormat> {
 protected:
  Pixels clean(const Scene& scene) {
    const MTLPixelFormat format = GetParam();
    const MTLTextureRef frame = newTexture(format, scene.frame.width, scene.frame.height);
    const MTLTextureRef matte = newTexture(format, scene.frame.width, scene.frame.height);
    const MTLTextureRef destination = newTexture(format, scene.frame.width, scene.frame.height);
    upload(frame, scene.frame);
    upload(matte, scene.matte);
    EXPECT_EQ(engine.cleanEdgeColours(destination, frame, matte), destination);
    return download(destination);
  }

  My_Keying_Vision engine{""};
};

// Where the matte is soft the green is gone and the subject's colour is back; elsewhere the
// frame is unchanged, alpha included.
TEST_P(EdgeColoursTest, RemovesTheOldBackgroundFromSoftEdgesOnly) {
  const MTLPixelFormat format = GetParam();
  const Scene scene = greenScreenScene(format, 96, 61);
  const Pixels result = clean(scene);
  double greenBefore = 0;
  double greenAfter = 0;
  double colourError = 0;
  int soft = 0;
  for (int y = 0; y < 61; ++y) {
    for (int x = 0; x < 96; ++x) {
      const float a = scene.matte.at(x, y, 0);
      if (a > 0.1f && a < 0.9f) {
        ++soft;
        greenBefore += static_cast<double>(excessGreen(scene.frame, x, y) - excessGreen(scene.subject, x, y));
        greenAfter += static_cast<double>(excessGreen(result, x, y) - excessGreen(scene.subject, x, y));
        for (int c = 0; c < 3; ++c) {
          colourError += static_cast<double>(std::abs(result.at(x, y, c) - scene.subject.at(x, y, c)));
        }
      }
      if (a == 0.0f || a == 1.0f) {
        for (int c = 0; c < 4; ++c) ASSERT_EQ(result.at(x, y, c), scene.frame.at(x, y, c)) << x << "," << y;
      } else {
        ASSERT_EQ(result.at(x, y, 3), scene.frame.at(x, y, 3));
      }
    }
  }
  ASSERT_GT(soft, 1000);
  EXPECT_GT(greenBefore / soft, 0.2);
  EXPECT_LT(greenAfter / soft, 0.02 * greenBefore / soft);
  EXPECT_LT(colourError / (3.0 * soft), 0.03);
}

// Frames from a single texel up, none a multiple of the thread group: every texel is written
// and a soft frame of one colour keeps it.
TEST_P(EdgeColoursTest, KeepsAUniformColourAtEverySize) {
  const MTLPixelFormat format = GetParam();
  for (const auto& [width, height] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 7}, std::pair{37, 29}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    Scene scene{storedPixels(format, Pixels(width, height, 0.25f)), Pixels(width, height, 0.5f), {}};
    const Pixels result = clean(scene);
    for (std::size_t i = 0; i < result.values.size(); ++i) {
      ASSERT_NEAR(result.values[i], scene.frame.values[i], format == MTLPixelFormatRGBA8Unorm ? 0.5f / 255 : 1e-3f)
          << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, EdgeColoursTest,
                         ::testing::Values(MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA16Float,
                                           MTLPixelFormatRGBA32Float),
                         [](const auto& test) { return std::string(formatName(test.param)); });

// A library without the estimation's kernels leaves the frame as it is, and says which kernel
// is missing.
TEST_F(ComputeTest, CleanEdgeColoursWithoutItsKernelsGivesTheFrame) {
  const MTLDeviceRef device = MTLCreateSystemDefaultDevice();
  My_Keying_Vision engine(device, nullptr, "");
  const MTLTextureRef frame = newTexture(MTLPixelFormatRGBA8Unorm, 4, 4);
  testing::internal::CaptureStdout();
  EXPECT_EQ(engine.cleanEdgeColours(newTexture(MTLPixelFormatRGBA8Unorm, 4, 4), frame,
                                    newTexture(MTLPixelFormatRGBA8Unorm, 4, 4)),
            frame);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("foregroundMean"), std::string::npos);
}

}  // namespace
