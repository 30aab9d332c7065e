// Temporal memory with the real matting network, through the host: a frame's matte depends on
// the frame before it only with the memory on; `--no-temporal` renders every frame on its own;
// the memory's output does not depend on --threads; a range with the default pre-roll is within
// the README's bound of the whole render. These run the network at 1920 x 1080 (label "model").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>

#include "render/RenderJob.h"
#include "render/WorldLayouts.h"
#include "render_support.h"

using namespace qm;

using namespace render_test;
using qm::video::Frame;
using qm::video::testing::ScratchDir;

namespace {

// The README's bound for a range render with the default pre-roll against the whole render: the
// mean absolute difference of any frame's matte, 0..1.
constexpr double kRangeBound = 1e-3;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Numbered(const ScratchDir& dir, const std::string& name, int frame) {
  char file[64];
  std::snprintf(file, sizeof file, "%s_%02d.png", name.c_str(), frame);
  return dir / file;
}

Frame At(const cv::Mat& picture, std::int64_t time) { return FrameFromBGR(picture, time); }

// The matte of `second` rendered right after `first`, by a new instance of the effect.
cv::Mat MatteAfter(const cv::Mat& first, const cv::Mat& second, bool memory) {
  auto effect = OpenEffect(EditorKind::kAfterEffects);
  ControlValues controls = Controls(0, true);
  controls[kTemporalMemoryControl] = memory ? 1 : 0;
  RenderFrame(*effect, PF_PixelFormat_ARGB64, controls, At(first, 0));
  return MatteOf(RenderFrame(*effect, PF_PixelFormat_ARGB64, controls, At(second, 1)));
}

TEST(TemporalMemory, AFramesMatteDependsOnThePreviousFrameOnlyWithTheMemoryOn) {
  const WalkClip walk = PersonWalk(192, 3, 25);
  // The same frame after two different ones: the person a step to the right, or two steps.
  const cv::Mat after_near_on = MatteAfter(walk.frames[0], walk.frames[1], true);
  const cv::Mat after_far_on = MatteAfter(walk.frames[2], walk.frames[1], true);
  const cv::Mat after_near_off = MatteAfter(walk.frames[0], walk.frames[1], false);
  const cv::Mat after_far_off = MatteAfter(walk.frames[2], walk.frames[1], false);
  const double on = cv::norm(after_near_on, after_far_on, cv::NORM_L1) / double(after_near_on.total());
  std::printf("memory on: mean matte difference %.2e\n", on);
  EXPECT_GT(on, 1e-4);
  EXPECT_EQ(cv::norm(after_near_off, after_far_off, cv::NORM_INF), 0.0);
  // Both remembered a person in the same place: the matte still fits the person.
  EXPECT_GE(Agreement(after_near_on, walk.truth[1]).iou, 0.9);
}

// A short clip of a person walking, as PNG frames.
class TemporalRender : public testing::Test {
 protected:
  static constexpr int kFrames = 4;

  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    const WalkClip walk = PersonWalk(192, kFrames, 20);
    std::vector<Frame> frames;
    for (const cv::Mat& picture : walk.frames) frames.push_back(FrameFromBGR(picture));
    WriteClip(*dir_ / "walk_%02d.png", frames);
  }
  static void TearDownTestSuite() { delete dir_; }

  // Renders the walk's mattes into `name`_NN.png with the extra arguments; true when it succeeded.
  static bool Render(const std::string& name, std::vector<std::string> arguments) {
    std::vector<std::string> command = {
        "render", *dir_ / "walk_%02d.png", "-o", *dir_ / (name + "_%02d.png"), "--show-mask-only", "--png-bits", "16"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ProgramRun run = Quillmatte(command);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.exit_code == 0;
  }
  // The whole walk rendered without memory ("stateless"), once for the suite.
  static bool Stateless() {
    static const bool rendered = Render("stateless", {"--no-temporal", "--threads", "2"});
    return rendered;
  }
  static std::string Png(const std::string& name, int frame) { return Numbered(*dir_, name, frame); }

  static ScratchDir* dir_;
};
ScratchDir* TemporalRender::dir_ = nullptr;

TEST_F(TemporalRender, MemoryGivesTheSameBytesOnOneAndTwoThreads) {
  ASSERT_TRUE(Render("one", {"--threads", "1"}));
  ASSERT_TRUE(Render("two", {"--threads", "2"}));
  ASSERT_TRUE(Stateless());
  for (int i = 0; i < kFrames; ++i) {
    EXPECT_EQ(Bytes(Png("one", i)), Bytes(Png("two", i))) << "frame " << i;
    // The first frame starts cold; the others remember.
    if (i == 0) {
      EXPECT_EQ(Bytes(Png("one", i)), Bytes(Png("stateless", i)));
    } else {
      EXPECT_NE(Bytes(Png("one", i)), Bytes(Png("stateless", i))) << "frame " << i;
    }
  }
}

// Without memory every frame is what a render of that frame alone gives (a render's first
// frame starts cold: the memory on, no pre-roll), and ranges are the whole render's frames.
TEST_F(TemporalRender, NoTemporalRendersEveryFrameOnItsOwn) {
  ASSERT_TRUE(Stateless());
  for (int i = 0; i < kFrames; ++i) {
    const std::string frame = std::to_string(i);
    ASSERT_TRUE(Render("alone", {"--frames", frame + "-" + frame, "--preroll", "0"}));
    EXPECT_EQ(Bytes(Png("alone", i)), Bytes(Png("stateless", i))) << "frame " << i;
  }
  ASSERT_TRUE(Render("range", {"--no-temporal", "--frames", "2-3", "--preroll", "2"}));
  for (int i = 2; i < kFrames; ++i) EXPECT_EQ(Bytes(Png("range", i)), Bytes(Png("stateless", i))) << "frame " << i;
}

// The README's demo clip: its last frames, 25-29, rendered as a range with the default pre-roll,
// against the whole render.
TEST(TemporalRange, DefaultPrerollIsWithinTheBoundOfTheWholeRender) {
  const ScratchDir dir;
  const std::string clip = dir / "demo.mp4";
  ASSERT_EQ(qm::video::testing::run_program({QM_SOURCE_DIR "/scripts/demo_clip.sh", clip}), 0);
  const ProgramRun whole =
      Quillmatte({"render", clip, "-o", dir / "whole_%02d.png", "--show-mask-only", "--threads", "2"});
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  const ProgramRun range = Quillmatte(
      {"render", clip, "-o", dir / "range_%02d.png", "--show-mask-only", "--frames", "25-29", "--threads", "2"});
  ASSERT_EQ(range.exit_code, 0) << range.err;
  static_assert(kDefaultPreroll < 25, "the range would start where the whole render does");
  for (int i = 25; i <= 29; ++i) {
    const cv::Mat a = MatteOf(qm::video::testing::read_all(Numbered(dir, "whole", i)).front());
    const cv::Mat b = MatteOf(qm::video::testing::read_all(Numbered(dir, "range", i)).front());
    const double difference = cv::norm(a, b, cv::NORM_L1) / double(a.total());
    std::printf("frame %d: mean matte difference %.2e (default pre-roll %d)\n", i, difference, kDefaultPreroll);
    EXPECT_LE(difference, kRangeBound) << "frame " << i;
  }
}

}  // namespace
