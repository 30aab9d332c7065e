// Names of pictures: a sequence pattern must name distinct frames distinctly, and a file whose name
// merely looks like a pattern is read by that name.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "test_media.h"
#include "video/OutputCheck.h"
#include "video/SequenceNames.h"

namespace qm::video {
namespace {

using testing::ScratchDir;

const VideoInfo kFormat{16, 12, 3, {25, 1}, {1, 25}};

void write_picture(const std::string& path, std::int64_t index) {
  FrameSink sink(path, kFormat, SinkOptions{16});
  sink.Write(testing::pattern_frame(kFormat.width, kFormat.height, index));
  sink.Finish();
}

void expect_usage_error(const std::function<void()>& use, const std::string& pattern) {
  try {
    use();
    ADD_FAILURE() << "accepted " << pattern;
  } catch (const VideoError& error) {
    EXPECT_EQ(error.side(), Side::kUsage) << error.what();
    EXPECT_NE(std::string(error.what()).find("gives every frame the same file name"), std::string::npos)
        << error.what();
  }
}

struct FieldCase {
  const char* pattern;
  bool distinct;
};

// FFmpeg keeps 19 characters of a formatted number: a wider field drops the digits that differ.
const FieldCase kFields[] = {
    {"f_%d.png", true},     {"f_%05d.png", true},    {"f_%019d.png", true},  {"f_%020d.png", false},
    {"f_%030d.png", false}, {"f_%0200d.png", false}, {"%025d_f.png", false},
};

class FieldWidth : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldWidth, OnlyDistinctNamesAreAcceptedAsOutputsAndInputs) {
  const ScratchDir dir;
  const std::string pattern = dir / GetParam().pattern;
  if (GetParam().distinct) {
    EXPECT_EQ(OutputKindOf(pattern), OutputKind::kPngSequence);
    EXPECT_NE(SequenceFileName(pattern, 10), SequenceFileName(pattern, 11));
    EXPECT_NE(SequenceFileName(pattern, 2147483646), SequenceFileName(pattern, 2147483647));
    return;
  }
  expect_usage_error([&] { OutputKindOf(pattern); }, pattern);
  expect_usage_error([&] { FrameSink sink(pattern, kFormat); }, pattern);
  // Frames written under the one name they would share: as an input the pattern is refused too.
  write_picture(SequenceFileName(pattern, 0), 0);
  expect_usage_error([&] { FrameSource source(pattern); }, pattern);
  EXPECT_EQ(dir.files().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Patterns, FieldWidth, ::testing::ValuesIn(kFields));

// An existing file named with a '%' is read as itself, even where the pattern's own files exist.
TEST(LiteralName, AnExistingFileIsReadByItsName) {
  const ScratchDir dir;
  for (const char* name : {"a%d.png", "b%03d.png", "100%.png"}) {
    SCOPED_TRACE(name);
    write_picture(dir / "picture.png", 7);
    std::filesystem::rename(dir / "picture.png", dir / name);
    const std::vector<Frame> frames = testing::read_all(dir / name);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].rgba, testing::pattern_frame(kFormat.width, kFormat.height, 7).rgba);
    EXPECT_EQ(FrameSource(dir / name).Files(), std::vector<std::string>{dir / name});
  }
  write_picture(dir / "a0.png", 1);
  write_picture(dir / "a1.png", 2);
  const std::vector<Frame> frames = testing::read_all(dir / "a%d.png");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].rgba, testing::pattern_frame(kFormat.width, kFormat.height, 7).rgba);
  // Without the file, the name is the pattern of the two others.
  std::filesystem::remove(dir / "a%d.png");
  EXPECT_EQ(testing::read_all(dir / "a%d.png").size(), 2u);
}

}  // namespace
}  // namespace qm::video
