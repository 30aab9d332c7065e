// Photos with an orientation tag (EXIF, as phones write it) read upright, the mirrored ones
// included, each pixel where the tag's definition puts it.
#include <gtest/gtest.h>

#include "test_media.h"

namespace qm::video {
namespace {

using testing::ScratchDir;

struct Shown {
  int x, y;
};

// Where the stored pixel (x, y) of a w x h picture is shown, for each orientation value.
Shown shown_at(int value, int x, int y, int w, int h) {
  switch (value) {
    case 2:
      return {w - 1 - x, y};
    case 3:
      return {w - 1 - x, h - 1 - y};
    case 4:
      return {x, h - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {h - 1 - y, x};
    case 7:
      return {h - 1 - y, w - 1 - x};
    case 8:
      return {y, w - 1 - x};
    default:
      return {x, y};
  }
}

class OrientationTag : public ::testing::TestWithParam<int> {};

TEST_P(OrientationTag, PutsEveryPixelWhereTheTagShowsIt) {
  const ScratchDir dir;
  const std::string stored = dir / "stored.jpg";
  ASSERT_EQ(testing::run_program(
                {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=40x24", "-frames:v", "1", stored}),
            0);
  const Frame plain = testing::read_all(stored).at(0);
  const int value = GetParam();
  const std::string tagged = dir / "tagged.jpg";
  testing::tag_orientation(stored, tagged, value);

  const FrameSource source(tagged);
  const bool sideways = value >= 5;
  EXPECT_EQ(source.info().width, sideways ? 24 : 40);
  EXPECT_EQ(source.info().height, sideways ? 40 : 24);
  const Frame upright = testing::read_all(tagged).at(0);
  ASSERT_EQ(upright.width, source.info().width);
  ASSERT_EQ(upright.height, source.info().height);
  for (int y = 0; y < plain.height; ++y) {
    for (int x = 0; x < plain.width; ++x) {
      const Shown at = shown_at(value, x, y, plain.width, plain.height);
      for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(upright.rgba[(static_cast<std::size_t>(at.y) * upright.width + at.x) * 4 + c],
                  plain.rgba[(static_cast<std::size_t>(y) * plain.width + x) * 4 + c])
            << "stored pixel " << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Values, OrientationTag, ::testing::Range(1, 9));

}  // namespace
}  // namespace qm::video
