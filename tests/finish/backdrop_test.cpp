// Pictures and clips behind the subject: scaled to cover the frame, a clip in step with the input
// frame for frame and its last frame held, a range starting mid-clip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "finish/FrameFinisher.h"
#include "render_support.h"
#include "test_media.h"

using namespace qm;

namespace {

using qm::video::Frame;
using qm::video::testing::ScratchDir;

// A frame of one colour, red counting the index, transparent so that the backdrop shows.
Frame Numbered(int width, int height, std::int64_t index, std::uint16_t alpha) {
  Frame frame;
  frame.Resize(width, height);
  frame.index = index;
  for (std::size_t p = 0; p < frame.rgba.size(); p += 4) {
    frame.rgba[p] = static_cast<std::uint16_t>(index * 20 * 257);
    frame.rgba[p + 1] = 0;
    frame.rgba[p + 2] = 90 * 257;
    frame.rgba[p + 3] = alpha;
  }
  return frame;
}

int RedOf(const Frame& frame) { return frame.rgba[0] / 257; }

// A picture in thirds: left red, middle green, right blue.
Frame Thirds(int width, int height) {
  Frame thirds;
  thirds.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint16_t* p = thirds.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      p[0] = x < width / 3 ? 65535 : 0;
      p[1] = x >= width / 3 && x < 2 * width / 3 ? 65535 : 0;
      p[2] = x >= 2 * width / 3 ? 65535 : 0;
      p[3] = 65535;
    }
  }
  return thirds;
}

TEST(ScaledToCover, KeepsTheAspectAndCropsTheCentre) {
  const Frame wide = Thirds(300, 100);
  // Onto a square: only the green middle is left, scaled up.
  const Frame square = qm::video::ScaledToCover(wide, 50, 50);
  ASSERT_EQ(square.width, 50);
  ASSERT_EQ(square.height, 50);
  for (std::size_t p = 0; p < square.rgba.size(); p += 4) {
    ASSERT_LE(square.rgba[p], 300);
    ASSERT_GE(square.rgba[p + 1], 65000);
    ASSERT_LE(square.rgba[p + 2], 300);
  }
  // Onto something wider still: the full width, the rows of the middle.
  const Frame wider = qm::video::ScaledToCover(wide, 600, 100);
  ASSERT_EQ(wider.width, 600);
  EXPECT_GE(wider.rgba[0], 65000);              // red at the left edge
  EXPECT_GE(wider.rgba[(599) * 4 + 2], 65000);  // blue at the right edge
}

// Non-square pixels are covered as they are shown: a target whose pixels are shown three times as
// wide is as wide as the picture; a picture whose pixels are keeps its middle on a square target.
TEST(ScaledToCover, ShowsNonSquarePixelsAsWideAsTheyAre) {
  const Frame whole = qm::video::ScaledToCover(Thirds(300, 100), 50, 50, {1, 1}, {3, 1});
  EXPECT_GE(whole.rgba[0], 65000);           // red at the left edge
  EXPECT_GE(whole.rgba[25 * 4 + 1], 65000);  // green in the middle
  EXPECT_GE(whole.rgba[49 * 4 + 2], 65000);  // blue at the right edge
  const Frame middle = qm::video::ScaledToCover(Thirds(100, 100), 50, 50, {3, 1}, {1, 1});
  for (std::size_t p = 0; p < middle.rgba.size(); p += 4) ASSERT_GE(middle.rgba[p + 1], 65000);
}

class ClipBackdrop : public testing::Test {
 protected:
  // A 5-frame backdrop clip of another size than the input, frame i red i * 20.
  void SetUp() override {
    std::vector<Frame> frames;
    for (int i = 0; i < 5; ++i) frames.push_back(Numbered(48, 36, i, 65535));
    render_test::WriteClip(dir_ / "backdrop.mkv", frames);
  }

  // The backdrop behind a fully transparent input frame `index` of 32 x 16.
  static int BackdropRed(FrameFinisher& finisher, std::int64_t index) {
    const Frame input = Numbered(32, 16, index, 0);
    Frame keyed = input;
    finisher.Prepare(input);
    finisher.Finish(input, keyed);
    EXPECT_EQ(keyed.width, 32);
    EXPECT_EQ(keyed.rgba[3], 65535);
    return RedOf(keyed);
  }

  FinishOptions Options() const {
    return {BackgroundSpec{BackgroundSpec::Kind::kFile, {}, 0, dir_ / "backdrop.mkv"}, false, false};
  }

  ScratchDir dir_;
};

TEST_F(ClipBackdrop, FramesGoInStepAndTheLastIsHeld) {
  FrameFinisher finisher(Options());
  EXPECT_EQ(finisher.Files(), std::vector<std::string>{dir_ / "backdrop.mkv"});
  for (int index = 0; index < 8; ++index) {
    EXPECT_NEAR(BackdropRed(finisher, index), std::min(index, 4) * 20, 1) << "frame " << index;
  }
}

TEST_F(ClipBackdrop, ARangeStartsAtItsOwnFrame) {
  FrameFinisher finisher(Options());
  EXPECT_NEAR(BackdropRed(finisher, 3), 60, 1);
  EXPECT_NEAR(BackdropRed(finisher, 4), 80, 1);
  FrameFinisher past_the_end(Options());
  EXPECT_NEAR(BackdropRed(past_the_end, 20), 80, 1);
}

TEST_F(ClipBackdrop, FramesPreparedInOrderMayFinishInAnyOrder) {
  FrameFinisher finisher(Options());
  std::vector<Frame> inputs;
  for (int index = 0; index < 4; ++index) {
    inputs.push_back(Numbered(32, 16, index, 0));
    finisher.Prepare(inputs.back());
  }
  for (int index = 3; index >= 0; --index) {
    Frame keyed = inputs[index];
    finisher.Finish(inputs[index], keyed);
    EXPECT_NEAR(RedOf(keyed), index * 20, 1) << "frame " << index;
  }
}

TEST_F(ClipBackdrop, APictureThatDoesNotDecodeFailsBeforeRendering) {
  { std::ofstream(dir_ / "broken.png") << "not a picture"; }
  EXPECT_THROW(FrameFinisher({BackgroundSpec{BackgroundSpec::Kind::kFile, {}, 0, dir_ / "broken.png"}, false, false}),
               qm::video::VideoError);
}

// A picture background named with a '%' is read as itself, and a photo's orientation tag stands it
// upright: stored wide, top half red and bottom half blue, tagged to turn a quarter clockwise, it
// fills a tall frame blue on the left and red on the right.
TEST(PictureBackdrop, IsReadByItsNameAndStandsUpright) {
  const ScratchDir dir;
  Frame stored;
  stored.Resize(32, 16);
  for (std::size_t p = 0; p < stored.rgba.size(); p += 4) {
    const bool top = p / 4 / 32 < 8;
    stored.rgba[p] = top ? 65535 : 0;
    stored.rgba[p + 1] = 0;
    stored.rgba[p + 2] = top ? 0 : 65535;
    stored.rgba[p + 3] = 65535;
  }
  render_test::WriteClip(dir / "stored.png", {stored});
  ASSERT_EQ(qm::video::testing::run_program({"ffmpeg", "-v", "error", "-i", dir / "stored.png", dir / "stored.jpg"}),
            0);
  qm::video::testing::tag_orientation(dir / "stored.jpg", dir / "photo %d.jpg", 6);

  FrameFinisher finisher({BackgroundSpec{BackgroundSpec::Kind::kFile, {}, 0, dir / "photo %d.jpg"}, false, false});
  const Frame input = Numbered(16, 32, 0, 0);
  Frame keyed = input;
  finisher.Prepare(input);
  finisher.Finish(input, keyed);
  for (const int row : {2, 16, 29}) {
    const std::uint16_t* left = keyed.rgba.data() + (static_cast<std::size_t>(row) * 16 + 2) * 4;
    const std::uint16_t* right = keyed.rgba.data() + (static_cast<std::size_t>(row) * 16 + 13) * 4;
    EXPECT_GT(left[2], 50000) << "row " << row;
    EXPECT_LT(left[0], 15000) << "row " << row;
    EXPECT_GT(right[0], 50000) << "row " << row;
    EXPECT_LT(right[2], 15000) << "row " << row;
  }
}

// A background larger than a render may decode is refused from its header, before it is decoded.
TEST(PictureBackdrop, PastThePixelBoundIsRefusedBeforeDecoding) {
  const ScratchDir dir;
  // A PNG header stating 8193 x 8192 pixels, one row more than the bound allows.
  std::ofstream(dir / "large.png", std::ios::binary)
      << std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x20\x01\0\0\x20\0\x08\x06\0\0\0\0\0\0\0", 33);
  try {
    FrameFinisher finisher({BackgroundSpec{BackgroundSpec::Kind::kFile, {}, 0, dir / "large.png"}, false, false});
    ADD_FAILURE() << "accepted";
  } catch (const qm::video::VideoError& error) {
    EXPECT_EQ(error.side(), qm::video::Side::kInput);
    EXPECT_NE(std::string(error.what()).find("8193x8192 pixels, more than the 67108864 a background may have"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
