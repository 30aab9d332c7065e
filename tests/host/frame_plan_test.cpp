// Which frames a render reads, renders and writes when some are already there.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "render/FramePlan.h"

using namespace qm;

namespace {

struct PlanCase {
  const char* name;
  qm::video::FrameRange range;
  int preroll;
  std::set<std::int64_t> present;
  std::optional<std::pair<std::int64_t, std::int64_t>> reading;
  std::vector<std::int64_t> rendered;  // of the frames read
  std::vector<std::int64_t> written;
};

const PlanCase kCases[] = {
    {"EveryFrameWithoutMemory", {3, 6}, 0, {}, {{3, 6}}, {3, 4, 5, 6}, {3, 4, 5, 6}},
    {"PrerollStopsAtFrameZero", {3, 6}, 5, {}, {{0, 6}}, {0, 1, 2, 3, 4, 5, 6}, {3, 4, 5, 6}},
    {"NothingWhenAllAreThere", {0, 3}, 2, {0, 1, 2, 3}, std::nullopt, {}, {}},
    // A retry after a stop: the frames before the first missing one warm the memory up.
    {"RetryStartsWarm",
     {10, 19},
     4,
     {10, 11, 12, 13, 14, 15},
     {{12, 19}},
     {12, 13, 14, 15, 16, 17, 18, 19},
     {16, 17, 18, 19}},
    // Gaps longer than the pre-roll are passed over: the next missing frame starts a pre-roll of its own.
    {"FarApartGapsEachGetTheirPreroll", {0, 9}, 2, {0, 1, 2, 4, 5, 6, 7, 9}, {{1, 8}}, {1, 2, 3, 6, 7, 8}, {3, 8}},
    {"WithoutMemoryOnlyMissingFramesRender", {0, 5}, 0, {0, 2, 3}, {{1, 5}}, {1, 4, 5}, {1, 4, 5}},
};

class Plans : public testing::TestWithParam<PlanCase> {};

TEST_P(Plans, ReadRenderAndWriteTheRightFrames) {
  const PlanCase& c = GetParam();
  const FramePlan plan(c.range, c.preroll, [&](std::int64_t frame) { return c.present.count(frame) != 0; });
  ASSERT_EQ(plan.reading().has_value(), c.reading.has_value());
  std::vector<std::int64_t> rendered;
  std::vector<std::int64_t> written;
  if (plan.reading()) {
    EXPECT_EQ(plan.reading()->first, c.reading->first);
    EXPECT_EQ(plan.reading()->last, c.reading->second);
    for (std::int64_t frame = plan.reading()->first; frame <= plan.reading()->last; ++frame) {
      if (plan.Renders(frame)) rendered.push_back(frame);
      if (plan.Writes(frame)) {
        written.push_back(frame);
        EXPECT_TRUE(plan.Renders(frame)) << frame;
      }
    }
  }
  EXPECT_EQ(rendered, c.rendered);
  EXPECT_EQ(written, c.written);
  EXPECT_EQ(plan.writes_count(), static_cast<std::int64_t>(c.written.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, Plans, testing::ValuesIn(kCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
