// One declaration per option: its name, value, group, help, default and accepted values, from
// which CLI11 parses and validates and from which help, the manual page and shell completion are
// written. Refusals are one-line messages naming the option.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace qm::cli {

// Option groups, in the order help shows them.
inline constexpr const char* kInputOutput = "Input and output";
inline constexpr const char* kControls = "Controls";
inline constexpr const char* kFinishing = "Finished shot";
inline constexpr const char* kRendering = "Rendering";
inline constexpr const char* kEditor = "Editor emulation";

// What help writes for an option: its help text, and how it spells the value (N, FILE, a|b|c).
struct Help {
  const char* group;
  const char* text;
};

// A flag: no value.
CLI::Option* Flag(CLI::App& command, const std::string& name, bool& value, Help help);

// A value of free text, spelled `value_name` in help; empty when not given.
CLI::Option* Text(CLI::App& command, const std::string& name, std::string& value, const std::string& value_name,
                  Help help);

// A file or folder named by the value, spelled `value_name`; empty when not given.
CLI::Option* Path(CLI::App& command, const std::string& name, std::string& value, const std::string& value_name,
                  Help help);
// Whether the option or positional names files (shell completion offers file names for it).
bool NamesFiles(const CLI::Option& option);

// An integer from `min` to `max`; refused as "NAME must be an integer from MIN to MAX, not 'V'".
CLI::Option* Integer(CLI::App& command, const std::string& name, int& value, int min, int max, Help help);

// One of `choices`, spelled a|b|c in help; refused as "NAME must be a, b or c, not 'V'" unless
// `refusal` says otherwise.
using Refusal = std::function<std::string(const std::string& value)>;
CLI::Option* Choice(CLI::App& command, const std::string& name, std::string& value,
                    const std::vector<std::string>& choices, Help help, Refusal refusal = {});
// The same for a number among `choices`.
CLI::Option* Choice(CLI::App& command, const std::string& name, int& value, const std::vector<std::string>& choices,
                    Help help);
// A comma-separated list of choices.
CLI::Option* ChoiceList(CLI::App& command, const std::string& name, std::vector<std::string>& values,
                        const std::vector<std::string>& choices, Help help, Refusal refusal);

// A value checked by `check`, which throws with the message that refuses it.
CLI::Option* Checked(CLI::App& command, const std::string& name, std::string& value, const std::string& value_name,
                     Help help, std::function<void(const std::string&)> check);

// The command's positional arguments, all of them (the command checks how many), spelled `name`.
CLI::Option* Positionals(CLI::App& command, const std::string& name, std::vector<std::string>& values,
                         const char* help);

// The position of a choice that was accepted among `choices`.
int ChoiceIndex(const std::vector<std::string>& choices, const std::string& value);

// "a, b or c".
std::string Alternatives(const std::vector<std::string>& choices);

}  // namespace qm::cli
