// Bad inputs and outputs: one clear line, and never anything left under the output's final name.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "test_media.h"

namespace qm::video {
namespace {

using testing::ScratchDir;

// 16 x 12 pixels and 3 frames, at 25 per second with a time base of 1/25, so a pts equals a frame
// number. Most tests write fewer frames than stated.
const VideoInfo kFormat{16, 12, 3, {25, 1}, {1, 25}};

void write_bytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Runs `action`, expecting a one-line VideoError that names `path` and tells `says`.
template <typename Action>
void expect_one_line_error(Action action, const std::string& path, const std::string& says = "") {
  // ADD_FAILURE lets the caller carry on with its other checks, such as what is left in the
  // folder. An exception of another type is not caught here and fails the test.
  try {
    action();
    ADD_FAILURE() << "no error for " << path;
  } catch (const VideoError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    // An empty `says` is found in every message, so it asks for nothing beyond the path and the
    // single line.
    EXPECT_NE(message.find(says), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

// An empty `says` marks inputs whose reason is left open; their message must still name the file
// and stay on one line.
struct BadInput {
  const char* name;
  const char* file;
  void (*make)(const std::string& path);  // nothing: the file does not exist
  const char* says;                       // what the message tells, besides the file
};

// The bytes are read into the returned string before `dir` goes out of scope. Finish has to come
// first, as an unfinished sink leaves no good.png to read.
std::string valid_png_bytes() {
  ScratchDir dir;
  FrameSink sink(dir / "good.png", kFormat);
  sink.Write(testing::pattern_frame(kFormat.width, kFormat.height, 0));
  sink.Finish();
  std::ifstream file(dir / "good.png", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::string valid_mp4_bytes() {
  ScratchDir dir;
  testing::write_clip(dir / "good.mp4", {"mp4", "mpeg4", 32, 32, 10, 25, 5, 0});
  std::ifstream file(dir / "good.mp4", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// A YUV4MPEG2 stream of one 4 x 2 frame whose header states `size` ("W4 H2").
void write_y4m(const std::string& path, const std::string& size) {
  // A 4 x 2 picture in 4:2:0 takes 8 luma bytes and two chroma planes of 2 x 1, hence 12 bytes.
  // They stay the same whatever size the header claims.
  write_bytes(path, "YUV4MPEG2 " + size + " F25:1 Ip A1:1 C420jpeg\nFRAME\n" + std::string(12, '\x80'));
}

// A PNG signature and header chunk stating `width` x `height`, and nothing after.
std::string png_header(std::uint32_t width, std::uint32_t height) {
  // The explicit length is needed because the literal holds NUL bytes, at which a plain conversion
  // would stop. The 16 bytes are 8 of signature, 4 of chunk length (13) and 4 of chunk type.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // Each side goes out as four bytes, highest first: 30001 is 0x7531 and becomes 00 00 75 31.
  for (const std::uint32_t side : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((side >> shift) & 0xff);
  // Bit depth 8, colour type 6 (RGBA) and three zero method bytes complete the 13 bytes of the
  // chunk; the last four zeros fill the place of its checksum.
  return png + std::string("\x08\x06\0\0\0\0\0\0\0", 9);
}

const BadInput kBadInputs[] = {
    {"Missing", "nothing.mp4", nullptr, "No such file or directory"},
    {"MissingSequence", "nothing_%04d.png", nullptr, "No such file or directory"},
    {"Empty", "empty.mov", [](const std::string& path) { write_bytes(path, ""); }, "not a video"},
    {"RandomBytes", "noise.mp4",
     [](const std::string& path) {
       std::string noise(4096, '\0');
       // A formula instead of a random generator gives the same bytes on every run, beginning 13,
       // 151.
       for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
       write_bytes(path, noise);
     },
     "not a video"},
    {"TextNamedPng", "notes.png", [](const std::string& path) { write_bytes(path, "just some words\n"); }, ""},
    {"TruncatedPng", "cut.png",
     [](const std::string& path) {
       const std::string png = valid_png_bytes();
       write_bytes(path, png.substr(0, png.size() / 2));
     },
     ""},
    {"PngWithDamagedPixels", "damaged.png",
     [](const std::string& path) {
       std::string png = valid_png_bytes();
       // Starts beyond the signature and header chunk, which take 33 bytes, and stops before the
       // 12-byte end chunk. The file is thus still recognised as a PNG of the right size and only
       // its contents are spoiled.
       for (std::size_t i = 60; i < png.size() - 16; ++i) png[i] = static_cast<char>(png[i] ^ 0x5a);
       write_bytes(path, png);
     },
     ""},
    {"TruncatedMp4", "cut.mp4",
     [](const std::string& path) {
       const std::string mp4 = valid_mp4_bytes();
       write_bytes(path, mp4.substr(0, mp4.size() / 3));
     },
     "is truncated or damaged"},
    {"Mp4CutInItsHeader", "header.mp4",
     [](const std::string& path) {
       const std::string mp4 = valid_mp4_bytes();
       // Keeps at most 400 bytes from the index box's type onwards, so the index begins but breaks
       // off.
       write_bytes(path, mp4.substr(0, mp4.find("moov") + 400));
     },
     "is truncated or damaged"},
    {"Folder", "folder.mkv", [](const std::string& path) { std::filesystem::create_directory(path); }, ""},
    {"RawStreamOfNoWidth", "zero.y4m", [](const std::string& path) { write_y4m(path, "W0 H2"); },
     "has an impossible frame size 0x2"},
    {"RawStreamOfNegativeHeight", "negative.y4m", [](const std::string& path) { write_y4m(path, "W4 H-2"); },
     "has an impossible frame size 4x-2"},
    {"RawStreamTooLarge", "large.y4m", [](const std::string& path) { write_y4m(path, "W99999 H99999"); },
     "99999x99999 pixels, larger than the largest an editor accepts (30000 x 30000)"},
    {"PngTooWide", "wide.png", [](const std::string& path) { write_bytes(path, png_header(30001, 1)); },
     "30001x1 pixels, larger than the largest"},
    {"PngTooLarge", "large.png", [](const std::string& path) { write_bytes(path, png_header(65000, 65000)); },
     "65000x65000 pixels"},
    {"PngOfNoHeight", "flat.png", [](const std::string& path) { write_bytes(path, png_header(16, 0)); },
     "has an impossible frame size 16x0"},
};

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, AreRefusedWithOneLine) {
  ScratchDir dir;
  const std::string path = dir / GetParam().file;
  // Without a `make` the path stays absent, which is the case under test.
  if (GetParam().make) GetParam().make(path);
  // Only the constructor runs, so the refusal must come on opening and not at the first Read.
  expect_one_line_error([&] { FrameSource source(path); }, path, GetParam().says);
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadInputs, ::testing::ValuesIn(kBadInputs),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(BadInputs, AddressesAreTakenForLocalFileNames) {
  // Nothing listens on port 9; with a protocol this would be a network request.
  for (const std::string address : {"http://127.0.0.1:9/clip.mp4", "concat:a.mp4|b.mp4", "pipe:0"}) {
    // The try sits inside the loop so that every address is checked. The file system's own "No
    // such file" message shows that the text was looked up as a name, not parsed as a protocol.
    try {
      FrameSource source(address);
      ADD_FAILURE() << "opened " << address;
    } catch (const VideoError& error) {
      EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos) << error.what();
    }
  }
}

// Two video containers, a numbered image sequence and a single picture; each rule below must hold
// for all four.
const char* const kOutputs[] = {"out.mov", "out.mkv", "out_%05d.png", "out.png"};

class EveryOutput : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryOutput, InMissingFolderIsRefusedAtOnce) {
  ScratchDir dir;
  const std::string path = dir / (std::string("missing/") + GetParam());
  // Nothing is written: the constructor must already fail, so a long job does not learn of a bad
  // folder at its end.
  expect_one_line_error([&] { FrameSink sink(path, kFormat); }, path);
}

TEST_P(EveryOutput, UnderAFileIsRefusedAtOnce) {
  ScratchDir dir;
  write_bytes(dir / "plain", "x");
  // "plain" is a regular file, so the path has a parent that exists but cannot hold anything.
  const std::string path = dir / (std::string("plain/") + GetParam());
  expect_one_line_error([&] { FrameSink sink(path, kFormat); }, path);
}

TEST_P(EveryOutput, InReadOnlyFolderIsRefusedAtOnce) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  ScratchDir dir;
  std::filesystem::create_directory(dir / "locked");
  // The folder can be listed and entered but, lacking write permission, no file can be created in
  // it.
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const std::string path = dir / (std::string("locked/") + GetParam());
  expect_one_line_error([&] { FrameSink sink(path, kFormat); }, path);
}

TEST_P(EveryOutput, AbandonedBeforeFinishLeavesNothing) {
  ScratchDir dir;
  {
    FrameSink sink(dir / GetParam(), kFormat);
    sink.Write(testing::pattern_frame(kFormat.width, kFormat.height, 0));
  }
  // The inner scope has ended, so the sink's destructor has run without Finish. The message, with
  // its front(), is evaluated only when the folder is not empty.
  EXPECT_TRUE(dir.files().empty()) << dir.files().front();
}

TEST_P(EveryOutput, KilledMidWriteLeavesNothingUnderTheFinalName) {
  // The default ("fast") death test forks here, so the child writes into this very folder.
  ScratchDir dir;
  const std::string path = dir / GetParam();
  // SIGKILL ends the child without running destructors or exit handlers, so the sink cannot tidy
  // up. Whatever it had on disk at that moment stays for the parent to inspect.
  EXPECT_EXIT(
      {
        FrameSink sink(path, {kFormat.width, kFormat.height, 3, kFormat.frame_rate, kFormat.time_base});
        Frame frame = testing::pattern_frame(kFormat.width, kFormat.height, 0);
        frame.duration = 1;
        sink.Write(frame);
        ::kill(::getpid(), SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  const std::vector<std::string> left = dir.files();
  // An empty folder would pass the loop below without checking a name, so this first proves that
  // the child got as far as creating a file.
  ASSERT_FALSE(left.empty()) << "the child wrote nothing";
  for (const std::string& name : left) EXPECT_TRUE(name.starts_with(".") && name.ends_with(".part")) << name;
}

TEST_P(EveryOutput, WhoseNameIsTakenByAFolderFailsAtFinishAndCleansUp) {
  ScratchDir dir;
  const std::string path = dir / GetParam();
  // A sequence's first picture is out_00000.png, so that name is blocked; for the other outputs it
  // is the path itself.
  const std::string taken = std::string(GetParam()).find('%') != std::string::npos ? dir / "out_00000.png" : path;
  std::filesystem::create_directory(taken);
  {
    FrameSink sink(path, kFormat);
    sink.Write(testing::pattern_frame(kFormat.width, kFormat.height, 0));
    // The constructor and Write must still succeed with the name taken; the clash may surface only
    // in Finish, and the message names the blocked file rather than the pattern.
    expect_one_line_error([&] { sink.Finish(); }, taken);
  }
  // Checked after the sink is gone: the blocking folder is untouched and no temporary file remains
  // beside it.
  EXPECT_EQ(dir.files(), std::vector<std::string>{std::filesystem::path(taken).filename().string()});
}

TEST_P(EveryOutput, RefusesFramesOfAnotherSizeOrOutOfOrder) {
  ScratchDir dir;
  const std::string path = dir / GetParam();
  FrameSink sink(path, kFormat);
  // The refused frame must not spoil the sink, which has to accept a proper frame right after it.
  expect_one_line_error([&] { sink.Write(testing::pattern_frame(kFormat.width + 1, kFormat.height, 0)); }, path);
  Frame frame = testing::pattern_frame(kFormat.width, kFormat.height, 5);
  frame.pts = 5;
  sink.Write(frame);
  // Going back from 5 to 4 is the fault here. Only the exception type is checked, since a single
  // picture may refuse any second frame for another reason.
  frame.index = 4;
  frame.pts = 4;
  EXPECT_THROW(sink.Write(frame), VideoError);
}

TEST_P(EveryOutput, WithNoFrameWrittenFailsAndLeavesNothing) {
  ScratchDir dir;
  const std::string path = dir / GetParam();
  {
    FrameSink sink(path, kFormat);
    // Finish on an empty sink is an error, not an empty output.
    expect_one_line_error([&] { sink.Finish(); }, path);
  }
  EXPECT_TRUE(dir.files().empty());
}

INSTANTIATE_TEST_SUITE_P(Outputs, EveryOutput, ::testing::ValuesIn(kOutputs), [](const auto& test) {
  std::string name = test.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  // Test names may hold only letters, digits and underscores, so out_%05d.png becomes
  // out__05d_png. The four results must stay distinct.
  return name;
});

TEST(Output, OfUnknownTypeIsRefusedAndNothingIsCreated) {
  ScratchDir dir;
  // MP4 is accepted as an input but not as an output, and a number pattern does not make another
  // image type acceptable.
  for (const char* name : {"out.avi", "out", "out.mp4", "out_%05d.jpg"}) {
    expect_one_line_error([&] { FrameSink sink(dir / name, kFormat); }, dir / name);
  }
  EXPECT_TRUE(dir.files().empty());
}

TEST(Output, SinglePngRefusesASecondFrame) {
  ScratchDir dir;
  {
    FrameSink sink(dir / "one.png", kFormat);
    Frame frame = testing::pattern_frame(kFormat.width, kFormat.height, 0);
    sink.Write(frame);
    // Index and pts move on properly, so the refusal can only be about the number of frames.
    frame.index = 1;
    frame.pts = 1;
    expect_one_line_error([&] { sink.Write(frame); }, dir / "one.png");
  }
  // The first frame was accepted, yet without Finish it must not appear as one.png.
  EXPECT_TRUE(dir.files().empty());
}

}  // namespace
}  // namespace qm::video
