// Reading inputs: exact frame counts, frame ranges equal to a full decode, image sequences and
// single images.
#include <gtest/gtest.h>

#include <algorithm>

#include "test_media.h"

namespace qm::video {
namespace {

using testing::ScratchDir;

// Exact equality, samples and timing alike: a range read must give the very frame of the full
// decode, not a similar one.
bool same_frame(const Frame& a, const Frame& b) {
  return a.index == b.index && a.pts == b.pts && a.duration == b.duration && a.width == b.width &&
         a.height == b.height && a.rgba == b.rgba;
}

// An 8-bit sample v widened to 16 bits is v * 257, so 128 becomes 32896 and 255 becomes 65535. A
// remainder means that the value did not come straight from 8 bits.
bool all_8bit(const Frame& frame) {
  return std::all_of(frame.rgba.begin(), frame.rgba.end(), [](std::uint16_t v) { return v % 257 == 0; });
}

// Writes the input under test into `dir` and returns its name.
using MakeInput = std::string (*)(const ScratchDir& dir);

struct InputCase {
  const char* name;
  MakeInput make;
  // Whether each decoded frame must pass all_8bit; false for the inputs written with deeper
  // samples.
  bool eight_bit;
};

std::string mp4_with_b_frames(const ScratchDir& dir) {
  const std::string path = dir / "b_frames.mp4";
  testing::write_clip(path, {"mp4", "mpeg4", 48, 32, 60, 25, 8, 2});
  return path;
}

std::string avi_mpeg4(const ScratchDir& dir) {
  const std::string path = dir / "plain.avi";
  // OutsideTheInputIsRefused depends on these 27 frames: its expected message says "frames 0-26".
  testing::write_clip(path, {"avi", "mpeg4", 40, 30, 27, 10, 10, 0});
  return path;
}

// AVI keeps no presentation times for reordered frames: frames are counted in decode order.
std::string avi_with_b_frames(const ScratchDir& dir) {
  const std::string path = dir / "b_frames.avi";
  testing::write_clip(path, {"avi", "mpeg4", 32, 32, 21, 25, 6, 2});
  return path;
}

// Starts three frames after a key frame: the decoder shows nothing before the next key frame.
std::string h264_cut_before_a_key_frame(const ScratchDir& dir) {
  const std::string path = dir / "cut.mkv";
  testing::write_clip(path, {"matroska", "libx264", 32, 32, 33, 25, 10, 0, 3});
  return path;
}

std::string ffv1_mkv(const ScratchDir& dir) {
  const std::string path = dir / "lossless.mkv";
  // The time base is the inverse of the frame rate, so one frame lasts exactly one tick.
  const VideoInfo format{34, 20, 26, {30000, 1001}, {1001, 30000}};
  FrameSink sink(path, format);
  for (const Frame& frame : testing::pattern_clip(format)) sink.Write(frame);
  // Finished before the path is returned, so that the caller opens a complete file.
  sink.Finish();
  return path;
}

std::string png_sequence(const ScratchDir& dir) {
  const VideoInfo format{20, 14, 23, {25, 1}, {1, 25}};
  FrameSink sink(dir / "seq_%03d.png", format, SinkOptions{16});
  for (const Frame& frame : testing::pattern_clip(format)) sink.Write(frame);
  sink.Finish();
  // The pattern itself is the input name: the same text that wrote the numbered files reads them
  // back.
  return dir / "seq_%03d.png";
}

class FrameRanges : public ::testing::TestWithParam<InputCase> {};

TEST_P(FrameRanges, CountIsExactAndEveryRangeEqualsTheFullDecode) {
  ScratchDir dir;
  const std::string input = GetParam().make(dir);
  // The reference comes from a separate read of the input, so the seeks on `source` below cannot
  // disturb it.
  const std::vector<Frame> full = testing::read_all(input);
  FrameSource source(input);
  const std::int64_t count = source.info().frame_count;
  ASSERT_EQ(count, static_cast<std::int64_t>(full.size()));
  // The fixed ranges below need enough frames: {1, 17} alone takes 18. A shorter input would fail
  // there for the wrong reason.
  ASSERT_GE(count, 20);
  for (std::size_t i = 0; i < full.size(); ++i) {
    EXPECT_EQ(full[i].index, static_cast<std::int64_t>(i));
    if (i > 0) {
      // Each frame starts where the one before it ends, so the timeline has neither gaps nor
      // overlaps.
      EXPECT_EQ(full[i].pts, full[i - 1].pts + full[i - 1].duration);
    }
    if (GetParam().eight_bit) {
      EXPECT_TRUE(all_8bit(full[i])) << "frame " << i;
    }
  }

  // Forwards, backwards, single frames, the ends; all on one source.
  const FrameRange ranges[] = {{count - 1, count - 1},     {3, 11},       {0, 0}, {13, count - 1}, {7, 7}, {1, 17},
                               {count / 2, count / 2 + 4}, {0, count - 1}};
  // One Frame serves all reads, so anything Read left over from an earlier frame would show up in
  // same_frame.
  Frame frame;
  // The first range leaves the source at the very end, so the second must go back; the last one
  // asks for the whole input after all the other seeks.
  for (const FrameRange& range : ranges) {
    source.Seek(range);
    for (std::int64_t i = range.first; i <= range.last; ++i) {
      ASSERT_TRUE(source.Read(frame)) << "range " << range.first << "-" << range.last << " ends before " << i;
      // A frame keeps its index in the input, not in the range: the first frame of {13, count - 1}
      // has index 13.
      EXPECT_TRUE(same_frame(frame, full[static_cast<std::size_t>(i)]))
          << "range " << range.first << "-" << range.last << " frame " << i << " came as " << frame.index;
    }
    // Reading stops at the end of the range even where the input continues: after {3, 11}, frame
    // 12 must not come.
    EXPECT_FALSE(source.Read(frame)) << "range " << range.first << "-" << range.last << " goes on";
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FrameRanges,
                         ::testing::Values(InputCase{"Mp4WithBFrames", mp4_with_b_frames, true},
                                           InputCase{"AviMpeg4", avi_mpeg4, true},
                                           InputCase{"AviWithBFrames", avi_with_b_frames, true},
                                           InputCase{"H264CutBeforeAKeyFrame", h264_cut_before_a_key_frame, true},
                                           InputCase{"Ffv1Mkv", ffv1_mkv, false},
                                           InputCase{"PngSequence", png_sequence, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(FrameRanges, OutsideTheInputIsRefused) {
  ScratchDir dir;
  FrameSource source(avi_mpeg4(dir));
  // With frames 0 to 26, these end one frame too late, start past the end, run backwards and start
  // before zero. The same source takes them in turn, so a refusal must not keep the next Seek from
  // being checked.
  for (const FrameRange range : {FrameRange{20, 27}, FrameRange{27, 27}, FrameRange{5, 4}, FrameRange{-1, 3}}) {
    try {
      source.Seek(range);
      FAIL() << "accepted " << range.first << "-" << range.last;
    } catch (const VideoError& error) {
      EXPECT_NE(std::string(error.what()).find("frames 0-26"), std::string::npos) << error.what();
    }
  }
}

// A track with a display rotation reads upright, as FFmpeg's own player-style autorotation shows
// it (the reference is that picture re-encoded losslessly without the rotation).
class DisplayRotation : public ::testing::TestWithParam<int> {};

TEST_P(DisplayRotation, ReadsAsFFmpegShowsIt) {
  const ScratchDir dir;
  // The picture is not square, so a quarter turn is visible in the size as well as in the pixels.
  testing::write_clip(dir / "stored.mov", {"mov", "png", 40, 24, 3, 10, 1, 0});
  const std::string rotated = dir / "rotated.mov";
  // Stream copy leaves the stored pixels alone and adds only the rotation to the metadata.
  ASSERT_EQ(testing::run_program({"ffmpeg", "-v", "error", "-i", dir / "stored.mov", "-c", "copy", "-metadata:s:v:0",
                                  "rotate=" + std::to_string(GetParam()), rotated}),
            0);
  const std::string shown = dir / "shown.mov";
  // FFmpeg applies the rotation by default when it re-encodes, and PNG loses nothing, so this clip
  // holds the upright pixels.
  ASSERT_EQ(testing::run_program({"ffmpeg", "-v", "error", "-i", rotated, "-c:v", "png", shown}), 0);

  const FrameSource source(rotated);
  const std::vector<Frame> read = testing::read_all(rotated);
  const std::vector<Frame> expected = testing::read_all(shown);
  // 90 and 270 leave 90 when divided by 180, so width and height swap to 24x40; 0 and 180 keep
  // 40x24.
  const bool sideways = GetParam() % 180 != 0;
  EXPECT_EQ(source.info().width, sideways ? 24 : 40);
  EXPECT_EQ(source.info().height, sideways ? 40 : 24);
  ASSERT_EQ(read.size(), 3u);
  ASSERT_EQ(expected.size(), read.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].width, expected[i].width);
    EXPECT_EQ(read[i].height, expected[i].height);
    EXPECT_TRUE(read[i].rgba == expected[i].rgba) << "frame " << i;
  }
  // Guards against a comparison that passes because neither side was turned: the pixels must match
  // the stored ones at 0 degrees and differ at the other angles. At 180 the size alone would not
  // tell.
  EXPECT_EQ(read[0].rgba == testing::read_all(dir / "stored.mov")[0].rgba, GetParam() == 0);
}

INSTANTIATE_TEST_SUITE_P(Degrees, DisplayRotation, ::testing::Values(0, 90, 180, 270));

TEST(ImageSequence, StartsAtTheFirstNumberFFmpegFinds) {
  ScratchDir dir;
  const VideoInfo format{12, 10, 1, {25, 1}, {1, 25}};
  // FFmpeg's image sequence reader looks for the first file among the numbers 0 to 4 by default,
  // so a sequence starting at 3 is still found.
  for (int number = 3; number <= 7; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "in_%04d.png", number);
    FrameSink sink(dir / name, format, SinkOptions{16});
    sink.Write(testing::pattern_frame(12, 10, number));
    sink.Finish();
  }
  const std::vector<Frame> frames = testing::read_all(dir / "in_%04d.png");
  ASSERT_EQ(frames.size(), 5u);
  // The number in the file name also chose the pattern, so equal pixels prove which file was read:
  // frame 0 is file 3, frame 4 is file 7.
  EXPECT_EQ(frames[0].rgba, testing::pattern_frame(12, 10, 3).rgba);
  EXPECT_EQ(frames[4].rgba, testing::pattern_frame(12, 10, 7).rgba);
  EXPECT_EQ(FrameSource(dir / "in_%04d.png").info().frame_count, 5);
}

TEST(ImageSequence, BeyondFFmpegsSearchIsNotFound) {
  ScratchDir dir;
  // The only file has number 9, past the numbers 0 to 4 that are tried for a start.
  FrameSink sink(dir / "late_0009.png", {8, 8, 1, {25, 1}, {1, 25}});
  sink.Write(testing::pattern_frame(8, 8, 0));
  sink.Finish();
  EXPECT_THROW(FrameSource(dir / "late_%04d.png"), VideoError);
}

TEST(SingleImage, EightBitRgbaScalesExactlyBy257) {
  ScratchDir dir;
  const Frame picture = testing::pattern_frame_8bit(21, 13, 5);
  FrameSink sink(dir / "still.png", {21, 13, 1, {25, 1}, {1, 25}});
  sink.Write(picture);
  sink.Finish();
  const std::vector<Frame> frames = testing::read_all(dir / "still.png");
  ASSERT_EQ(frames.size(), 1u);
  // Both the write and the read must be exact: a sample of 200 * 257 = 51400 has to come back as
  // 51400.
  EXPECT_EQ(frames[0].rgba, picture.rgba);
}

struct StillCase {
  const char* name;
  const char* file;
  const char* encoder;
};

class StillImage : public ::testing::TestWithParam<StillCase> {};

TEST_P(StillImage, IsOneOpaqueFrameOf8BitSamples) {
  ScratchDir dir;
  const std::string path = dir / GetParam().file;
  // The image2pipe muxer writes the encoded picture as it is, without expecting a numbered file
  // name.
  testing::write_clip(path, {"image2pipe", GetParam().encoder, 30, 18, 1, 25, 1, 0});
  FrameSource source(path);
  EXPECT_EQ(source.info().width, 30);
  EXPECT_EQ(source.info().height, 18);
  EXPECT_EQ(source.info().frame_count, 1);
  Frame frame;
  ASSERT_TRUE(source.Read(frame));
  EXPECT_TRUE(all_8bit(frame));
  // Index 3 is the alpha of the first pixel and every fourth value after it is the next alpha.
  // These formats store none here, so it must be filled in as fully opaque.
  for (std::size_t i = 3; i < frame.rgba.size(); i += 4) ASSERT_EQ(frame.rgba[i], 65535);
  EXPECT_FALSE(source.Read(frame));
}

INSTANTIATE_TEST_SUITE_P(Formats, StillImage,
                         ::testing::Values(StillCase{"Jpeg", "photo.jpg", "mjpeg"},
                                           StillCase{"RgbPng", "photo.png", "png"}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace qm::video
