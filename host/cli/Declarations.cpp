/*
 * Wraps CLI11's option calls so that an option gets its value name, help group, text and check in
 * one step. The checks run during parsing, on the text as typed and before CLI11 converts it into
 * the bound variable. A refused value throws HostError, which leaves parse() and is printed by
 * CommandLine::Run. Bound variables are held by reference and must outlive the parse.
 */
#include "cli/Declarations.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "core/HostError.h"

namespace qm::cli {

namespace {

// Marks options whose value names a file; it accepts every value.
constexpr const char* kPathValidator = "path";

// A validator that refuses by throwing HostError, so that the message is exactly ours (CLI11
// would put the option's name before a message it is given back).
CLI::Validator Refusing(std::function<void(const std::string&)> check) {
  return CLI::Validator(
      [check = std::move(check)](std::string& value) {
        check(value);
        // An empty string tells CLI11 that the value is accepted; a refusal has already left by
        // exception.
        return std::string();
      },
      "");
}

CLI::Option* Declare(CLI::Option* option, const std::string& value_name, Help help) {
  return option->type_name(value_name)->group(help.group)->description(help.text);
}

// How help spells the accepted values: a|b|c for one of them, a,b,c for a list.
std::string Spelled(const std::vector<std::string>& choices, const char* separator = "|") {
  std::string text;
  for (const std::string& choice : choices) text += (text.empty() ? "" : separator) + choice;
  return text;
}

Refusal DefaultRefusal(const std::string& name, const std::vector<std::string>& choices) {
  // Captures copies, since the refusal is worded at parse time, when the caller's list may be
  // gone. For --answer given "no" it reads "--answer must be update, skip or later, not 'no'".
  return [name, alternatives = Alternatives(choices)](const std::string& value) {
    return name + " must be " + alternatives + ", not '" + value + "'";
  };
}

CLI::Validator OneOf(const std::vector<std::string>& choices, Refusal refusal) {
  return Refusing([choices, refusal = std::move(refusal)](const std::string& value) {
    if (std::find(choices.begin(), choices.end(), value) == choices.end()) {
      throw HostError(refusal(value), ExitStatus::kUsage);
    }
  });
}

}  // namespace

// A value not in the list gives choices.size(), 3 for a list of three, so callers pass a value
// that has been checked or test for that result.
int ChoiceIndex(const std::vector<std::string>& choices, const std::string& value) {
  return static_cast<int>(std::find(choices.begin(), choices.end(), value) - choices.begin());
}

std::string Alternatives(const std::vector<std::string>& choices) {
  std::string text;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // Three choices give "a, b or c" and two give "a or b". The test for the first comes before
    // the test for the last, so a single choice stands alone.
    text += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
  }
  return text;
}

CLI::Option* Flag(CLI::App& command, const std::string& name, bool& value, Help help) {
  return command.add_flag(name, value)->group(help.group)->description(help.text);
}

CLI::Option* Text(CLI::App& command, const std::string& name, std::string& value, const std::string& value_name,
                  Help help) {
  return Declare(command.add_option(name, value), value_name, help);
}

CLI::Option* Path(CLI::App& command, const std::string& name, std::string& value, const std::string& value_name,
                  Help help) {
  // This validator refuses nothing; its name is the mark that NamesFiles looks for.
  return Text(command, name, value, value_name, help)
      ->check(CLI::Validator([](std::string&) { return std::string(); }, "", kPathValidator));
}

bool NamesFiles(const CLI::Option& option) {
  // Positionals adds no mark, so a positional argument counts as a file by being one.
  if (option.get_positional()) return true;
  try {
    // CLI11 looks validators up only on a mutable option; nothing is changed.
    const_cast<CLI::Option&>(option).get_validator(kPathValidator);
    // get_validator throws OptionNotFound when the mark is absent, so getting here means it is
    // present.
    return true;
  } catch (const CLI::OptionNotFound&) {
    return false;
  }
}

CLI::Option* Integer(CLI::App& command, const std::string& name, int& value, int min, int max, Help help) {
  const auto check = [name, min, max](const std::string& text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // With a range of 0 to 100, "12px" fails because reading stops before the end, "250" because
    // it is above max, and a number too large for int because from_chars reports an error. Empty
    // text and a leading "+" or blank are errors too.
    if (error != std::errc() || end != text.data() + text.size() || number < min || number > max) {
      throw HostError(name + " must be an integer from " + std::to_string(min) + " to " + std::to_string(max) +
                          ", not '" + text + "'",
                      ExitStatus::kUsage);
    }
  };
  return Declare(command.add_option(name, value), std::to_string(min) + "-" + std::to_string(max), help)
      ->check(Refusing(check))
      ->capture_default_str();
}

CLI::Option* Choice(CLI::App& command, const std::string& name, std::string& value,
                    const std::vector<std::string>& choices, Help help, Refusal refusal) {
  // An empty refusal means the caller has no wording of its own.
  return Declare(command.add_option(name, value), Spelled(choices), help)
      ->check(OneOf(choices, refusal ? std::move(refusal) : DefaultRefusal(name, choices)))
      ->capture_default_str();
}

CLI::Option* Choice(CLI::App& command, const std::string& name, int& value, const std::vector<std::string>& choices,
                    Help help) {
  // The check compares text and CLI11 converts afterwards, so the choices must be spelled as
  // integers, and "08" does not pass for "8".
  return Declare(command.add_option(name, value), Spelled(choices), help)
      ->check(OneOf(choices, DefaultRefusal(name, choices)))
      ->capture_default_str();
}

CLI::Option* ChoiceList(CLI::App& command, const std::string& name, std::vector<std::string>& values,
                        const std::vector<std::string>& choices, Help help, Refusal refusal) {
  return Declare(command.add_option(name, values), Spelled(choices, ","), help)
      ->delimiter(',')
      ->check(OneOf(choices, std::move(refusal)));
}

CLI::Option* Checked(CLI::App& command, const std::string& name, std::string& value, const std::string& value_name,
                     Help help, std::function<void(const std::string&)> check) {
  return Declare(command.add_option(name, value), value_name, help)
      ->check(Refusing([check = std::move(check)](const std::string& text) {
        try {
          check(text);
        } catch (const HostError&) {
          // Rethrown untouched to keep its own status; other exceptions become usage errors with
          // their message.
          throw;
        } catch (const std::exception& error) {
          throw HostError(error.what(), ExitStatus::kUsage);
        }
      }));
}

CLI::Option* Positionals(CLI::App& command, const std::string& name, std::vector<std::string>& values,
                         const char* help) {
  return command.add_option(name, values, help)->type_name("")->group(kInputOutput);
}

}  // namespace qm::cli
