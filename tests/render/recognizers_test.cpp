// The recognisers on a real person walking across a still background (a portrait's person cut
// out with its reference matte), measured against that matte. These run the matting
// network at 1920 x 1080 and are the suite's slow tests (label "model").
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <optional>
#include <ostream>

#include "render_support.h"

using namespace render_test;
using qm::video::Frame;
using qm::video::testing::ScratchDir;

namespace {

constexpr int kSize = 192;
constexpr int kFrames = 3;
constexpr int kStep = 25;  // the person moves this many columns left per frame

const WalkClip& Walk() {
  static const WalkClip clip = PersonWalk(kSize, kFrames, kStep);
  return clip;
}

// The popup's first entry is the matting model in both editors (the popup counts from 1, the
// recognisers from 0): its matte fits the person, and it is not the person segmentation's.
TEST(PopupFirstEntry, IsTheMattingModelInBothEditors) {
  const Frame frame = FrameFromBGR(Walk().frames.front());
  auto after_effects = OpenEffect(EditorKind::kAfterEffects);
  const cv::Mat model = MatteOf(RenderFrame(*after_effects, PF_PixelFormat_ARGB32, Controls(0, true), frame));
  const cv::Mat segmentation = MatteOf(RenderFrame(*after_effects, PF_PixelFormat_ARGB32, Controls(1, true), frame));
  auto premiere = OpenEffect(EditorKind::kPremierePro);
  const cv::Mat premiere_model = MatteOf(RenderFrame(*premiere, PrPixelFormat_BGRA_4444_8u, Controls(0, true), frame));

  const MatteAgreement agreement = Agreement(model, Walk().truth.front());
  const double differing = cv::countNonZero(cv::abs(model - segmentation) > 0.1) / static_cast<double>(model.total());
  std::printf("model IoU %.3f; segmentation IoU %.3f; %.2f%% of the pixels differ by more than 0.1\n", agreement.iou,
              Agreement(segmentation, Walk().truth.front()).iou, 100 * differing);
  EXPECT_GE(agreement.iou, 0.9);
  // Both editors hand the engine the same 8-bit pixels: the same matte.
  EXPECT_EQ(cv::norm(model, premiere_model, cv::NORM_INF), 0.0);
  // Each recogniser is deterministic, so the same one would give the same matte.
  EXPECT_GT(differing, 0.01);
}

struct RecognizerCase {
  const char* name;
  std::optional<double> iou;     // least intersection over union with the person's matte
  std::optional<double> centre;  // largest distance of the matte's centre of mass from the person's
  double least_move;             // columns the matte's centre moves left at least per frame
  double change_excess;          // see ChangeNearThePerson
};

// Test names show the case by its name.
void PrintTo(const RecognizerCase& c, std::ostream* os) { *os << c.name; }

// Where the matte changed from one frame to the next. The background stands still, so a matte
// that follows the person changes on or next to the person (in either frame) more than its area
// alone would give: the result is the share of the change found there less the share of the
// frame that region covers.
double ChangeNearThePerson(const cv::Mat& before, const cv::Mat& after, const cv::Mat& truth_before,
                           const cv::Mat& truth_after) {
  const cv::Mat change = cv::abs(after - before);
  cv::Mat near = (truth_before > 0.5) | (truth_after > 0.5);
  cv::dilate(near, near, cv::getStructuringElement(cv::MORPH_ELLIPSE, {15, 15}));
  const double total = cv::sum(change)[0];
  if (total == 0) return -1;
  cv::Mat near_change;
  change.copyTo(near_change, near);
  return cv::sum(near_change)[0] / total - cv::countNonZero(near) / static_cast<double>(near.total());
}

class Recognizers : public testing::TestWithParam<RecognizerCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    std::vector<Frame> frames;
    for (const cv::Mat& picture : Walk().frames) frames.push_back(FrameFromBGR(picture));
    WriteClip(*dir_ / "walk_%02d.png", frames);
  }
  static void TearDownTestSuite() { delete dir_; }
  static ScratchDir* dir_;
};
ScratchDir* Recognizers::dir_ = nullptr;

TEST_P(Recognizers, MatteFollowsThePerson) {
  const std::string name = GetParam().name;
  const ProgramRun run = Quillmatte({"render", *dir_ / "walk_%02d.png", "-o", *dir_ / (name + "_%02d.png"),
                                     "--show-mask-only", "--recognizer", name});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<cv::Mat> mattes;
  for (int i = 0; i < kFrames; ++i) {
    char file[64];
    std::snprintf(file, sizeof file, "%s_%02d.png", name.c_str(), i);
    const std::vector<Frame> matte = qm::video::testing::read_all(*dir_ / file);
    ASSERT_EQ(matte.size(), 1u);
    mattes.push_back(MatteOf(matte.front()));
    const auto frame = static_cast<std::size_t>(i);
    const MatteAgreement agreement = Agreement(mattes.back(), Walk().truth[frame]);
    std::printf("%-10s frame %d: IoU %.3f, centre %.1f (person %.1f)", name.c_str(), i, agreement.iou, agreement.centre,
                agreement.truth_centre);
    if (GetParam().iou) {
      EXPECT_GE(agreement.iou, *GetParam().iou) << file;
    }
    if (GetParam().centre) {
      EXPECT_NEAR(agreement.centre, agreement.truth_centre, *GetParam().centre) << file;
    }
    if (i > 0) {
      const double excess =
          ChangeNearThePerson(mattes[frame - 1], mattes[frame], Walk().truth[frame - 1], Walk().truth[frame]);
      const double moved = Agreement(mattes[frame - 1], Walk().truth[frame - 1]).centre - agreement.centre;
      std::printf(", moved %.1f, change near the person beyond its area %.2f", moved, excess);
      EXPECT_GE(moved, GetParam().least_move) << file;
      EXPECT_GE(excess, GetParam().change_excess) << file;
    }
    std::printf("\n");
  }
}

// The model and the person segmentation find the person: their mattes fit it and move with it.
// Saliency finds the person as the object that stands out from the still background: its matte
// fills the person too and moves with it, held to looser figures.
INSTANTIATE_TEST_SUITE_P(All, Recognizers,
                         testing::Values(RecognizerCase{"people", 0.9, 3, kStep - 3, 0.3},
                                         RecognizerCase{"people_v2", 0.9, 3, kStep - 3, 0.3},
                                         RecognizerCase{"saliency", 0.8, 8, kStep - 8, 0.3}),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
