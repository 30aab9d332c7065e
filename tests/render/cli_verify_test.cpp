// `quillmatte verify` and `render --skip-existing`: which frames an output lacks, and a rerun that
// renders those and no others.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <opencv2/imgcodecs.hpp>

#include "render_support.h"

using namespace render_test;
using qm::video::testing::ScratchDir;

namespace {

constexpr int kClipFrames = 8;

std::string Clip() { return DataFile("render/street.mp4"); }

ProgramRun RenderTo(const std::string& output, std::vector<std::string> more = {}) {
  std::vector<std::string> arguments{"render", Clip(), "-o", output, "--recognizer", "saliency"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return Quillmatte(arguments);
}

ProgramRun Verify(const std::string& output, std::vector<std::string> more = {}) {
  std::vector<std::string> arguments{"verify", output, "--input", Clip()};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return Quillmatte(arguments);
}

std::string Frame(const ScratchDir& dir, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "f_%03d.png", frame);
  return dir / name;
}

// Each file's inode and modification time, by name.
std::map<std::string, std::pair<ino_t, std::int64_t>> Identities(const ScratchDir& dir) {
  std::map<std::string, std::pair<ino_t, std::int64_t>> found;
  for (const std::string& name : dir.files()) {
    struct stat status {};
    ::stat((dir / name).c_str(), &status);
    found[name] = {status.st_ino, status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec};
  }
  return found;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Truncate(const std::string& path, double kept) {
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(std::filesystem::file_size(path) * kept));
}

// A whole sequence, then a frame deleted, one cut short, one of another size and one beyond the
// input's last frame: verify names them, and a rerun with --skip-existing renders exactly the
// three it lacks, the same as before, leaving every other file as it was.
TEST(VerifySequence, NamesMissingDamagedAndExtraFramesAndSkipExistingRestoresThem) {
  const ScratchDir dir;
  const std::string pattern = dir / "f_%03d.png";
  ASSERT_EQ(RenderTo(pattern).exit_code, 0);
  ProgramRun run = Verify(pattern);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "complete\n");

  std::map<int, std::string> whole;
  for (const int frame : {2, 3, 7}) whole[frame] = Contents(Frame(dir, frame));
  std::filesystem::remove(Frame(dir, 2));
  Truncate(Frame(dir, 3), 0.9);
  ASSERT_TRUE(cv::imwrite(Frame(dir, 7), cv::Mat(12, 16, CV_8UC4, cv::Scalar(0, 0, 0, 255))));
  std::filesystem::copy_file(Frame(dir, 0), Frame(dir, kClipFrames + 1));
  run = Verify(pattern);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.out, "missing: 2-3,7\nextra: 9\n");
  EXPECT_EQ(Verify(pattern, {"--frames", "4-6"}).out, "extra: 9\n");

  std::filesystem::remove(Frame(dir, kClipFrames + 1));
  const auto before = Identities(dir);
  run = RenderTo(pattern, {"--skip-existing"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("progress: 100% (3/3 frames)\n"), std::string::npos) << run.err;
  const auto after = Identities(dir);
  for (const auto& [name, identity] : before) {
    if (name != "f_003.png" && name != "f_007.png") {
      EXPECT_EQ(after.at(name), identity) << name << " was written again";
    }
  }
  for (const auto& [frame, contents] : whole) EXPECT_EQ(Contents(Frame(dir, frame)), contents) << frame;
  EXPECT_EQ(Verify(pattern).out, "complete\n");
  EXPECT_EQ(RenderTo(pattern, {"--skip-existing"}).exit_code, 0);
  EXPECT_EQ(Identities(dir), after) << "a rerun with nothing missing wrote files";
}

// A clip checked against the range it was rendered from: complete; against another range, or cut
// short, it lacks frames; with more frames than the range, it has extra ones.
TEST(VerifyClip, ChecksFrameCountAndTiming) {
  const ScratchDir dir;
  for (const std::string extension : {".mkv", ".mov"}) {
    SCOPED_TRACE(extension);
    const std::string part = dir / ("part" + extension);
    ASSERT_EQ(RenderTo(part, {"--frames", "2-6"}).exit_code, 0);
    ProgramRun run = Verify(part, {"--frames", "2-6"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "complete\n");
    EXPECT_EQ(Verify(part, {"--frames", "2-5"}).out, "extra: 6\n");
    run = Verify(part);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "missing: 0-7\n");
  }
  // .mkv cut short keeps the frames before the cut; .mov keeps its index at the end, so nothing.
  Truncate(dir / "part.mkv", 0.6);
  const ProgramRun cut = Verify(dir / "part.mkv", {"--frames", "2-6"});
  EXPECT_EQ(cut.exit_code, 1);
  EXPECT_TRUE(cut.out == "missing: 5-6\n" || cut.out == "missing: 4-6\n") << cut.out;
  Truncate(dir / "part.mov", 0.6);
  EXPECT_EQ(Verify(dir / "part.mov", {"--frames", "2-6"}).out, "missing: 2-6\n");
}

// A PNG of `side` x `side` transparent black pixels, small on disk however many it states.
void WriteBlackPng(const std::string& path, std::uint32_t side) {
  std::ofstream file(path, std::ios::binary);
  const auto chunk = [&](const char* type, const std::string& data) {
    const auto big_endian = [](std::uint32_t value) {
      return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                         static_cast<char>(value)};
    };
    const std::string typed = type + data;
    file << big_endian(static_cast<std::uint32_t>(data.size())) << typed
         << big_endian(static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
  };
  file << "\x89PNG\r\n\x1a\n";
  std::string header;
  for (int shift : {24, 16, 8, 0}) header += static_cast<char>(side >> shift);
  header += header + std::string("\x08\x06\0\0\0", 5);
  chunk("IHDR", header);
  // Each row: filter 0, then its samples, all 0.
  z_stream stream{};
  deflateInit(&stream, Z_BEST_COMPRESSION);
  std::vector<Bytef> row(1 + 4 * static_cast<std::size_t>(side), 0);
  std::string compressed;
  std::vector<Bytef> out(1 << 16);
  for (std::uint32_t y = 0; y <= side; ++y) {
    stream.next_in = row.data();
    stream.avail_in = y < side ? static_cast<uInt>(row.size()) : 0;
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, y < side ? Z_NO_FLUSH : Z_FINISH);
      compressed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  chunk("IDAT", compressed);
  chunk("IEND", "");
}

// Peak resident memory of `quillmatte ARGUMENTS...`, in KiB.
long PeakMemoryOf(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{QUILLMATTE_PROGRAM};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const pid_t child = qm::video::testing::start_program(command);
  int status = 0;
  struct rusage usage {};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return -1;
  return usage.ru_maxrss;
}

// verify (and so --skip-existing, which asks the same of each frame) reads a frame's size from its
// header: a frame of 8000 x 8000 pixels in a few hundred kilobytes, which would take half a
// gigabyte to decode, costs no more than a frame that is not there.
TEST(VerifySequence, NeverDecodesAFrameOfAnotherSize) {
  const ScratchDir dir;
  const std::string pattern = dir / "f_%03d.png";
  const long without = PeakMemoryOf({"verify", pattern, "--input", Clip()});
  WriteBlackPng(Frame(dir, 0), 8000);
  ASSERT_LT(std::filesystem::file_size(Frame(dir, 0)), 1u << 20);
  const long with = PeakMemoryOf({"verify", pattern, "--input", Clip()});
  ASSERT_GT(without, 0);
  EXPECT_LT(with - without, 64 * 1024) << "peak " << with << " KiB against " << without << " KiB";
  EXPECT_EQ(Verify(pattern).out, "missing: 0-7\n");
}

struct VerifyError {
  const char* name;
  std::vector<std::string> arguments;  // after "verify"; "DIR/" is the scratch folder
  const char* says;
  int exit;
};

class VerifyErrors : public testing::TestWithParam<VerifyError> {};

TEST_P(VerifyErrors, RefuseWithTheirStatus) {
  const ScratchDir dir;
  std::vector<std::string> arguments{"verify"};
  for (std::string argument : GetParam().arguments) {
    if (argument.rfind("DIR/", 0) == 0) argument = dir / argument.substr(4);
    if (argument == "CLIP") argument = Clip();
    arguments.push_back(argument);
  }
  const ProgramRun run = Quillmatte(arguments);
  EXPECT_EQ(run.exit_code, GetParam().exit) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
}

const VerifyError kVerifyErrors[] = {
    {"NoInput", {"DIR/f_%03d.png"}, "expected --input INPUT", 2},
    {"FramesBeyondTheInput", {"DIR/f_%03d.png", "--input", "CLIP", "--frames", "5-8"}, "lies beyond", 2},
    {"InputMissing", {"DIR/f_%03d.png", "--input", "DIR/none.mp4"}, "none.mp4", 3},
    {"OnePng", {"DIR/one.png", "--input", "CLIP"}, "not one .png", 2},
    {"PatternNamingEveryFrameAlike", {"DIR/f_%030d.png", "--input", "CLIP"}, "gives every frame the same file name", 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, VerifyErrors, testing::ValuesIn(kVerifyErrors),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST(SkipExisting, IsForPngSequencesOnly) {
  const ScratchDir dir;
  const ProgramRun run = RenderTo(dir / "out.mov", {"--skip-existing"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("--skip-existing is for PNG sequence outputs"), std::string::npos) << run.err;
  EXPECT_TRUE(dir.files().empty());
}

}  // namespace
