/*
 * Sorts a command's arguments once, in the constructor, into valued options, flags and
 * positionals; the lookups then only read those lists. Bad options are reported at construction,
 * bad integers when they are asked for.
 */
#include "cli/Args.h"

#include <charconv>

#include "core/HostError.h"

Args::Args(const std::vector<std::string>& arguments, std::set<std::string> valued, std::set<std::string> flags) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.size() < 2 || argument[0] != '-') {
      positional_.push_back(argument);
      continue;
    }
    std::string name = argument;
    std::optional<std::string> inline_value;
    // Splits at the first equals sign, so "--log=a=b" gives the name "--log" and the value "a=b".
    if (const auto equals = argument.find('='); equals != std::string::npos) {
      name = argument.substr(0, equals);
      inline_value = argument.substr(equals + 1);
    }
    if (valued.count(name) != 0) {
      if (!inline_value && i + 1 >= arguments.size()) throw HostError("option " + name + " needs a value");
      // The next argument is taken as it stands, even if it starts with a dash, and the increment
      // keeps it from being parsed again.
      values_.emplace_back(name, inline_value ? *inline_value : arguments[++i]);
    } else if (flags.count(name) != 0 && !inline_value) {
      flags_.insert(name);
    } else {
      throw HostError("unknown option " + argument);
    }
  }
}

std::optional<std::string> Args::value(const std::string& name) const {
  std::optional<std::string> last;
  for (const auto& [key, value] : values_) {
    // No early return: when an option is repeated, its last value wins.
    if (key == name) last = value;
  }
  return last;
}

bool Args::flag(const std::string& name) const { return flags_.count(name) != 0; }

std::optional<int> Args::integer(const std::string& name, int min, int max) const {
  const auto text = value(name);
  if (!text) return std::nullopt;
  int number = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
  // The end check refuses trailing text: "12x" parses as 12 but stops before the "x".
  if (error != std::errc() || end != text->data() + text->size() || number < min || number > max) {
    throw HostError(name + " must be an integer from " + std::to_string(min) + " to " + std::to_string(max) +
                    ", not '" + *text + "'");
  }
  return number;
}
