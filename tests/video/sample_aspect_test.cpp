// Anamorphic video: frames are read and written as stored, and every output states the input's
// pixel shape, joined clips included.
#include <gtest/gtest.h>

#include "test_media.h"

namespace qm::video {
namespace {

using testing::ScratchDir;

// Three 48 x 32 frames of pixels `aspect` (as FFmpeg's setsar filter takes it) wide.
std::string input_with_pixels(const ScratchDir& dir, const std::string& aspect) {
  const std::string path = dir / "input.mkv";
  EXPECT_EQ(testing::run_program({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=48x32:rate=25",
                                  "-frames:v", "3", "-vf", "setsar=" + aspect, "-c:v", "ffv1", path}),
            0);
  return path;
}

// The sink is given the source's whole info, and that is how the pixel shape reaches the output.
// Seek comes before the first Read, so only frames of the range are written.
void copy(const std::string& input, const std::string& output, FrameRange range) {
  FrameSource source(input);
  source.Seek(range);
  FrameSink sink(output, source.info());
  Frame frame;
  while (source.Read(frame)) sink.Write(frame);
  sink.Finish();
}

struct AspectCase {
  const char* setsar;
  // The ratio expected from the input and from each output made of it.
  Rational kept;
};

class SampleAspect : public ::testing::TestWithParam<AspectCase> {};

TEST_P(SampleAspect, EveryOutputStatesTheInputsPixelShape) {
  const ScratchDir dir;
  const std::string input = input_with_pixels(dir, GetParam().setsar);
  const FrameSource source(input);
  EXPECT_EQ(source.info().sample_aspect, GetParam().kept);
  // The stored width stays 48; it is not stretched to the 64 that 4:3 pixels would fill on
  // display.
  EXPECT_EQ(source.info().width, 48);

  for (const std::string name : {"out.mov", "out.mkv", "out_%02d.png"}) {
    SCOPED_TRACE(name);
    copy(input, dir / name, {0, 2});
    const FrameSource written(dir / name);
    EXPECT_EQ(written.info().sample_aspect, GetParam().kept);
    EXPECT_EQ(written.info().width, 48);
    EXPECT_EQ(written.info().height, 32);
  }
  copy(input, dir / "one.png", {1, 1});
  EXPECT_EQ(FrameSource(dir / "one.png").info().sample_aspect, GetParam().kept);

  // The two parts divide the three frames between them, and the joined clip must still state the
  // shape they share.
  copy(input, dir / "part_a.mov", {0, 1});
  copy(input, dir / "part_b.mov", {2, 2});
  JoinClips({dir / "part_a.mov", dir / "part_b.mov"}, dir / "joined.mov");
  EXPECT_EQ(FrameSource(dir / "joined.mov").info().sample_aspect, GetParam().kept);
}

// Covers pixels wider than tall, narrower than tall, and square; square ones must also read back
// as 1:1.
INSTANTIATE_TEST_SUITE_P(Pixels, SampleAspect,
                         ::testing::Values(AspectCase{"4/3", {4, 3}}, AspectCase{"10/11", {10, 11}},
                                           AspectCase{"1", {1, 1}}));

// Turned upright, a track's pixels turn with it: wide pixels become tall ones.
TEST(SampleAspect, TurnsWithTheTrack) {
  const ScratchDir dir;
  const std::string input = input_with_pixels(dir, "4/3");
  // Stream copy leaves the 48 x 32 frames as encoded, so the turn exists only as track metadata
  // that the source has to apply.
  ASSERT_EQ(testing::run_program({"ffmpeg", "-v", "error", "-i", input, "-c", "copy", "-metadata:s:v:0", "rotate=90",
                                  dir / "turned.mov"}),
            0);
  const FrameSource source(dir / "turned.mov");
  // A quarter turn swaps the sides, making the stored height of 32 the width, and inverts the
  // ratio from 4:3 to 3:4.
  EXPECT_EQ(source.info().width, 32);
  EXPECT_EQ(source.info().sample_aspect, (Rational{3, 4}));
}

}  // namespace
}  // namespace qm::video
