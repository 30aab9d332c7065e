// Inputs with frames missing or damaged: every such frame is listed by its number, the frames that
// decode still come with their own numbers, and oversized or missing pictures are named.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "test_media.h"

namespace qm::video {
namespace {

using testing::ScratchDir;

// Binary mode keeps the bytes exact, as the callers patch them at fixed offsets. A file that
// cannot be opened gives an empty string.
std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the bytes
// can be read back at once.
void write_contents(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void write_pattern_clip(const std::string& path, const VideoInfo& format) {
  FrameSink sink(path, format);
  for (const Frame& frame : testing::pattern_clip(format)) sink.Write(frame);
  sink.Finish();
}

// Frames are 24 x 16 at 25 per second with a time base of 1/25, so one tick is one frame.
void write_ffv1(const std::string& path, std::int64_t frames) {
  write_pattern_clip(path, {24, 16, frames, {25, 1}, {1, 25}});
}

// `damaged` must be ascending, must not be empty and must not start with 0: the range test takes
// its front() and also seeks to the frame before it. The first '%' in `report` stands for the
// path, known only once the scratch folder exists.
struct DamageCase {
  const char* name;
  std::function<void(const std::string& path)> make;
  const char* file;
  std::int64_t frame_count;
  std::vector<std::int64_t> damaged;
  const char* report;
};

const DamageCase kDamage[] = {
    {"MatroskaCutShort",
     [](const std::string& path) {
       write_ffv1(path, 6);
       // Packets 0 and 1 stay, so frames 2 to 5 are lost, while the expected count remains the 6
       // of the whole clip.
       testing::cut_before_packet(path, 2);
     },
     "cut.mkv",
     6,
     {2, 3, 4, 5},
     "frames 2-5 of \"%\" are missing or do not decode"},
    {"Mp4CutShort",
     [](const std::string& path) {
       const std::string whole = path + ".whole.mp4";
       testing::write_clip(whole, {"mp4", "mpeg4", 32, 32, 10, 25, 5, 0});
       // faststart moves the MP4 index ahead of the media data. Without that, cutting the tail
       // could take the index away and the file would not open at all. A failed assertion here
       // leaves only this lambda, not the test.
       ASSERT_EQ(
           testing::run_program({"ffmpeg", "-v", "error", "-i", whole, "-c", "copy", "-movflags", "+faststart", path}),
           0);
       std::filesystem::remove(whole);
       testing::cut_before_packet(path, 7);
     },
     "cut.mp4",
     10,
     {7, 8, 9},
     "frames 7-9 of \"%\" are missing or do not decode"},
    {"FrameDamagedInTheMiddle",
     [](const std::string& path) {
       testing::write_clip(path, {"avi", "mjpeg", 32, 32, 6, 25, 1, 0});
       const auto places = testing::packet_places(path);
       std::string bytes = contents(path);
       const auto [start, size] = places.at(3);
       // Overwriting in place keeps the file's length and the offsets of the other packets, so
       // only frame 3 is lost.
       for (std::int64_t i = start; i < start + size; ++i) bytes[static_cast<std::size_t>(i)] = '\0';
       write_contents(path, bytes);
     },
     "hole.avi",
     6,
     {3},
     "frame 3 of \"%\" is missing or does not decode"},
};

class DamagedInput : public ::testing::TestWithParam<DamageCase> {};

// Reads to the end and compares three views of the same damage: the numbers of the frames that
// came, the list of those that did not, and the report's wording.
TEST_P(DamagedInput, ListsEveryDamagedFrameAndReadsTheOthersInPlace) {
  const ScratchDir dir;
  const std::string path = dir / GetParam().file;
  GetParam().make(path);
  FrameSource source(path);
  EXPECT_EQ(source.info().frame_count, GetParam().frame_count);
  std::vector<std::int64_t> read;
  Frame frame;
  while (source.Read(frame)) read.push_back(frame.index);
  // The complement of `damaged`: for {3} of 6 frames it is 0, 1, 2, 4, 5, so a frame after the
  // hole must keep its own number rather than move up.
  std::vector<std::int64_t> expected;
  for (std::int64_t i = 0; i < GetParam().frame_count; ++i)
    if (std::find(GetParam().damaged.begin(), GetParam().damaged.end(), i) == GetParam().damaged.end())
      expected.push_back(i);
  EXPECT_EQ(read, expected);
  EXPECT_EQ(source.DamagedFrames(), GetParam().damaged);
  std::string report = GetParam().report;
  report.replace(report.find('%'), 1, path);
  EXPECT_EQ(source.DamageReport(), report);
}

TEST_P(DamagedInput, ListsDamagedFramesOfARangeOnly) {
  const ScratchDir dir;
  const std::string path = dir / GetParam().file;
  GetParam().make(path);
  FrameSource source(path);
  const std::int64_t first_damaged = GetParam().damaged.front();
  const std::int64_t last = GetParam().frame_count - 1;
  // The ranges end just before the damage, end on its first frame, start on it, and span the whole
  // clip. With frame 3 of 6 damaged they are 0-2, 2-3, 3-5 and 0-5, expecting nothing, then {3}
  // three times.
  for (const FrameRange range : {FrameRange{0, first_damaged - 1}, FrameRange{first_damaged - 1, first_damaged},
                                 FrameRange{first_damaged, last}, FrameRange{0, last}}) {
    // One source serves all four ranges, so each Seek, also a backward one, must drop the damage
    // listed for the range before.
    source.Seek(range);
    Frame frame;
    // A range starting on the damage may hold no frame that decodes, so Read is not called for it.
    // In the others the first frame is whole and must come.
    ASSERT_TRUE(range.first == first_damaged || source.Read(frame));
    // Damage past the frame just read is expected in the list too, so the rest of the range has to
    // be gone through first.
    source.SkipRest();
    std::vector<std::int64_t> expected;
    for (const std::int64_t damaged : GetParam().damaged)
      if (damaged >= range.first && damaged <= range.last) expected.push_back(damaged);
    EXPECT_EQ(source.DamagedFrames(), expected) << range.first << "-" << range.last;
    EXPECT_EQ(source.DamageReport().empty(), expected.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, DamagedInput, ::testing::ValuesIn(kDamage),
                         [](const auto& test) { return std::string(test.param.name); });

// The counterpart of the damage cases: a complete clip must give an empty list and an empty
// report.
TEST(DamagedInput, WholeInputsListNothing) {
  const ScratchDir dir;
  write_ffv1(dir / "whole.mkv", 6);
  FrameSource source(dir / "whole.mkv");
  source.SkipRest();
  EXPECT_TRUE(source.DamagedFrames().empty());
  EXPECT_EQ(source.DamageReport(), "");
}

// FFmpeg looks for a sequence's last image by numbers that double: a gap makes it stop early (2
// of 0-5 missing) or fail to read an image it counted (3 of 0-4 missing).
class SequenceWithAGap : public ::testing::TestWithParam<std::pair<int, const char*>> {};

// The constructor itself must throw, before any frame is read, and the message must match in full.
// FAIL returns from the test instead of throwing, so the handler does not catch it.
TEST_P(SequenceWithAGap, NamesTheMissingFile) {
  const ScratchDir dir;
  const auto [count, missing] = GetParam();
  write_pattern_clip(dir / "seq_%03d.png", {8, 6, count, {25, 1}, {1, 25}});
  std::filesystem::remove(dir / missing);
  try {
    FrameSource source(dir / "seq_%03d.png");
    FAIL() << "opened a sequence with a gap";
  } catch (const VideoError& error) {
    EXPECT_EQ(std::string(error.what()),
              "\"" + dir / missing + "\" is missing from the sequence \"" + dir / "seq_%03d.png" + "\"");
  }
}

INSTANTIATE_TEST_SUITE_P(Gaps, SequenceWithAGap,
                         ::testing::Values(std::pair{6, "seq_002.png"}, std::pair{5, "seq_003.png"}),
                         [](const auto& test) {
                           // Character 6 of "seq_002.png" is the last digit of its number, which
                           // gives the name Missing2.
                           return std::string("Missing") + std::to_string(test.param.second[6] - '0');
                         });

TEST(ImageSequence, RefusesAnOversizedPictureNamingItsFile) {
  const ScratchDir dir;
  write_pattern_clip(dir / "seq_%03d.png", {8, 6, 4, {25, 1}, {1, 25}});
  // The third image states 40000 x 6 pixels (its data would never fill them).
  std::string png = contents(dir / "seq_002.png");
  // A PNG's width is big-endian in bytes 16 to 19, after the signature, chunk length and chunk
  // type. 40000 is 0x9C40, so bytes 18 and 19 become 0x9C and 0x40; the two above are already zero
  // for a width of 8.
  png[18] = static_cast<char>(40000 >> 8);
  png[19] = static_cast<char>(40000 & 0xff);
  write_contents(dir / "seq_002.png", png);
  try {
    // read_all goes through the whole sequence, as the first two images are of ordinary size and
    // opening alone need not reach the third.
    testing::read_all(dir / "seq_%03d.png");
    FAIL() << "read the oversized picture";
  } catch (const VideoError& error) {
    EXPECT_NE(std::string(error.what()).find("\"" + dir / "seq_002.png" + "\" has pictures of 40000x6 pixels"),
              std::string::npos)
        << error.what();
  }
}

TEST(VideoStream, WiderThanTheLargestPictureIsRefused) {
  const ScratchDir dir;
  // Just over the 30000 limit in width, and only 2 pixels high to keep the clip small.
  write_pattern_clip(dir / "wide.mkv", {30002, 2, 1, {25, 1}, {1, 25}});
  try {
    FrameSource source(dir / "wide.mkv");
    FAIL() << "opened a 30002 pixels wide video";
  } catch (const VideoError& error) {
    EXPECT_NE(std::string(error.what()).find("30002x2 pixels, larger than the largest an editor accepts"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace qm::video
