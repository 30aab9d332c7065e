// `quillmatte`'s command line as a user meets it: help for the program and every command, one-line
// refusals with exit status 2, `--` before an input whose name starts with '-', and --version.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>
extern "C" {
#include <libavutil/avutil.h>
}

#include "cli/CommandLine.h"
#include "cli/HelpFormatter.h"
#include "render_support.h"

using namespace qm;

using render_test::ProgramRun;
using render_test::Quillmatte;

namespace {

std::string Clip() { return render_test::DataFile("render/street.mp4"); }

// Splits at line ends without keeping them. A final line end adds no empty line, so "a\nb\n" gives
// two lines, and an empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    // Without a further line end, find returns npos; the minimum turns that into the end of the
    // text, so an unfinished last line is kept.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The text with every run of spaces and line ends made one space, as wrapping leaves it.
std::string Flat(const std::string& text) {
  // A run of spaces at the start is dropped, while one at the end stays as a single space: "  a\n
  // b\n" becomes "a b ".
  std::string flat;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n';
    if (!space) {
      flat += c;
    } else if (!flat.empty() && flat.back() != ' ') {
      flat += ' ';
    }
  }
  return flat;
}

// The program's declarations, read in this process to know every command and option.
const CLI::App& Program() {
  // Static because the caller gets a reference into it, which must outlive this call.
  static const CommandLine command_line;
  return command_line.program();
}

// Feeds the parameterised suite below, so a newly declared command is tested without being listed
// here.
std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const CLI::App* command : cli::Commands(Program())) names.push_back(command->get_name());
  return names;
}

class CommandHelp : public testing::TestWithParam<std::string> {};

TEST_P(CommandHelp, AllThreeWaysShowTheCommandAndEachOfItsOptions) {
  const std::string& name = GetParam();
  const ProgramRun help = Quillmatte({name, "--help"});
  ASSERT_EQ(help.exit_code, 0) << help.err;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(Quillmatte({"help", name}).out, help.out);
  EXPECT_EQ(Quillmatte({name, "-h"}).out, help.out);

  const CLI::App* command = Program().get_subcommand(name);
  EXPECT_NE(help.out.find("Usage: quillmatte " + cli::DocOf(*command).synopsis + "\n"), std::string::npos) << help.out;
  EXPECT_NE(Flat(help.out).find(Flat(cli::DocOf(*command).about)), std::string::npos) << help.out;
  for (const CLI::Option* option : command->get_options()) {
    const std::string shown =
        cli::OptionNames(*option) + (cli::ValueName(*option).empty() ? "" : " " + cli::ValueName(*option));
    EXPECT_NE(help.out.find("\n  " + shown), std::string::npos) << shown << " in\n" << help.out;
    EXPECT_FALSE(option->get_description().empty()) << name << " " << shown << " has no help";
    EXPECT_FALSE(option->get_group().empty()) << name << " " << shown << " has no group";
  }
  for (const cli::Example& example : cli::DocOf(*command).examples) {
    EXPECT_EQ(example.command.rfind(name, 0), 0u) << example.command;
    EXPECT_NE(help.out.find("  quillmatte " + example.command + "\n"), std::string::npos) << example.command;
  }
  EXPECT_GE(cli::DocOf(*command).examples.size(), name == "help" ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandHelp, testing::ValuesIn(CommandNames()), [](const auto& instance) {
  std::string name = instance.param;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

TEST(ProgramHelp, ListsTheCommandsOnStandardOutput) {
  const ProgramRun help = Quillmatte({"--help"});
  ASSERT_EQ(help.exit_code, 0) << help.err;
  EXPECT_EQ(Quillmatte({"help"}).out, help.out);
  EXPECT_EQ(Quillmatte({"-h"}).out, help.out);
  for (const CLI::App* command : cli::Commands(Program())) {
    // The space after the name keeps a command from being found as the beginning of a longer one.
    EXPECT_NE(help.out.find("\n  " + command->get_name() + " "), std::string::npos) << command->get_name();
  }
  EXPECT_NE(help.out.find("--version"), std::string::npos);

  // With no arguments the same text is a usage error: it goes to standard error with status 2, and
  // standard output stays empty for whatever reads it.
  const ProgramRun bare = Quillmatte({});
  EXPECT_EQ(bare.exit_code, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err, help.out);
}

// Render's options are grouped, spelled with their values and shown with their defaults.
TEST(ProgramHelp, RenderShowsGroupsRangesAndDefaults) {
  const std::string help = Quillmatte({"render", "--help"}).out;
  // Holds where the previous heading was found. Each heading must lie further on, which checks the
  // order as well as the presence.
  std::size_t at = 0;
  for (const char* group : {"\nInput and output:\n", "\nControls:\n", "\nRendering:\n", "\nEditor emulation:\n"}) {
    const std::size_t found = help.find(group);
    ASSERT_NE(found, std::string::npos) << group;
    EXPECT_GT(found, at) << group << " out of order";
    at = found;
  }
  // An option's entry: its line and the lines its description is wrapped onto, made one line.
  const auto entry = [&](const std::string& start) {
    const std::size_t begin = help.find("\n  " + start);
    // An empty result fails both kinds of check below: it contains no default and it equals "".
    if (begin == std::string::npos) return std::string();
    std::size_t end = begin + 1;
    do {
      // Moves on one line at a time while the next line is indented by three or more spaces, which
      // marks a wrapped description; the next entry has only two. At the end of the text, end is
      // npos and substr takes all that is left.
      end = help.find('\n', end + 1);
    } while (end != std::string::npos && help.compare(end, 4, "\n   ") == 0);
    return Flat(help.substr(begin, end - begin));
  };
  // The search stays inside one entry, so a default printed for another option cannot satisfy it.
  EXPECT_NE(entry("--mask-blur 0-100").find("(default 0)"), std::string::npos) << help;
  EXPECT_NE(entry("--threads 1-64").find("(default 1)"), std::string::npos) << help;
  EXPECT_NE(entry("--depth 8|16|32").find("(default 8)"), std::string::npos) << help;
  EXPECT_NE(entry("--png-bits 8|16").find("(default 8)"), std::string::npos) << help;
  EXPECT_NE(entry("--recognizer people|people_v2|saliency").find("(default people)"), std::string::npos) << help;
  EXPECT_NE(entry("--host ae|premiere").find("(default ae)"), std::string::npos) << help;
  // Only the entry's presence is checked here, not a default.
  EXPECT_NE(entry("--pixel-format bgra8|bgra32|vuya8|vuya32"), "") << help;
}

// A command line that must be refused, with the message it must give. The message is stored
// without its final line end, which the test adds.
struct Refusal {
  const char* name;
  std::vector<std::string> arguments;
  std::string says;  // the whole of standard error
};

void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.name; }

// The clip exists, so that nothing but the refused option stops the command.
const Refusal kRefusals[] = {
    {"control_above_range",
     {"render", Clip(), "-o", "k.mov", "--mask-blur", "101"},
     "quillmatte render: --mask-blur must be an integer from 0 to 100, not '101'"},
    {"control_below_range",
     {"render", Clip(), "-o", "k.mov", "--flicker-blur", "-1"},
     "quillmatte render: --flicker-blur must be an integer from 0 to 100, not '-1'"},
    {"control_not_an_integer",
     {"render", Clip(), "-o", "k.mov", "--mask-shrink", "2.5"},
     "quillmatte render: --mask-shrink must be an integer from 0 to 100, not '2.5'"},
    {"control_inline_value",
     {"render", Clip(), "-o", "k.mov", "--add-details=x"},
     "quillmatte render: --add-details must be an integer from 0 to 100, not 'x'"},
    {"threads_zero",
     {"render", Clip(), "-o", "k.mov", "--threads", "0"},
     "quillmatte render: --threads must be an integer from 1 to 64, not '0'"},
    {"threads_too_many",
     {"render", Clip(), "-o", "k.mov", "--threads", "65"},
     "quillmatte render: --threads must be an integer from 1 to 64, not '65'"},
    {"depth",
     {"render", Clip(), "-o", "k.mov", "--depth", "12"},
     "quillmatte render: --depth must be 8, 16 or 32, not '12'"},
    {"png_bits",
     {"render", Clip(), "-o", "k_%05d.png", "--png-bits", "12"},
     "quillmatte render: --png-bits must be 8 or 16, not '12'"},
    {"recognizer",
     {"render", Clip(), "-o", "k.mov", "--recognizer", "cats"},
     "quillmatte render: --recognizer must be people, people_v2 or saliency, not 'cats'"},
    {"pixel_format",
     {"render", Clip(), "-o", "k.mov", "--host", "premiere", "--pixel-format", "ae8"},
     "quillmatte render: --pixel-format must be bgra8, bgra32, vuya8 or vuya32, not 'ae8'"},
    {"frame_range",
     {"render", Clip(), "-o", "k.mov", "--frames", "5-2"},
     "quillmatte render: frame range \"5-2\" is not FIRST-LAST (0-based, e.g. 0-99)"},
    {"unknown_option", {"render", Clip(), "-o", "k.mov", "--x"}, "quillmatte render: unknown option --x"},
    {"unknown_short_option", {"render", Clip(), "-x", "-o", "k.mov"}, "quillmatte render: unknown option -x"},
    {"output_without_value", {"render", Clip(), "-o"}, "quillmatte render: option -o needs a value"},
    {"control_without_value",
     {"render", Clip(), "-o", "k.mov", "--mask-blur"},
     "quillmatte render: option --mask-blur needs a value"},
    {"no_output", {"render", Clip()}, "quillmatte render: expected -o OUTPUT"},
    {"no_input", {"render", "-o", "k.mov"}, "quillmatte render: expected one INPUT"},
    {"two_inputs", {"render", Clip(), Clip(), "-o", "k.mov"}, "quillmatte render: expected one INPUT"},
    {"probe_without_input", {"probe"}, "quillmatte probe: expected one INPUT"},
    {"join_without_parts",
     {"join", "-o", "whole.mkv"},
     "quillmatte join: expected the PART clips to join, in frame order"},
    {"unknown_host", {"info", "--host", "editor"}, "quillmatte info: unknown host 'editor' (expected ae or premiere)"},
    {"info_unknown_option", {"info", "--bogus"}, "quillmatte info: unknown option --bogus"},
    {"info_stray_argument", {"info", "stray"}, "quillmatte info: unexpected argument 'stray'"},
    {"unknown_event",
     {"panel", "--events", "click,hover"},
     "quillmatte panel: unknown event 'hover' (click, drag or cursor)"},
    {"unknown_answer",
     {"check-update", "--answer", "maybe"},
     "quillmatte check-update: --answer must be update, skip or later, not 'maybe'"},
    {"unknown_command",
     {"frobnicate"},
     "quillmatte: unknown command 'frobnicate' (quillmatte --help lists the commands)"},
    {"help_of_unknown_command",
     {"help", "frobnicate"},
     "quillmatte help: unknown command 'frobnicate' (quillmatte --help lists the commands)"},
    {"program_unknown_option", {"--bogus"}, "quillmatte: unknown option --bogus"},
    {"frames_given_twice",
     {"render", Clip(), "-o", "k.mov", "--frames", "0-3", "--frames", "2-7"},
     "quillmatte render: --frames is given more than once"},
    {"output_given_twice",
     {"render", Clip(), "-o", "a.mov", "-o", "b.mov"},
     "quillmatte render: -o is given more than once"},
    {"control_given_twice",
     {"render", Clip(), "-o", "k.mov", "--mask-blur", "3", "--mask-blur=3"},
     "quillmatte render: --mask-blur is given more than once"},
    {"verify_input_given_twice",
     {"verify", "k_%05d.png", "--input", Clip(), "--input", Clip()},
     "quillmatte verify: --input is given more than once"},
    {"host_given_twice",
     {"info", "--host", "ae", "--host", "premiere"},
     "quillmatte info: --host is given more than once"},
};

// Each case runs the program itself, so the checks cover the exit status and both output streams
// as a shell would see them.
class Refusals : public testing::TestWithParam<Refusal> {};

TEST_P(Refusals, OneLineOnStandardErrorAndUsageStatus) {
  const ProgramRun run = Quillmatte(GetParam().arguments);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  // Equality rather than a search: a second line, such as a usage hint or a log message, would
  // fail the case.
  EXPECT_EQ(run.err, GetParam().says + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusals, testing::ValuesIn(kRefusals),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Runs the test's programs in a scratch folder, so that names relative to it can be given.
class InScratchFolder : public testing::Test {
 protected:
  // The current folder is remembered before it changes. The programs started by a test inherit the
  // new one, so the bare name "-clip.mp4" reaches the link made here.
  void SetUp() override {
    before_ = std::filesystem::current_path();
    std::filesystem::create_symlink(Clip(), dir_ / "-clip.mp4");
    std::filesystem::current_path(dir_.path());
  }
  // The current folder belongs to the whole process, so without this step later tests would run in
  // the scratch folder.
  void TearDown() override { std::filesystem::current_path(before_); }

  qm::video::testing::ScratchDir dir_;
  std::filesystem::path before_;
};

TEST_F(InScratchFolder, DoubleDashEndsTheOptions) {
  // After "--" the name is taken as an input although it starts with '-'.
  const ProgramRun probe = Quillmatte({"probe", "--", "-clip.mp4"});
  EXPECT_EQ(probe.exit_code, 0) << probe.err;
  EXPECT_EQ(probe.out, "8\n");

  // The range is 0-based and includes both ends, so 2-2 is the third frame alone and one PNG name
  // without a number pattern is enough. The options stand before "--", since whatever follows it
  // is read as an input.
  const ProgramRun render =
      Quillmatte({"render", "-o", "keyed.png", "--frames", "2-2", "--recognizer", "saliency", "--", "-clip.mp4"});
  EXPECT_EQ(render.exit_code, 0) << render.err;
  // The output was given as a relative name, so it must land in the scratch folder.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / "keyed.png"));

  // The same existing file without "--" is refused as an unknown option, which shows that the
  // separator made the difference above.
  const ProgramRun without = Quillmatte({"probe", "-clip.mp4"});
  EXPECT_EQ(without.exit_code, 2);
  EXPECT_EQ(without.err, "quillmatte probe: unknown option -clip.mp4\n");
}

TEST(Version, NamesTheProgramTheBundleTheNetworkEngineOpenCVAndFFmpeg) {
  const ProgramRun run = Quillmatte({"--version"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  EXPECT_EQ(lines[0], "quillmatte " QUILLMATTE_VERSION);
  EXPECT_EQ(lines[1], "bundle Quillmatte " QUILLMATTE_VERSION " (" QUILLMATTE_BUNDLE_ID ") at " +
                          std::filesystem::canonical(QM_BUNDLE).string());
  EXPECT_EQ(lines[2].rfind("network engine: ", 0), 0u) << lines[2];
  EXPECT_TRUE(lines[2].ends_with(", fp32") || lines[2].ends_with(", bf16") || lines[2].ends_with(", int8")) << lines[2];
  EXPECT_EQ(lines[3], "OpenCV " + cv::getVersionString());
  EXPECT_EQ(lines[4].rfind("FFmpeg " + std::string(av_version_info()) + " (libavformat ", 0), 0u) << lines[4];
}

}  // namespace
