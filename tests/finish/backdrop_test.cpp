// Pictures and clips behind the subject: scaled to cover the frame, a clip in step with the input
// frame for frame and its last frame held, a range starting mid-clip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "finish/FrameFinisher.h"
#include "render_support.h"
#include "test_media.h"

namespace {

using qm::video::Frame;
using qm::video::testing::ScratchDir;

// A frame of one colour, red counting the index, transparent so that the backdrop shows.
Frame Numbered(int width, int height, std::int64_t index, std::uint16_t alpha) {
  Frame frame;
  frame.resize(width, height);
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

TEST(ScaledToCover, KeepsTheAspectAndCropsTheCentre) {
  // A wide picture: left third red, middle green, right third blue.
  Frame wide;
  wide.resize(300, 100);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 300; ++x) {
      std::uint16_t* p = wide.rgba.data() + (static_cast<std::size_t>(y) * 300 + x) * 4;
      p[0] = x < 100 ? 65535 : 0;
      p[1] = x >= 100 && x < 200 ? 65535 : 0;
      p[2] = x >= 200 ? 65535 : 0;
      p[3] = 65535;
    }
  }
  // Onto a square: only the green middle is left, scaled up.
  const Frame square = qm::video::scaled_to_cover(wide, 50, 50);
  ASSERT_EQ(square.width, 50);
  ASSERT_EQ(square.height, 50);
  for (std::size_t p = 0; p < square.rgba.size(); p += 4) {
    ASSERT_LE(square.rgba[p], 300);
    ASSERT_GE(square.rgba[p + 1], 65000);
    ASSERT_LE(square.rgba[p + 2], 300);
  }
  // Onto something wider still: the full width, the rows of the middle.
  const Frame wider = qm::video::scaled_to_cover(wide, 600, 100);
  ASSERT_EQ(wider.width, 600);
  EXPECT_GE(wider.rgba[0], 65000);                  // red at the left edge
  EXPECT_GE(wider.rgba[(599) * 4 + 2], 65000);      // blue at the right edge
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
    finisher.prepare(input);
    finisher.finish(input, keyed);
    EXPECT_EQ(keyed.width, 32);
    EXPECT_EQ(keyed.rgba[3], 65535);
    return RedOf(keyed);
  }

  FinishOptions Options() const { return {BackgroundSpec{BackgroundSpec::Kind::kFile, {}, 0, dir_ / "backdrop.mkv"}, false, false}; }

  ScratchDir dir_;
};

TEST_F(ClipBackdrop, FramesGoInStepAndTheLastIsHeld) {
  FrameFinisher finisher(Options());
  EXPECT_EQ(finisher.files(), std::vector<std::string>{dir_ / "backdrop.mkv"});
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
    finisher.prepare(inputs.back());
  }
  for (int index = 3; index >= 0; --index) {
    Frame keyed = inputs[index];
    finisher.finish(inputs[index], keyed);
    EXPECT_NEAR(RedOf(keyed), index * 20, 1) << "frame " << index;
  }
}

TEST_F(ClipBackdrop, APictureThatDoesNotDecodeFailsBeforeRendering) {
  {
    std::ofstream(dir_ / "broken.png") << "not a picture";
  }
  EXPECT_THROW(FrameFinisher({BackgroundSpec{BackgroundSpec::Kind::kFile, {}, 0, dir_ / "broken.png"}, false, false}),
               qm::video::VideoError);
}

}  // namespace
