// A render split into frame ranges and joined equals one whole render, frame by frame.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

#include "test_media.h"

namespace qm::video {
namespace {

using testing::ScratchDir;

// An NTSC-rate clip with an MP4-like time base, so that containers must round timestamps.
const VideoInfo kFormat{24, 16, 25, {30000, 1001}, {1, 30000}};
// Both ends are inclusive and the parts cover the clip without a gap: 7 + 1 + 8 + 9 = 25 frames.
// {7, 7} is there because a part of one frame has no following frame to take its length from.
const FrameRange kParts[] = {{0, 6}, {7, 7}, {8, 15}, {16, 24}};

// Writes the frames with the index and time they have in the whole clip, not renumbered from zero.
// The sink gets the format of the whole clip too, even for a part.
void render(const std::string& output, const std::vector<Frame>& frames, FrameRange range) {
  FrameSink sink(output, kFormat);
  for (std::int64_t i = range.first; i <= range.last; ++i) sink.Write(frames[static_cast<std::size_t>(i)]);
  sink.Finish();
}

// The clips are compared as read back, not byte by byte, since two containers may hold the same
// frames in different bytes. A failed ASSERT here returns from this helper only; the calling test
// goes on.
void expect_same_clip(const std::string& whole, const std::string& joined) {
  const std::vector<Frame> expected = testing::read_all(whole);
  const std::vector<Frame> actual = testing::read_all(joined);
  // Must stop here on a mismatch, because the loop indexes both vectors by the expected size.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].index, expected[i].index);
    EXPECT_EQ(actual[i].pts, expected[i].pts) << "frame " << i;
    EXPECT_EQ(actual[i].duration, expected[i].duration) << "frame " << i;
    EXPECT_EQ(actual[i].rgba, expected[i].rgba) << "frame " << i;
  }
  FrameSource a(whole), b(joined);
  EXPECT_EQ(a.info().frame_rate, b.info().frame_rate);
  EXPECT_EQ(a.info().time_base, b.info().time_base);
}

// Renders one clip whole and again as the four parts of kParts, in the container given by the
// parameter. The tests derived from this fixture differ only in how they put the parts together.
class JoinedRanges : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::vector<Frame> frames = testing::pattern_clip(kFormat);
    // At 1/30000 s per tick, 1234 ticks are about 41.13 ms, so a container that counts in
    // milliseconds has to round the start.
    for (Frame& frame : frames) frame.pts += 1234;  // an input that starts late, off the millisecond grid
    whole_ = dir_ / (std::string("whole") + GetParam());
    render(whole_, frames, {0, kFormat.frame_count - 1});
    for (const FrameRange& range : kParts) {
      // Named after the first frame: part0, part7, part8 and part16, pushed in the order in which
      // they must be joined.
      parts_.push_back(dir_ / ("part" + std::to_string(range.first) + GetParam()));
      render(parts_.back(), frames, range);
    }
  }
  ScratchDir dir_;
  std::string whole_;
  std::vector<std::string> parts_;
};

TEST_P(JoinedRanges, ByJoinClipsEqualTheWholeRender) {
  const std::string joined = dir_ / (std::string("joined") + GetParam());
  JoinClips(parts_, joined);
  expect_same_clip(whole_, joined);
}

// Test names may not contain a dot, so the generator skips the first character: ".mov" becomes
// "mov".
INSTANTIATE_TEST_SUITE_P(Containers, JoinedRanges, ::testing::Values(".mov", ".mkv"),
                         [](const auto& test) { return std::string(test.param + 1); });

// The recipe for joining .mkv parts without quillmatte: FFmpeg's concat demuxer with stream copy.
// (It is not exact for .mov parts at rates like 29.97: it reads their length rounded to 1 ms.)
class JoinedMkvRanges : public JoinedRanges {};

TEST_P(JoinedMkvRanges, ByFFmpegConcatEqualTheWholeRender) {
  std::ofstream list(dir_ / "parts.txt");
  for (const std::string& part : parts_) list << "file '" << part << "'\n";
  // Closed before FFmpeg starts; lines still in the stream's buffer would be missing from the list
  // it reads.
  list.close();
  const std::string joined = dir_ / (std::string("concat") + GetParam());
  // "-safe 0" lets the concat demuxer accept the full paths in the list, which it refuses by
  // default.
  ASSERT_EQ(testing::run_program({"ffmpeg", "-v", "error", "-f", "concat", "-safe", "0", "-i", dir_ / "parts.txt", "-c",
                                  "copy", joined}),
            0);
  expect_same_clip(whole_, joined);
}

INSTANTIATE_TEST_SUITE_P(Containers, JoinedMkvRanges, ::testing::Values(".mkv"),
                         [](const auto& test) { return std::string(test.param + 1); });

// Parts of a sequence need no join step: files are numbered by the frame's index in the whole
// clip, so the parts fill one folder without colliding.
TEST(JoinedRanges, OfAPngSequenceAreTheWholeRendersFiles) {
  ScratchDir whole, split;
  const std::vector<Frame> frames = testing::pattern_clip(kFormat);
  render(whole / "out_%05d.png", frames, {0, kFormat.frame_count - 1});
  for (const FrameRange& range : kParts) render(split / "out_%05d.png", frames, range);
  // Compares the names first, so that the loop below finds each file in both folders.
  ASSERT_EQ(split.files(), whole.files());
  EXPECT_EQ(whole.files().front(), "out_00000.png");
  for (const std::string& name : whole.files()) {
    std::ifstream a(whole / name, std::ios::binary), b(split / name, std::ios::binary);
    // With both ends given, std::equal also fails when one file is merely longer than the other.
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {})) << name;
  }
}

// The whole way a split render takes: ranges read from a video with reordered frames, each written
// on its own, then joined.
class SplitRender : public ::testing::TestWithParam<const char*> {};

TEST_P(SplitRender, OfARealVideoEqualsTheWholeRender) {
  ScratchDir dir;
  const std::string input = dir / "input.mp4";
  testing::write_clip(input, {"mp4", "mpeg4", 26, 18, 40, 25, 8, 2});
  // Opens its own source and sink for each call, so that nothing carries over from one part to the
  // next, as with separate runs. Without a range it reads the input to its end.
  const auto render_range = [&](const std::string& output, std::optional<FrameRange> range) {
    FrameSource source(input);
    if (range) source.Seek(*range);
    FrameSink sink(output, source.info());
    Frame frame;
    while (source.Read(frame)) sink.Write(frame);
    sink.Finish();
  };
  const std::string whole = dir / (std::string("whole") + GetParam());
  render_range(whole, std::nullopt);
  std::vector<std::string> parts;
  // Together these cover the 40 frames of the input; the boundaries need not fall on key frames,
  // so a part may start at a frame that depends on earlier ones.
  for (const FrameRange range : {FrameRange{0, 13}, FrameRange{14, 14}, FrameRange{15, 31}, FrameRange{32, 39}}) {
    parts.push_back(dir / ("part" + std::to_string(range.first) + GetParam()));
    render_range(parts.back(), range);
  }
  const std::string joined = dir / (std::string("joined") + GetParam());
  JoinClips(parts, joined);
  expect_same_clip(whole, joined);
}

INSTANTIATE_TEST_SUITE_P(Containers, SplitRender, ::testing::Values(".mov", ".mkv"),
                         [](const auto& test) { return std::string(test.param + 1); });

TEST(JoinClips, RefusesPartsThatDoNotMatch) {
  ScratchDir dir;
  const std::vector<Frame> frames = testing::pattern_clip(kFormat);
  render(dir / "a.mov", frames, {0, 3});
  VideoInfo larger = kFormat;
  // 26 pixels wide against 24 in a.mov, with the same height and rate.
  larger.width += 2;
  FrameSink sink(dir / "b.mov", larger);
  sink.Write(testing::pattern_frame(larger.width, larger.height, 4));
  sink.Finish();
  EXPECT_THROW(JoinClips({dir / "a.mov", dir / "b.mov"}, dir / "joined.mov"), VideoError);
  EXPECT_THROW(JoinClips({dir / "a.mov"}, dir / "joined.avi"), VideoError);
  EXPECT_THROW(JoinClips({dir / "a.mov", dir / "missing.mov"}, dir / "joined.mov"), VideoError);
  // Checked after all three attempts: a refused join must leave no output behind, not even an
  // empty one.
  EXPECT_FALSE(std::filesystem::exists(dir / "joined.mov"));
  EXPECT_FALSE(std::filesystem::exists(dir / "joined.avi"));
}

// Parts that would not join into the whole render: refused before anything is written, naming the
// part.
struct BadJoin {
  const char* name;
  // The parts to join (made from part0 (frames 0-6), part7 (7), part8 (8-15), part16 (16-24)) and
  // the output, given the folder holding them.
  std::function<std::pair<std::vector<std::string>, std::string>(const ScratchDir&)> job;
  const char* names;  // the part or output the message names
  // A piece of the message that tells this refusal from the others, so a case cannot pass by
  // failing for another reason.
  const char* says;
  // Where the fault lies: the order or choice of parts is usage, a gap or a damaged part is input,
  // and writing over a part is output.
  Side side;
};

std::vector<std::string> in(const ScratchDir& dir, std::initializer_list<const char*> names) {
  std::vector<std::string> paths;
  for (const char* name : names) paths.push_back(dir / name);
  return paths;
}

const BadJoin kBadJoins[] = {
    {"OutOfOrder",
     [](const ScratchDir& dir) {
       // Part 0-6 comes after part 7, so the second one given is the one named.
       return std::pair{in(dir, {"part7.mkv", "part0.mkv"}), dir / "out.mkv"};
     },
     "part0.mkv", "overlap or are out of order", Side::kUsage},
    {"Overlapping",
     [](const ScratchDir& dir) {
       // part0_7 starts again at frame 0 after frame 7 has been reached. part8 would follow it
       // properly, so only part0_7 is to blame.
       return std::pair{in(dir, {"part0.mkv", "part7.mkv", "part0_7.mkv", "part8.mkv"}), dir / "out.mkv"};
     },
     "part0_7.mkv", "overlap or are out of order", Side::kUsage},
    {"WithAGap",
     [](const ScratchDir& dir) {
       // Frames 0-6 are followed by 8-15, which leaves out exactly frame 7.
       return std::pair{in(dir, {"part0.mkv", "part8.mkv"}), dir / "out.mkv"};
     },
     "part8.mkv", "frame 7 is missing between them", Side::kInput},
    {"GivenTwice",
     [](const ScratchDir& dir) {
       return std::pair{in(dir, {"part0.mkv", "part7.mkv", "part7.mkv"}), dir / "out.mkv"};
     },
     "part7.mkv", "is given twice", Side::kUsage},
    {"GivenTwiceUnderAnotherName",
     [](const ScratchDir& dir) {
       // A hard link has another name but is the same file, so comparing the paths as text would
       // miss it.
       std::filesystem::create_hard_link(dir / "part7.mkv", dir / "again.mkv");
       return std::pair{in(dir, {"part0.mkv", "part7.mkv", "again.mkv"}), dir / "out.mkv"};
     },
     "again.mkv", "is given twice", Side::kUsage},
    {"PartCutShort",
     [](const ScratchDir& dir) {
       const std::string whole = [&] {
         std::ifstream file(dir / "part8.mkv", std::ios::binary);
         return std::string(std::istreambuf_iterator<char>(file), {});
       }();
       // Keeps the first two thirds, so 900 bytes become 600: the file still begins as a proper
       // clip but ends early. The unnamed stream closes at the end of this statement, before the
       // join reads the file.
       std::ofstream(dir / "cut8.mkv", std::ios::binary) << whole.substr(0, whole.size() * 2 / 3);
       return std::pair{in(dir, {"part0.mkv", "part7.mkv", "cut8.mkv", "part16.mkv"}), dir / "out.mkv"};
     },
     "cut8.mkv", "is cut short", Side::kInput},
    {"OutputIsAPart",
     [](const ScratchDir& dir) {
       return std::pair{in(dir, {"part0.mkv", "part7.mkv"}), dir / "part7.mkv"};
     },
     "part7.mkv", "is one of the inputs", Side::kOutput},
    {"PartNotRenderedByTheHost",
     [](const ScratchDir& dir) {
       // Same picture size as the real parts, but not written through FrameSink, so it carries no
       // record of its place in a whole render.
       testing::write_clip(dir / "other.mkv", {"matroska", "ffv1", 24, 16, 5, 25, 1, 0});
       return std::pair{in(dir, {"other.mkv", "part7.mkv"}), dir / "out.mkv"};
     },
     "other.mkv", "does not say which frames", Side::kInput},
};

class RefusedJoin : public ::testing::TestWithParam<BadJoin> {};

TEST_P(RefusedJoin, NamesThePartAndWritesNothing) {
  ScratchDir dir;
  const std::vector<Frame> frames = testing::pattern_clip(kFormat);
  for (const FrameRange& range : kParts) render(dir / ("part" + std::to_string(range.first) + ".mkv"), frames, range);
  render(dir / "part0_7.mkv", frames, {0, 7});
  // Runs before the folder is listed, because some jobs add files of their own, such as again.mkv
  // or cut8.mkv.
  const auto [parts, output] = GetParam().job(dir);
  const std::vector<std::string> before = dir.files();
  // The size as text, or empty when there is no output yet. One comparison thus covers both an
  // output that must not appear and an existing part that must not be cut or overwritten.
  const std::string output_before =
      std::filesystem::exists(output) ? std::to_string(std::filesystem::file_size(output)) : "";
  try {
    JoinClips(parts, output);
    FAIL() << "joined";
  } catch (const VideoError& error) {
    EXPECT_NE(std::string(error.what()).find(dir / GetParam().names), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(GetParam().says), std::string::npos) << error.what();
    EXPECT_EQ(error.side(), GetParam().side) << error.what();
  }
  // The same names as before also means that no temporary file is left.
  EXPECT_EQ(dir.files(), before);
  EXPECT_EQ(std::filesystem::exists(output) ? std::to_string(std::filesystem::file_size(output)) : "", output_before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedJoin, ::testing::ValuesIn(kBadJoins),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(JoinClips, JoinedClipsJoinFurther) {
  ScratchDir dir;
  const std::vector<Frame> frames = testing::pattern_clip(kFormat);
  std::vector<std::string> parts;
  for (const FrameRange& range : kParts) {
    parts.push_back(dir / ("part" + std::to_string(range.first) + ".mov"));
    render(parts.back(), frames, range);
  }
  // A joined clip must itself record the frames it holds: 0-7 here and 8-24 below. Otherwise the
  // third join could not tell that they follow each other.
  JoinClips({parts[0], parts[1]}, dir / "first.mov");
  JoinClips({parts[2], parts[3]}, dir / "second.mov");
  JoinClips({dir / "first.mov", dir / "second.mov"}, dir / "joined.mov");
  render(dir / "whole.mov", frames, {0, kFormat.frame_count - 1});
  expect_same_clip(dir / "whole.mov", dir / "joined.mov");
}

}  // namespace
}  // namespace qm::video
