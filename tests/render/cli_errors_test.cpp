// `quillmatte render` and `quillmatte join` on bad input: one line on standard error, a non-zero
// exit, and nothing left in the output's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <ostream>

#include "render_support.h"

using namespace render_test;

namespace {

struct ErrorCase {
  const char* name;
  // The command and its arguments, given the scratch folder (which the case may prepare).
  std::function<std::vector<std::string>(const qm::video::testing::ScratchDir&)> arguments;
  const char* says;  // part of the message
};

// Test names show the case by its name.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

std::string Clip() { return DataFile("render/street.mp4"); }

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

const ErrorCase kCases[] = {
    {"missing_input", [](const auto& dir) { return std::vector<std::string>{"render", dir / "absent.mp4", "-o", dir / "out.mov"}; },
     "absent.mp4"},
    {"input_that_does_not_decode",
     [](const auto& dir) {
       WriteText(dir / "junk.mp4", std::string(4096, 'j'));
       return std::vector<std::string>{"render", dir / "junk.mp4", "-o", dir / "out.mov"};
     },
     "junk.mp4"},
    {"unknown_output_extension",
     [](const auto& dir) { return std::vector<std::string>{"render", Clip(), "-o", dir / "out.xyz"}; }, "out.xyz"},
    {"control_above_range",
     [](const auto& dir) { return std::vector<std::string>{"render", Clip(), "-o", dir / "out.mov", "--mask-blur", "101"}; },
     "--mask-blur"},
    {"control_below_range",
     [](const auto& dir) { return std::vector<std::string>{"render", Clip(), "-o", dir / "out.mov", "--flicker-blur", "-1"}; },
     "--flicker-blur"},
    {"control_not_a_number",
     [](const auto& dir) { return std::vector<std::string>{"render", Clip(), "-o", dir / "out.mov", "--mask-shrink", "2.5"}; },
     "--mask-shrink"},
    {"unknown_recognizer",
     [](const auto& dir) { return std::vector<std::string>{"render", Clip(), "-o", dir / "out.mov", "--recognizer", "cats"}; },
     "--recognizer"},
    {"unwritable_output",
     [](const auto& dir) {
       WriteText(dir / "plain_file", "not a folder");
       return std::vector<std::string>{"render", Clip(), "-o", dir / "plain_file/out.mov", "--recognizer", "saliency"};
     },
     "out.mov"},
    {"frames_beyond_the_input",
     [](const auto& dir) {
       return std::vector<std::string>{"render", Clip(), "-o", dir / "out_%05d.png", "--frames", "5-20", "--recognizer",
                                       "saliency"};
     },
     "5-20"},
    {"join_without_parts", [](const auto& dir) { return std::vector<std::string>{"join", "-o", dir / "out.mkv"}; },
     "PART"},
    {"join_into_unknown_extension",
     [](const auto& dir) { return std::vector<std::string>{"join", Clip(), "-o", dir / "out.mp4"}; }, "out.mp4"},
    {"join_of_a_missing_part",
     [](const auto& dir) { return std::vector<std::string>{"join", dir / "absent.mkv", "-o", dir / "out.mkv"}; },
     "absent.mkv"},
};

class CommandErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(CommandErrors, OneLineNonZeroExitNoOutput) {
  const qm::video::testing::ScratchDir dir;
  const std::vector<std::string> arguments = GetParam().arguments(dir);
  const std::vector<std::string> before = dir.files();

  const ProgramRun run = Quillmatte(arguments);
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.exit_code, -1);  // it exited rather than crashed
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.back(), '\n');
  EXPECT_EQ(run.err.rfind("quillmatte " + arguments.front() + ": ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
  EXPECT_EQ(dir.files(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandErrors, testing::ValuesIn(kCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
