// The manual page and the bash completion written at build time from the command-line
// declarations: every command and option is in both, and the completion completes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/HelpFormatter.h"
#include "test_media.h"

using namespace qm;

namespace {

// Holds the generated manual page and bash completion against the command tree that Program()
// returns, so most expectations come from the declarations themselves. Output() runs a shell
// command and hands back its text, failing the test when the exit status is not zero. The manual
// test renders the page with man and searches that text. The completion tests write a small script
// that sources the completion file, fills in the variables bash would set, and prints the
// candidates.
const CLI::App& Program() {
  // Static because the returned reference points into it: it is built on the first call and lives
  // until the program ends.
  static const CommandLine command_line;
  return command_line.program();
}

// What the shell command prints on standard output and standard error.
std::string Output(const std::string& command) {
  std::string output;
  // Standard error is folded in so that warnings from man land in the text that is searched.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command << "\n" << output;
  return output;
}

std::vector<std::string> LongNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    // The library keeps long names without dashes, so they are put back here. An option with short
    // names only adds nothing.
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

TEST(ManPage, ShowsEveryCommandAndOptionWithoutTroffWarnings) {
  // The wide setting keeps long synopses on one line, where a substring search can find them, and
  // ascii output keeps hyphens plain.
  const std::string page = Output("MANWIDTH=200 man --warnings -E ascii -l " QUILLMATTE_MAN_PAGE);
  // The page's own text is searched too, so it cannot use this word in lower case.
  EXPECT_EQ(page.find("warning"), std::string::npos) << page;
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "EXIT STATUS", "ENVIRONMENT"}) {
    // The line breaks on both sides ask for a heading alone on its line; a mention within a
    // sentence does not count.
    EXPECT_NE(page.find(std::string("\n") + section + "\n"), std::string::npos) << section;
  }
  for (const CLI::App* command : cli::Commands(Program())) {
    EXPECT_NE(page.find("quillmatte " + cli::DocOf(*command).synopsis), std::string::npos) << command->get_name();
    for (const CLI::Option* option : command->get_options()) {
      EXPECT_NE(page.find(cli::OptionNames(*option)), std::string::npos)
          << command->get_name() << " " << cli::OptionNames(*option);
    }
    for (const cli::Example& example : cli::DocOf(*command).examples) {
      EXPECT_NE(page.find("quillmatte " + example.command), std::string::npos) << example.command;
    }
  }
}

class BashCompletion : public testing::Test {
 protected:
  // The words bash completes COMP_WORDS to, the last word being completed, run in a folder
  // holding clip.mp4.
  std::string Complete(const std::vector<std::string>& words) {
    std::string array;
    // The quotes keep an empty last word as an array element of its own.
    for (const std::string& word : words) array += " '" + word + "'";
    std::filesystem::create_directories(dir_.path() / "work");
    std::ofstream(dir_ / "work/clip.mp4") << "";
    // The stream is a temporary, closed at the end of this statement, so the script is complete
    // before bash reads it. The word list must not be empty, as its size less one is the index of
    // the word being completed.
    std::ofstream(dir_ / "complete.sh") << "cd '" << dir_ / "work"
                                        << "'\nsource '" QUILLMATTE_BASH_COMPLETION << "'\nCOMP_WORDS=(" << array
                                        << ")\nCOMP_CWORD=" << words.size() - 1
                                        << "\n_quillmatte\necho \"${COMPREPLY[*]}\"\n";
    const std::string output = Output("bash '" + dir_ / "complete.sh" + "'");
    // Drops the line break echo adds, so no candidates gives an empty string.
    return output.empty() ? output : output.substr(0, output.size() - 1);
  }

  qm::video::testing::ScratchDir dir_;
};

TEST_F(BashCompletion, CommandsOptionsValuesAndFiles) {
  EXPECT_EQ(Complete({"quillmatte", "ren"}), "render");
  EXPECT_EQ(Complete({"quillmatte", "--v"}), "--version");
  EXPECT_EQ(Complete({"quillmatte", "help", "check"}), "check-update");
  EXPECT_EQ(Complete({"quillmatte", "render", "--mask-b"}), "--mask-blur");
  EXPECT_EQ(Complete({"quillmatte", "render", "--recognizer", ""}), "people people_v2 saliency");
  EXPECT_EQ(Complete({"quillmatte", "render", "--host", "p"}), "premiere");
  EXPECT_EQ(Complete({"quillmatte", "panel", "--events", "d"}), "drag");
  EXPECT_EQ(Complete({"quillmatte", "render", "--threads", ""}), "");
  EXPECT_EQ(Complete({"quillmatte", "render", "c"}), "clip.mp4");
  EXPECT_EQ(Complete({"quillmatte", "render", "clip.mp4", "-o", "cl"}), "clip.mp4");
  EXPECT_EQ(Complete({"quillmatte", "info", "c"}), "");
}

TEST_F(BashCompletion, EveryCommandOffersEachOfItsOptions) {
  for (const CLI::App* command : cli::Commands(Program())) {
    // The spaces around the list and the name make whole words match: "--mask-blur" would not pass
    // for "--mask".
    const std::string offered = " " + Complete({"quillmatte", command->get_name(), "--"}) + " ";
    for (const std::string& name : LongNames(*command)) {
      EXPECT_NE(offered.find(" " + name + " "), std::string::npos)
          << command->get_name() << " " << name << ":" << offered;
    }
  }
}

}  // namespace
