// The same clip rendered by `quillmatte` as After Effects in 8, 16 and 32 bits and as Premiere Pro
// in each format its global setup declared (VUYA 32f by default, the others by --pixel-format):
// the results agree with the After Effects 32-bit float render within what each format holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "render_support.h"

using namespace render_test;
using qm::video::Frame;
using qm::video::testing::ScratchDir;

namespace {

constexpr const char* kFrames = "0-2";
constexpr int kFrameCount = 3;

struct FormatCase {
  const char* name;
  std::vector<std::string> host;  // the options that choose editor and format
  int colour;                     // largest colour difference, 16-bit frame units
  double alpha_mean;              // mean alpha difference, 0..1
  double alpha_step;              // an alpha difference that counts as moved
  double alpha_moved;             // the share of pixels that may move
};

// Test names show the case by its name.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// Colour: as in the round trip of one frame (layouts_test.cpp), measured against the float
// render; the clip is 8-bit, so 8-bit RGB worlds hold it exactly. Alpha: in the RGB formats and
// float YUV the recogniser sees the same 8-bit pixels to within the format's precision, and the
// matte is held to at least 8 bits, so no pixel may move by more than one 8-bit step. 8-bit
// YUV moves the colours the recogniser sees by up to 6.4/255, and the network's soft matte moves
// with them by a few steps everywhere: the mean may move by up to 2/255, and no more than 1% of
// the pixels (at the subject's edges) by a visible 0.1.
constexpr double kStep = 1 / 255.0 + 1e-6;
const FormatCase kFormats[] = {
    {"ae8", {"--host", "ae", "--depth", "8"}, 129, 1 / 255.0, kStep, 0},
    {"ae16", {"--host", "ae", "--depth", "16"}, 18, 1 / 255.0, kStep, 0},
    {"premiere_default_vuya32", {"--host", "premiere"}, 66, 1 / 255.0, kStep, 0},
    {"bgra32", {"--host", "premiere", "--pixel-format", "bgra32"}, 1, 1 / 255.0, kStep, 0},
    {"vuya8", {"--host", "premiere", "--pixel-format", "vuya8"}, 1650, 2 / 255.0, 0.1, 0.01},
    {"bgra8", {"--host", "premiere", "--pixel-format", "bgra8"}, 129, 1 / 255.0, kStep, 0},
};

std::vector<Frame> RenderAs(const ScratchDir& dir, const std::string& name, const std::vector<std::string>& host) {
  std::vector<std::string> arguments{
      "render",   DataFile("render/street.mp4"), "-o", dir / (name + ".mkv"), "--frames", kFrames, "--recognizer",
      "people_v2"};
  arguments.insert(arguments.end(), host.begin(), host.end());
  const ProgramRun run = Quillmatte(arguments);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return qm::video::testing::read_all(dir / (name + ".mkv"));
}

class Formats : public testing::TestWithParam<FormatCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    reference_ = new std::vector<Frame>(RenderAs(*dir_, "ae32", {"--host", "ae", "--depth", "32"}));
  }
  static void TearDownTestSuite() {
    delete reference_;
    delete dir_;
  }
  static ScratchDir* dir_;
  static std::vector<Frame>* reference_;
};
ScratchDir* Formats::dir_ = nullptr;
std::vector<Frame>* Formats::reference_ = nullptr;

TEST_P(Formats, AgreeWithTheFloatRender) {
  const std::vector<Frame>& reference = *reference_;
  const std::vector<Frame> frames = RenderAs(*dir_, GetParam().name, GetParam().host);
  ASSERT_EQ(reference.size(), static_cast<std::size_t>(kFrameCount));
  ASSERT_EQ(frames.size(), reference.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const qm::video::testing::FrameDifference difference = qm::video::testing::max_difference(frames[i], reference[i]);
    const cv::Mat alpha = AlphaOf(frames[i]);
    const cv::Mat reference_alpha = AlphaOf(reference[i]);
    const double mean = cv::norm(alpha, reference_alpha, cv::NORM_L1) / static_cast<double>(alpha.total());
    const cv::Mat moved = cv::abs(alpha - reference_alpha) > GetParam().alpha_step;
    const double moved_share = cv::countNonZero(moved) / static_cast<double>(alpha.total());
    std::printf("%-24s frame %zu: colour %5d  alpha mean %.5f, moved by more than %.4f: %.3f%% of pixels\n",
                GetParam().name, i, difference.colour, mean, GetParam().alpha_step, 100 * moved_share);
    EXPECT_LE(difference.colour, GetParam().colour) << "frame " << i;
    EXPECT_LE(mean, GetParam().alpha_mean) << "frame " << i;
    EXPECT_LE(moved_share, GetParam().alpha_moved) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, Formats, testing::ValuesIn(kFormats),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
