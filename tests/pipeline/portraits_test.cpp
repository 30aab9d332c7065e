// Real portraits through `test` on an engine built from the bundle's resources (the kernel
// library and the matting model), with each recogniser: the keyed frame's alpha against the
// reference mattes. Prints the agreement per portrait and recogniser.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "../models/support.h"
#include "support.h"

using namespace pipeline_test;

namespace {

constexpr const char* kRecogniserNames[] = {"model", "person segmentation", "saliency"};

class Portraits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { engine_ = new My_Keying_Vision(QM_BUNDLE_RESOURCES "/"); }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }

  // The alpha of the keyed frame, every slider at 0.
  static cv::Mat keyedAlpha(const cv::Mat& bgr, uint32_t pixelFormat, int32_t recognitionType) {
    const cv::Mat rgba = rgbaFromBGR(bgr);
    auto input = hostFrame(*engine_, rgba, pixelFormat);
    HostFrame output(rgba.cols, rgba.rows, pixelFormat);
    ShiftInfo shift = controls(recognitionType);
    My_Paraameter params{&shift};
    engine_->test(nullptr, &input->world, &output.world, &params, int32_t(pixelFormat));
    return channel(readHostFrame(*engine_, output), 3);
  }

  static My_Keying_Vision* engine_;
};

My_Keying_Vision* Portraits::engine_ = nullptr;

// Mean alpha where the reference is clearly background and clearly the person.
std::pair<double, double> backgroundAndPersonAlpha(const cv::Mat& alpha, const cv::Mat& reference) {
  return {cv::mean(alpha, reference < 0.02)[0], cv::mean(alpha, reference > 0.98)[0]};
}

// Averages over the portraits of one recogniser's mattes.
struct Figures {
  double meanAbsoluteDifference = 0;
  double iouAtHalf = 0;
  double backgroundAlpha = 0;
  double personAlpha = 0;
};

TEST_F(Portraits, MattesOfEveryRecogniserAgreeWithTheReferences) {
  const auto names = models_test::portraitNames();
  ASSERT_EQ(names.size(), 12u);
  const double n = double(names.size());
  Figures average[3];
  std::printf("%-12s %11s", "portrait", "size");
  for (const char* recogniser : kRecogniserNames) std::printf(" | %-27s", recogniser);
  std::printf("\n%-24s", "");
  for (int r = 0; r < 3; ++r) std::printf(" | %6s %6s %6s %6s", "MAD", "IoU", "bg", "person");
  std::printf("\n");
  for (const std::string& name : names) {
    const cv::Mat portrait = models_test::readPortrait(name);
    const cv::Mat reference = models_test::readReferenceMatte(name);
    std::printf("%-12s %4d x %4d", name.c_str(), portrait.cols, portrait.rows);
    for (int r = 0; r < 3; ++r) {
      const cv::Mat alpha = keyedAlpha(portrait, PF_PixelFormat_ARGB32, r);
      const models_test::Agreement a = models_test::agreement(alpha, reference);
      const auto [background, person] = backgroundAndPersonAlpha(alpha, reference);
      std::printf(" | %6.4f %6.3f %6.3f %6.3f", a.meanAbsoluteDifference, a.iouAtHalf, background, person);
      average[r].meanAbsoluteDifference += a.meanAbsoluteDifference / n;
      average[r].iouAtHalf += a.iouAtHalf / n;
      average[r].backgroundAlpha += background / n;
      average[r].personAlpha += person / n;
    }
    std::printf("\n");
  }
  std::printf("%-24s", "average");
  for (const Figures& f : average) {
    std::printf(" | %6.4f %6.3f %6.3f %6.3f", f.meanAbsoluteDifference, f.iouAtHalf, f.backgroundAlpha, f.personAlpha);
  }
  std::printf("\n(bg, person: mean alpha of the keyed frame where the reference is below 0.02, above 0.98)\n");

  const Figures& model = average[0];
  EXPECT_LT(model.meanAbsoluteDifference, 0.025);
  EXPECT_GT(model.iouAtHalf, 0.94);
  EXPECT_LT(model.backgroundAlpha, 0.02);
  EXPECT_GT(model.personAlpha, 0.97);
  const Figures& segmentation = average[1];
  EXPECT_LT(segmentation.meanAbsoluteDifference, 0.06);
  EXPECT_GT(segmentation.iouAtHalf, 0.88);
  // Saliency fills what strong colour barriers part from the frame's top and sides: mostly the
  // person, but busy backgrounds leak in and clothes as dark as the background drop out, so its
  // matte is held to looser figures than the person recognisers'.
  const Figures& saliency = average[2];
  EXPECT_LT(saliency.meanAbsoluteDifference, 0.22);
  EXPECT_GT(saliency.iouAtHalf, 0.5);
  EXPECT_LT(saliency.backgroundAlpha, 0.15);
  EXPECT_GT(saliency.personAlpha, 0.65);
}

class PortraitLayouts : public Portraits, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(PortraitLayouts, GiveTheMatteOfTheEightBitFrame) {
  // A landscape and an upright photo: letterboxed at the side and at the top.
  for (const char* name : {"p_09ba26b4", "p_bd6af989"}) {
    const cv::Mat portrait = models_test::readPortrait(name);
    const cv::Mat reference = models_test::readReferenceMatte(name);
    for (int r = 0; r < 3; ++r) {
      const cv::Mat eightBit = keyedAlpha(portrait, PF_PixelFormat_ARGB32, r);
      const cv::Mat alpha = keyedAlpha(portrait, GetParam(), r);
      const double fromEightBit = models_test::agreement(alpha, eightBit).meanAbsoluteDifference;
      const models_test::Agreement a = models_test::agreement(alpha, reference);
      std::printf("%-12s %-8s %-20s MAD %.4f IoU %.3f, MAD from the 8-bit frame's %.4f\n", name, layoutName(GetParam()),
                  kRecogniserNames[r], a.meanAbsoluteDifference, a.iouAtHalf, fromEightBit);
      EXPECT_LT(fromEightBit, 0.01) << name << " " << kRecogniserNames[r];
      if (r == 0) {
        const auto [background, person] = backgroundAndPersonAlpha(alpha, reference);
        EXPECT_LT(background, 0.02) << name;
        EXPECT_GT(person, 0.97) << name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PortraitLayouts,
                         ::testing::Values(PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128, PrPixelFormat_VUYA_4444_8u,
                                           PrPixelFormat_VUYA_4444_32f),
                         [](const auto& testInfo) { return std::string(layoutName(testInfo.param)); });

}  // namespace
