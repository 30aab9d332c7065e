// The program's command line on CLI11: the commands with their options, `help COMMAND`,
// `--help` and `--version`. A refusal is one line "quillmatte COMMAND: message" on standard
// error and exit status 2; help goes to standard output.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/Commands.h"

namespace qm {

class CommandLine {
 public:
  CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Parses the arguments, runs the command they name and returns the exit status.
  int Run(int argc, const char* const* argv);

  // The declarations, for the manual page and shell completion.
  const CLI::App& program() const { return *program_; }

 private:
  const CLI::App* Chosen() const;
  int Dispatch();
  int Help(const std::string& topic) const;
  std::string ProgramHelp() const;

  std::unique_ptr<CLI::App> program_;
  std::map<const CLI::App*, CommandRun> runs_;
  bool version_ = false;
  std::string help_topic_;
};

}  // namespace qm
