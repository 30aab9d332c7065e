/*
 * Feeds ParseFrameRange texts that must give a first and last frame, and texts that must raise a
 * one-line VideoError quoting them.
 */
#include <gtest/gtest.h>

#include "video/VideoIO.h"

namespace qm::video {
namespace {

struct GoodRange {
  const char* text;
  std::int64_t first;
  // Inclusive: "7-7" is one frame, and a lone "12" means 12 to 12.
  std::int64_t last;
};

class ParsesRange : public ::testing::TestWithParam<GoodRange> {};

TEST_P(ParsesRange, GivesFirstAndLast) {
  const FrameRange range = ParseFrameRange(GetParam().text);
  EXPECT_EQ(range.first, GetParam().first);
  EXPECT_EQ(range.last, GetParam().last);
}

INSTANTIATE_TEST_SUITE_P(Texts, ParsesRange,
                         ::testing::Values(GoodRange{"0-9", 0, 9}, GoodRange{"30-59", 30, 59}, GoodRange{"7-7", 7, 7},
                                           GoodRange{"12", 12, 12}));

class RejectsRange : public ::testing::TestWithParam<const char*> {};

TEST_P(RejectsRange, WithOneLineNamingIt) {
  try {
    ParseFrameRange(GetParam());
    FAIL() << "accepted " << GetParam();
  } catch (const VideoError& error) {
    const std::string message = error.what();
    // The quotes belong to the searched text; without them the empty input would be found in any
    // message.
    EXPECT_NE(message.find(std::string("\"") + GetParam() + "\""), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
}

// The last text has twenty digits, more than std::int64_t holds, so overflow must be refused too.
INSTANTIATE_TEST_SUITE_P(Texts, RejectsRange,
                         ::testing::Values("", "-", "9-3", "-1", "1-", "a-b", "1-2-3", " 1-2", "1 -2", "+1-2",
                                           "99999999999999999999-1"));

}  // namespace
}  // namespace qm::video
