// The int8 pieces of the oneDNN engine without a network: calibrated ranges and their file, how
// inputs and weights are quantised from them, and the engine's share of the cores.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "onednn/ActivationRanges.h"
#include "onednn/Int8Quantisation.h"
#include "onednn/ThreadBudget.h"

namespace {

namespace fs = std::filesystem;
using namespace coreml_detail::onednn;

// Values lie channel after channel, so four values in two channels give a 1 x 2 x 1 x 2 tensor
// with the first pair in channel 0. The count must be a multiple of `channels`, since the width is
// an integer division.
cv::Mat tensor(const std::vector<float>& values, int channels) {
  cv::Mat t(std::vector<int>{1, channels, 1, int(values.size()) / channels}, CV_32F);
  std::copy(values.begin(), values.end(), t.ptr<float>());
  return t;
}

class RangesFile : public ::testing::Test {
 protected:
  // Also runs after a test that has already removed the file; removing a path that does not exist
  // is no error.
  void TearDown() override { fs::remove(path_); }
  std::string write(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned, and a second call replaces the first text.
    std::ofstream(path_) << text;
    return path_;
  }
  const std::string path_ = (fs::temp_directory_path() / ("qm_int8_ranges_" + std::to_string(::getpid()))).string();
};

TEST(ActivationRanges, WidenPerChannelOverTensors) {
  ActivationRanges ranges;
  ranges.widen("x", tensor({1, 2, -3, 4}, 2));  // channel 0: 1, 2; channel 1: -3, 4
  // Channel 0 grows from 1..2 to 0..5, while channel 1 keeps -3..4 because -1..1 lies inside it.
  ranges.widen("x", tensor({0, 5, -1, 1}, 2));
  const ActivationRange* x = ranges.find("x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->low, (std::vector<float>{0, -3}));
  EXPECT_EQ(x->high, (std::vector<float>{5, 4}));
  EXPECT_EQ(ranges.find("y"), nullptr);
  // A name keeps the channel count it was first widened with: three channels against the two
  // recorded for x throw.
  EXPECT_THROW(ranges.widen("x", tensor({1, 2, 3}, 3)), std::invalid_argument);
}

TEST_F(RangesFile, WrittenAndReadBackAndCutToSomeNames) {
  ActivationRanges ranges;
  ranges.widen("a", tensor({-0.5f, 0.25f}, 1));
  ranges.widen("b", tensor({1, 2}, 2));
  ranges.write(path_);
  const ActivationRanges back = ActivationRanges::read(path_);
  // The values chosen here are exact in binary floating point, so the trip through the file can be
  // checked with plain equality.
  ASSERT_NE(back.find("a"), nullptr);
  EXPECT_EQ(back.find("a")->low, std::vector<float>{-0.5f});
  EXPECT_EQ(back.find("b")->high, (std::vector<float>{1, 2}));
  const ActivationRanges some = back.only({"b"});
  EXPECT_EQ(some.find("a"), nullptr);
  EXPECT_NE(some.find("b"), nullptr);
}

TEST_F(RangesFile, RefusesWhatItCannotUseNamingTheFile) {
  // In order: no JSON at all, no "ranges" key, a low above its high, lists of unequal length, and
  // a range without channels.
  for (const char* text :
       {"not json", R"({"other": {}})", R"({"ranges": {"x": {"low": [1], "high": [0]}}})",
        R"({"ranges": {"x": {"low": [0, 1], "high": [1]}}})", R"({"ranges": {"x": {"low": [], "high": []}}})"}) {
    write(text);
    try {
      ActivationRanges::read(path_);
      ADD_FAILURE() << "read " << text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path_), std::string::npos) << e.what();
    }
  }
  // A missing file is refused with the same exception type as a malformed one.
  fs::remove(path_);
  EXPECT_THROW(ActivationRanges::read(path_), std::runtime_error);
}

TEST(Int8Quantisation, InputsUnsignedWhenNeverNegativeElseSymmetric) {
  struct Case {
    ActivationRange range;
    bool isUnsigned;
    float levels;  // of the widest channel after its divisor
  };
  // One negative low makes the whole tensor signed: in the second case channel 1 spans 0..9, yet
  // -2 in channel 0 leaves 127 levels for both.
  for (const Case& c : {Case{{{0, 0}, {4, 1}}, true, 255}, Case{{{-2, 0}, {1, 9}}, false, 127}}) {
    const ActivationQuantisation q = activationQuantisation(c.range);
    EXPECT_EQ(q.isUnsigned, c.isUnsigned);
    ASSERT_EQ(q.divisors.size(), 2u);
    float widest = 0;
    for (std::size_t ch = 0; ch < 2; ++ch) {
      const float reach = std::max(std::abs(c.range.low[ch]), std::abs(c.range.high[ch]));
      EXPECT_GT(q.divisors[ch], 0);
      widest = std::max(widest, reach / q.divisors[ch]);
    }
    // The channels share one scale, so the widest reach left after the divisors must land exactly
    // on the top level. Divisors of 4 and 1 in the first case, for instance, would leave a reach
    // of 1 and need a scale of 1/255. The divisors themselves are left open, apart from being
    // positive.
    EXPECT_FLOAT_EQ(widest, q.scale * c.levels);
  }
  // A channel that never moved divides by 1.
  EXPECT_EQ(activationQuantisation({{0}, {0}}).divisors, std::vector<float>{1});
}

TEST(Int8Quantisation, WeightsPerOutputChannelTimesTheirInputsDivisor) {
  // Two outputs of two inputs, 1 x 1 kernels; the second input is divided by 2 on the way in.
  const std::vector<float> weights = {0.5f, -1.0f, 0.1f, 0.2f};
  const QuantisedWeights q = quantiseWeights(weights, 2, 1, {1.0f, 2.0f});
  ASSERT_EQ(q.scales.size(), 2u);
  EXPECT_FLOAT_EQ(q.scales[0], 2.0f / 127);  // the widest of 0.5 and -1 * 2
  EXPECT_FLOAT_EQ(q.scales[1], 0.4f / 127);
  // The divisor moves into the weights, so the first output holds 0.5 and -2 at a scale of 2/127:
  // 0.5 becomes 31.75, rounded to 32, and -2 becomes -127. The second holds 0.1 and 0.4 at
  // 0.4/127, which gives 32 and 127.
  EXPECT_EQ(q.values, (std::vector<int8_t>{32, -127, 32, 127}));
  // Grouped (depthwise): each output reads its own group's input and divisor.
  const QuantisedWeights g = quantiseWeights({1.0f, 1.0f}, 2, 2, {1.0f, 4.0f});
  EXPECT_FLOAT_EQ(g.scales[0], 1.0f / 127);
  EXPECT_FLOAT_EQ(g.scales[1], 4.0f / 127);
  // An output of zero weights stays zero.
  EXPECT_EQ(quantiseWeights({0, 0}, 1, 1, {1, 1}).values, (std::vector<int8_t>{0, 0}));
}

TEST(ThreadBudget, AThirdOfTheIdleCoresAndOneOnFew) {
  // Integer thirds with a floor of one: 5 / 3 is 1, 6 / 3 is 2, and 1 / 3 would be 0 but is raised
  // to 1.
  for (const auto& [cores, threads] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {5, 1}, {6, 2}, {15, 5}}) {
    EXPECT_EQ(networkThreads(cores), threads) << cores << " cores";
  }
  EXPECT_GE(usableCores(), 1);
  // What is idle depends on the machine running the test, so just the limits are held; with one
  // core they leave 1 as the sole answer.
  for (int cores : {1, 2, 15}) {
    EXPECT_GE(idleCores(cores), 1);
    EXPECT_LE(idleCores(cores), cores);
  }
}

}  // namespace
