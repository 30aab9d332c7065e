// Outputs checked before anything is written: never one of the inputs however it is named, always
// in a folder that can be written, and long names that fit a file name written like any other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <functional>

#include "test_media.h"
#include "video/OutputCheck.h"

namespace qm::video {
namespace {

using testing::ScratchDir;

// One tick per frame: the time base is the inverse of the rate, which is why write_frames gives
// frame i the time i and the duration 1.
const VideoInfo kFormat{16, 12, 3, {25, 1}, {1, 25}};

// Writes `count` frames whatever frame_count in kFormat says; callers use 1, 2 and 3. A name with
// a number pattern gives one file per frame.
void write_frames(const std::string& output, std::int64_t count) {
  FrameSink sink(output, kFormat);
  for (std::int64_t i = 0; i < count; ++i) {
    Frame frame = testing::pattern_frame(kFormat.width, kFormat.height, i);
    frame.pts = i;
    frame.duration = 1;
    sink.Write(frame);
  }
  sink.Finish();
}

// The files of the input read from `input`, as a job collects them.
InputFiles files_of(const std::string& input) {
  InputFiles files;
  for (const std::string& file : FrameSource(input).Files()) files.Add(file);
  return files;
}

struct SameFileCase {
  const char* name;
  // A name inside the scratch folder; one with a number pattern makes the input a sequence of
  // files.
  const char* input;
  // Makes another name for the input (or returns it) and gives the output to check.
  std::function<std::string(const ScratchDir&, const std::string& input)> output;
};

// Each output reaches a file of the input by another way: the same text, another spelling, a link,
// or a single frame of a pattern. Comparing names as text would catch only the first of each kind.
const SameFileCase kSameFile[] = {
    {"SameName", "clip.mkv", [](const ScratchDir&, const std::string& input) { return input; }},
    {"OtherSpelling", "clip.mkv",
     [](const ScratchDir& dir, const std::string&) { return (dir.path() / "." / "clip.mkv").string(); }},
    {"SymbolicLink", "clip.mkv",
     [](const ScratchDir& dir, const std::string& input) {
       // The link's own path differs from the input's; it has to be followed to see that they are
       // one file.
       std::filesystem::create_symlink(input, dir / "link.mkv");
       return dir / "link.mkv";
     }},
    {"HardLink", "clip.mov",
     [](const ScratchDir& dir, const std::string& input) {
       // There is no link to follow here: both names are equal entries for one file, so only the
       // file's identity gives it away.
       std::filesystem::create_hard_link(input, dir / "other.mov");
       return dir / "other.mov";
     }},
    {"SamePattern", "seq_%03d.png", [](const ScratchDir&, const std::string& input) { return input; }},
    {"PatternSpelledOtherwise", "seq_%03d.png",
     [](const ScratchDir& dir, const std::string&) { return (dir.path() / "." / "seq_%03d.png").string(); }},
    {"OneFrameOfTheSequence", "seq_%03d.png",
     [](const ScratchDir& dir, const std::string&) { return dir / "seq_002.png"; }},
    {"SequenceFrameLinkedToTheInput", "single.png",
     [](const ScratchDir& dir, const std::string& input) {
       // Only the middle one of the files for frames 0-2 is the input, so checking the pattern
       // itself or just its first file would not be enough.
       std::filesystem::create_hard_link(input, dir / "out_0001.png");
       return dir / "out_%04d.png";
     }},
};

class OutputThatIsAnInput : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(OutputThatIsAnInput, IsRefusedAsAnOutputError) {
  const ScratchDir dir;
  const std::string input = dir / GetParam().input;
  // single.png has no number in its name and holds one picture; the other inputs get three frames,
  // numbered 0 to 2.
  write_frames(input, std::string(GetParam().input) == "single.png" ? 1 : 3);
  const std::string output = GetParam().output(dir, input);
  try {
    // The range matters for patterns: with {0, 2}, seq_%03d.png stands for seq_000.png to
    // seq_002.png.
    CheckOutput(output, files_of(input), {0, 2});
    FAIL() << "accepted " << output;
  } catch (const VideoError& error) {
    EXPECT_EQ(error.side(), Side::kOutput);
    EXPECT_NE(std::string(error.what()).find("is one of the inputs"), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputThatIsAnInput, ::testing::ValuesIn(kSameFile),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(OutputCheck, AcceptsOutputsBesideTheInputAndFramesItDoesNotHold) {
  const ScratchDir dir;
  write_frames(dir / "seq_%03d.png", 3);
  const InputFiles inputs = files_of(dir / "seq_%03d.png");
  EXPECT_NO_THROW(CheckOutput(dir / "out.mov", inputs, {0, 2}));
  // Frames 3-5 would be written to seq_003.png to seq_005.png, none of which the input holds.
  EXPECT_NO_THROW(CheckOutput(dir / "seq_%03d.png", inputs, {3, 5}));  // the pattern, past the input's files
  // Starting one frame earlier takes in seq_002.png, the input's last file, and that one overlap
  // is enough to refuse.
  EXPECT_THROW(CheckOutput(dir / "seq_%03d.png", inputs, {2, 5}), VideoError);
}

struct UnwritableCase {
  const char* name;
  std::function<std::string(const ScratchDir&)> output;
  // A piece of the reason expected in the message, next to the full output path.
  const char* says;
};

// The last case is one byte too long: NAME_MAX - 3 letters and the four of ".mov" make NAME_MAX +
// 1, which is 256 where NAME_MAX is 255.
const UnwritableCase kUnwritable[] = {
    {"MissingFolder", [](const ScratchDir& dir) { return dir / "missing/out.mov"; }, "No such file or directory"},
    {"UnderAFile",
     [](const ScratchDir& dir) {
       // A plain file stands where the output's folder should be, so the parent exists but cannot
       // hold anything.
       std::ofstream(dir / "plain") << "x";
       return dir / "plain/out.png";
     },
     "is not a folder"},
    {"FolderOfThatName",
     [](const ScratchDir& dir) {
       // The extension is a known one and the parent can be written; only the folder already using
       // the name is in the way.
       std::filesystem::create_directory(dir / "taken.mkv");
       return dir / "taken.mkv";
     },
     "a folder has that name"},
    {"NameLongerThanAFileName", [](const ScratchDir& dir) { return dir / (std::string(NAME_MAX - 3, 'n') + ".mov"); },
     "bytes long"},
};

class UnwritableOutput : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableOutput, IsRefusedNamingItAsAnOutputError) {
  const ScratchDir dir;
  const std::string output = GetParam().output(dir);
  // Listed after the case has made its own files, so the comparison at the end shows only what
  // CheckOutput itself leaves behind.
  const std::vector<std::string> before = dir.files();
  try {
    // No inputs are given, so the refusal cannot come from the output being one of them.
    CheckOutput(output, InputFiles{}, {0, 0});
    FAIL() << "accepted " << output;
  } catch (const VideoError& error) {
    EXPECT_EQ(error.side(), Side::kOutput);
    EXPECT_NE(std::string(error.what()).find(output), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(GetParam().says), std::string::npos) << error.what();
  }
  EXPECT_EQ(dir.files(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritableOutput, ::testing::ValuesIn(kUnwritable),
                         [](const auto& test) { return std::string(test.param.name); });

// A name no output can have is a mistake in the command, which no retry mends.
TEST(OutputCheck, RefusesANameOfNoKnownKindAsUsage) {
  const ScratchDir dir;
  // An unknown extension, none at all, and a device that can be written: the kind is judged by the
  // name, not by whether writing would work.
  for (const std::string& output : {dir / "out.avi", dir / "out", std::string("/dev/null")}) {
    try {
      CheckOutput(output, InputFiles{}, {0, 0});
      // Unlike FAIL, this does not leave the test, so the remaining names are still tried.
      ADD_FAILURE() << "accepted " << output;
    } catch (const VideoError& error) {
      EXPECT_EQ(error.side(), Side::kUsage) << error.what();
      EXPECT_NE(std::string(error.what()).find("unknown output type"), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(dir.files(), std::vector<std::string>{});
}

TEST(PreviewCheck, RefusesAnInputAnOutputFileAndOtherKinds) {
  const ScratchDir dir;
  write_frames(dir / "in.png", 1);
  const InputFiles inputs = files_of(dir / "in.png");
  // Accepted: a .png in an existing folder that is neither the input nor one of out_000.png to
  // out_004.png.
  EXPECT_NO_THROW(CheckPreview(dir / "preview.png", inputs, dir / "out_%03d.png", {0, 4}));
  // The first three name a place that cannot be used, which is an output error. The last two are
  // names no preview can have: another picture type, and a number pattern for what is a single
  // file.
  const std::pair<std::string, Side> refused[] = {{dir / "in.png", Side::kOutput},
                                                  {dir / "out_002.png", Side::kOutput},
                                                  {dir / "missing/preview.png", Side::kOutput},
                                                  {dir / "preview.jpg", Side::kUsage},
                                                  {dir / "p_%02d.png", Side::kUsage}};
  for (const auto& [preview, side] : refused) {
    try {
      CheckPreview(preview, inputs, dir / "out_%03d.png", {0, 4});
      ADD_FAILURE() << "accepted " << preview;
    } catch (const VideoError& error) {
      EXPECT_EQ(error.side(), side) << error.what();
    }
  }
}

// Names up to the longest a file may have are written through temporary names that fit as well.
class LongOutputName : public ::testing::TestWithParam<std::tuple<std::size_t, const char*>> {};

TEST_P(LongOutputName, IsWrittenAndLeavesNoTemporaryFile) {
  const ScratchDir dir;
  const auto [length, extension] = GetParam();
  const bool sequence = std::string(extension) == "_%05d.png";
  // The length that counts is that of the name on disk. The pattern "_%05d.png" has 9 characters
  // but is written as "_00000.png", which has 10.
  const std::size_t written_length = sequence ? std::string("_00000.png").size() : std::string(extension).size();
  // Fills up to the wanted length: for 255, ".mov" gets 251 letters in front and the sequence gets
  // 245.
  const std::string name = std::string(length - written_length, 'q') + extension;
  write_frames(dir / name, 2);
  const std::vector<std::string> files = dir.files();
  // Two frames make two files of a sequence but one clip; a leftover temporary file would raise
  // the count.
  ASSERT_EQ(files.size(), sequence ? 2u : 1u);
  for (const std::string& file : files) {
    EXPECT_EQ(file.size(), length);
    EXPECT_FALSE(file.starts_with(".")) << file;
  }
}

// The lengths sit at and just under the limit, where a temporary name made by adding to the final
// one would no longer fit.
INSTANTIATE_TEST_SUITE_P(Lengths, LongOutputName,
                         ::testing::Combine(::testing::Values(NAME_MAX - 9, NAME_MAX - 1, NAME_MAX),
                                            ::testing::Values(".mov", ".mkv", "_%05d.png")),
                         [](const auto& test) {
                           // Drops the leading dot or underscore. What is left of the pattern
                           // still has characters a test name may not contain, so it is replaced,
                           // giving names such as mov255 and sequence255.
                           std::string kind = std::get<1>(test.param) + 1;
                           if (kind == "%05d.png") kind = "sequence";
                           return kind + std::to_string(std::get<0>(test.param));
                         });

}  // namespace
}  // namespace qm::video
