// Help of a command as a person reads it: what the command does, how it is called, its options
// by group with their values and defaults, and examples. The manual page and shell completion
// read the same descriptions.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace qm::cli {

struct Example {
  std::string command;  // as typed, after "quillmatte "
  std::string result;   // what it does
};

struct CommandDoc {
  std::string synopsis;  // how the command is called, after "quillmatte "
  std::string about;     // what the command does, one paragraph
  std::vector<Example> examples;
};

class HelpFormatter : public CLI::Formatter {
 public:
  explicit HelpFormatter(CommandDoc doc);

  const CommandDoc& doc() const { return doc_; }

  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
  std::string make_option_opts(const CLI::Option* option) const override;
  std::string make_option_desc(const CLI::Option* option) const override;

 private:
  CommandDoc doc_;
};

// Gives the command its help; every command and the program itself are described so.
void Describe(CLI::App& app, CommandDoc doc);
const CommandDoc& DocOf(const CLI::App& app);

// The options of each group in the order they were declared, positionals with them; the help
// and version flags come last, in the group "Options".
std::vector<std::pair<std::string, std::vector<const CLI::Option*>>> OptionGroups(const CLI::App& app);

// The option's names as typed ("-o", "--mask-blur", "-h, --help") and its value as help spells
// it ("OUTPUT", "0-100", "people|people_v2|saliency"; empty for a flag).
std::string OptionNames(const CLI::Option& option);
std::string ValueName(const CLI::Option& option);

// The commands of the program, in the order they were declared.
std::vector<const CLI::App*> Commands(const CLI::App& program);

}  // namespace qm::cli
