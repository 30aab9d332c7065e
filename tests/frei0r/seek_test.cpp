// frei0r's time drives the effect's: frames in order keep the matting network's memory, and a
// seek (forwards, backwards, a repeat) starts cold, whatever the host's unit of time.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "frei0r/FrameClock.h"
#include "module_loader.h"
#include "render_support.h"

using namespace qm;

using namespace frei0r_test;

namespace {

struct ClockCase {
  const char* name;
  std::vector<double> times;
  std::vector<std::int64_t> frames;  // the effect's time of each
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

// A frame one step after the last is the next frame (+1); anything else is not (+2).
const ClockCase kClocks[] = {
    {"in_order_seconds", {0, 0.04, 0.08, 0.12}, {0, 1, 2, 3}},
    {"in_order_milliseconds", {0, 40, 80, 120}, {0, 1, 2, 3}},
    {"starting_late", {12.5, 12.54, 12.58}, {0, 1, 2}},
    {"rounded_timestamps", {0, 33.367, 66.733, 100.1}, {0, 1, 2, 3}},
    {"jump_forward", {0, 0.04, 0.4, 0.44}, {0, 1, 3, 4}},
    {"backwards", {0, 0.04, 0.08, 0.04, 0.08}, {0, 1, 2, 4, 5}},
    {"repeat", {0, 0.04, 0.04, 0.08}, {0, 1, 3, 4}},
    {"first_step_was_a_jump", {0, 1.0, 1.04, 1.08}, {0, 1, 3, 4}},
};

class Clock : public testing::TestWithParam<ClockCase> {};

TEST_P(Clock, GivesTheNextFrameOnlyOneStepLater) {
  FrameClock clock;
  std::vector<std::int64_t> frames;
  for (const double time : GetParam().times) frames.push_back(clock.Next(time));
  EXPECT_EQ(frames, GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Frei0r, Clock, testing::ValuesIn(kClocks),
                         [](const auto& instance) { return std::string(instance.param.name); });

constexpr int kSize = 96;

// The matting network (people, memory on by default) over a person walking; the alpha of the
// last frame given.
class Walk {
 public:
  Walk() : clip_(render_test::PersonWalk(kSize, 3, 6)) { setenv("QUILLMATTE_FREI0R_BUNDLE", QM_BUNDLE, 1); }

  // Frames (index into the walk, frei0r time) given to a new instance in turn.
  cv::Mat Key(const std::vector<std::pair<int, double>>& frames) const {
    const Module& module = LoadModule();
    const f0r_instance_t instance = module.construct(kSize, kSize);
    if (instance == nullptr) return {};
    std::vector<std::uint32_t> output(kSize * kSize);
    for (const auto& [index, time] : frames) {
      const std::vector<std::uint32_t> input = RgbaFrame(clip_.frames[static_cast<std::size_t>(index)]);
      module.update(instance, time, input.data(), output.data());
    }
    module.destruct(instance);
    return Alpha(output, kSize, kSize);
  }

 private:
  render_test::WalkClip clip_;
};

double MeanDifference(const cv::Mat& a, const cv::Mat& b) { return cv::mean(cv::abs(a - b))[0]; }

// The last frame of the walk keyed cold (first of an instance), after a seek of each kind, and
// after the frames before it in order.
TEST(Seek, StartsColdWhileFramesInOrderKeepTheMemory) {
  const Walk walk;
  const cv::Mat cold = walk.Key({{2, 0.0}});
  ASSERT_FALSE(cold.empty());
  const std::pair<const char*, std::vector<std::pair<int, double>>> seeks[] = {
      {"forwards", {{0, 0.0}, {1, 0.1}, {2, 0.5}}},
      {"backwards", {{1, 0.1}, {2, 0.2}, {2, 0.1}}},
      {"repeat", {{1, 0.1}, {2, 0.1}}},
  };
  for (const auto& [name, frames] : seeks) {
    EXPECT_LE(MeanDifference(walk.Key(frames), cold), 1e-6) << name;
  }
  EXPECT_GT(MeanDifference(walk.Key({{1, 0.1}, {2, 0.2}}), cold), 1e-3) << "the memory makes no difference";
}

}  // namespace
