// Temporary names: they always fit a file name, and the temporary files of an output whose writer
// is gone are removed by the next writer of that output, and only those.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>

#include "test_media.h"
#include "video/TempNames.h"

namespace qm::video {
namespace {

using testing::ScratchDir;

const VideoInfo kFormat{16, 12, 3, {25, 1}, {1, 25}};

// The id of a process that has ended (and been waited for).
pid_t gone_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A temporary file of `final_name` as a writer with `pid` on the host tagged `host` names it.
std::string temp_file(const ScratchDir& dir, const std::string& final_name, pid_t pid,
                      const std::string& host = HostTag()) {
  const std::string name = "." + TempStem(final_name) + "." + host + "-" + std::to_string(pid) + "-0-42.part";
  std::ofstream(dir / name) << "partial";
  return name;
}

TEST(TempNames, FitAFileNameAndReadBack) {
  for (const std::size_t length :
       {std::size_t{1}, std::size_t{200}, std::size_t{NAME_MAX - 20}, std::size_t{NAME_MAX}}) {
    const std::string name = std::string(length, 'x');
    const std::string path = std::filesystem::path(FreshTempPath("/tmp/" + name)).filename().string();
    EXPECT_LE(path.size(), static_cast<std::size_t>(NAME_MAX)) << length;
    const std::optional<TempName> parsed = ParseTempName(path);
    ASSERT_TRUE(parsed) << path;
    EXPECT_EQ(parsed->stem, TempStem(name));
    EXPECT_EQ(parsed->writer, ::getpid());
    EXPECT_TRUE(parsed->this_host);
    if (TempStem(name) != name) {
      EXPECT_TRUE(name.starts_with(parsed->stem.substr(0, parsed->stem.rfind('~'))));
    }
  }
  // Names that differ only past the cut have different stems.
  EXPECT_NE(TempStem(std::string(NAME_MAX - 1, 'x') + "a"), TempStem(std::string(NAME_MAX - 1, 'x') + "b"));
  // A character of two bytes is not cut in two: "a" and whole "é"s are kept.
  std::string accented = "a";
  for (int i = 0; i < 120; ++i) accented += "\xc3\xa9";
  const std::string stem = TempStem(accented + ".mov");
  ASSERT_NE(stem.rfind('~'), std::string::npos);
  EXPECT_EQ(stem.rfind('~') % 2, 1u) << stem;
  for (const char* other : {"clip.mov", ".clip.mov.part", ".clip.mov.12.part", ".clip.mov.a-1-2.part",
                            ".clip.mov.0badc0de-1-2.part", ".clip.mov.0BADC0DE-1-2-3.part"})
    EXPECT_FALSE(ParseTempName(other)) << other;
  // Another machine's file, and one written before names carried the host.
  const std::string elsewhere = HostTag() == "0badc0de" ? "0badc0df" : "0badc0de";
  EXPECT_FALSE(ParseTempName(".clip.mov." + elsewhere + "-12-0-3.part")->this_host);
  EXPECT_TRUE(ParseTempName(".clip.mov.12-0-3.part")->this_host);
}

struct StaleCase {
  const char* name;
  const char* output;
  std::vector<std::string> ours;    // final names whose temporary files belong to the output
  std::vector<std::string> others;  // final names of other outputs in the same folder
};

const std::string kLong(NAME_MAX - 14, 'L');

const StaleCase kStale[] = {
    {"Clip", "out.mov", {"out.mov"}, {"out.mkv", "out.mov.mov", "xout.mov"}},
    {"Sequence",
     "out_%05d.png",
     {"out_00000.png", "out_00017.png", "out_%05d.png"},
     {"out_.png", "out_0001x.png", "in_00001.png"}},
    {"LongSequence", nullptr, {kLong + "_00003.png", kLong + "_00004.png"}, {"K" + kLong + "_00003.png"}},
};

class StaleTempFiles : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleTempFiles, OfTheOutputAreRemovedWhenItsWriterIsGone) {
  const ScratchDir dir;
  const std::string output = GetParam().output ? GetParam().output : kLong + "_%05d.png";
  const pid_t gone = gone_process();
  std::vector<std::string> expected;  // what is left: files of living writers and of other outputs
  for (const std::string& name : GetParam().ours) {
    temp_file(dir, name, gone);
    expected.push_back(temp_file(dir, name, ::getpid()));
  }
  for (const std::string& name : GetParam().others) expected.push_back(temp_file(dir, name, gone));
  // A writer on another machine sharing the folder: its process id means nothing here.
  const std::string elsewhere = HostTag() == "0badc0de" ? "0badc0df" : "0badc0de";
  for (const std::string& name : GetParam().ours) expected.push_back(temp_file(dir, name, gone, elsewhere));
  std::sort(expected.begin(), expected.end());

  RemoveStaleTempFiles(dir / output);
  EXPECT_EQ(dir.files(), expected);
}

INSTANTIATE_TEST_SUITE_P(Outputs, StaleTempFiles, ::testing::ValuesIn(kStale),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(StaleTempFiles, AreRemovedByTheNextSinkOfTheSameOutput) {
  const ScratchDir dir;
  const std::string left = temp_file(dir, "out_00002.png", gone_process());
  FrameSink sink(dir / "out_%05d.png", kFormat);
  EXPECT_FALSE(std::filesystem::exists(dir / left));
}

}  // namespace
}  // namespace qm::video
