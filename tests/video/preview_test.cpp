/*
 * Writes previews into a scratch directory and checks what reaches the disk. The first test makes
 * a matte and a keyed frame that agree on a subject in the right half, then reads the sheet back
 * and compares its three panels sample by sample. The second gives panels of unequal height and
 * expects an error with no file left behind.
 */
#include <gtest/gtest.h>
#include <set>

#include "test_media.h"

namespace qm::video {
namespace {

using testing::ScratchDir;

// Points at the pixel's four samples in R, G, B, A order; x and y are not checked against the
// frame.
const std::uint16_t* at(const Frame& frame, int x, int y) {
  return frame.rgba.data() +
         (static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) + static_cast<std::size_t>(x)) * 4;
}

TEST(Preview, ShowsFrameMatteAndCompositeOverCheckerboardSideBySide) {
  ScratchDir dir;
  const int w = 40, h = 36;
  const Frame frame = testing::pattern_frame_8bit(w, h, 2);
  Frame matte = frame;
  Frame keyed = frame;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t p = (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4;
      const std::uint16_t grey = x < w / 2 ? 0 : 65535;  // the subject is the right half
      matte.rgba[p] = matte.rgba[p + 1] = matte.rgba[p + 2] = grey;
      matte.rgba[p + 3] = 65535;
      keyed.rgba[p + 3] = grey;
    }
  }
  WritePreview(dir / "preview.png", frame, matte, keyed);

  const std::vector<Frame> sheet = testing::read_all(dir / "preview.png");
  ASSERT_EQ(sheet.size(), 1u);
  // The gap is measured, not assumed. Halving rounds down, so the width check below catches
  // unequal gaps: a sheet 125 wide would give (125 - 120) / 2 = 2, and 120 + 4 is not 125.
  const int gap = (sheet[0].width - 3 * w) / 2;
  ASSERT_GT(gap, 0);
  ASSERT_EQ(sheet[0].width, 3 * w + 2 * gap);
  ASSERT_EQ(sheet[0].height, h);
  std::set<std::uint16_t> background;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(at(sheet[0], x, y)[c], at(frame, x, y)[c]) << x << "," << y;
        ASSERT_EQ(at(sheet[0], w + gap + x, y)[c], at(matte, x, y)[c]) << x << "," << y;
      }
      const std::uint16_t* composite = at(sheet[0], 2 * (w + gap) + x, y);
      if (x >= w / 2) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(composite[c], at(frame, x, y)[c]) << x << "," << y;
      } else {
        EXPECT_TRUE(composite[0] == composite[1] && composite[1] == composite[2]);
        // One channel is enough once the three are known to be equal, and the set drops repeats,
        // leaving one entry per shade.
        background.insert(composite[0]);
      }
      ASSERT_EQ(at(sheet[0], x, y)[3], 65535);
    }
  }
  EXPECT_EQ(background.size(), 2u) << "a checkerboard has two shades";
}

TEST(Preview, RefusesPanelsOfDifferentSizes) {
  ScratchDir dir;
  const Frame frame = testing::pattern_frame(20, 10, 0);
  const Frame other = testing::pattern_frame(20, 11, 0);
  EXPECT_THROW(WritePreview(dir / "preview.png", frame, other, frame), VideoError);
  EXPECT_THROW(WritePreview(dir / "preview.png", frame, frame, other), VideoError);
  EXPECT_TRUE(dir.files().empty());
}

}  // namespace
}  // namespace qm::video
