/*
 * Lays out the help of the program and its commands as plain text. Describe wraps a CommandDoc in
 * a HelpFormatter and installs it on a CLI11 app; make_help then takes the usage line and examples
 * from the doc and the commands and options from the app. DocOf reads the doc back out of the
 * app's formatter, so Describe has to come first. OptionGroups, OptionNames, ValueName and
 * Commands keep no state and read the app as it stands at the call.
 */
#include "cli/HelpFormatter.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace qm::cli {

namespace {

// Descriptions start after 36 characters and lines aim to end by 100, which leaves a description
// 64 to a line.
constexpr std::size_t kColumn = 36;
constexpr std::size_t kWidth = 100;

// The words of `text` in lines of at most `width` characters (a longer word alone), each line
// after the first indented by `indent` spaces.
std::string Wrapped(const std::string& text, std::size_t indent, std::size_t width) {
  std::istringstream words(text);
  std::string wrapped;
  std::size_t length = 0;
  for (std::string word; words >> word;) {
    // The 1 is the space before the word: at a width of 10, "abcde" and "fghi" share a line (5 + 1
    // + 4), while "fghij" would start the next. The indent is not counted, so callers pass a width
    // already reduced by it.
    if (length > 0 && length + 1 + word.size() > width) {
      wrapped += "\n" + std::string(indent, ' ');
      length = 0;
    } else if (length > 0) {
      wrapped += ' ';
      ++length;
    }
    wrapped += word;
    length += word.size();
  }
  return wrapped;
}

void Paragraph(std::ostream& out, const std::string& text) {
  if (!text.empty()) out << Wrapped(text, 0, kWidth) << "\n\n";
}

// "  name      description", the description wrapped in its column; a name too long for its
// column stands on a line of its own.
void Row(std::ostream& out, const std::string& name, const std::string& description) {
  out << "  " << name;
  // A name of 33 characters still fits, with one space after it. From 34 on it gets its own line,
  // which also keeps the unsigned subtraction below from wrapping round.
  if (name.size() + 3 > kColumn) {
    out << "\n" << std::string(kColumn, ' ');
  } else {
    out << std::string(kColumn - 2 - name.size(), ' ');
  }
  out << Wrapped(description, kColumn, kWidth - kColumn) << "\n";
}

}  // namespace

HelpFormatter::HelpFormatter(CommandDoc doc) : doc_(std::move(doc)) {}

std::string HelpFormatter::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
  std::ostringstream out;
  Paragraph(out, doc_.about.empty() ? app->get_description() : doc_.about);
  out << "Usage: quillmatte " << doc_.synopsis << "\n";
  const std::vector<const CLI::App*> commands = Commands(*app);
  if (!commands.empty()) {
    out << "\nCommands:\n";
    for (const CLI::App* command : commands) {
      Row(out, command->get_name(), command->get_description());
    }
  }
  for (const auto& [group, options] : OptionGroups(*app)) {
    out << "\n" << group << ":\n";
    for (const CLI::Option* option : options) {
      Row(out, OptionNames(*option) + make_option_opts(option), make_option_desc(option));
    }
  }
  if (!doc_.examples.empty()) {
    out << "\nExamples:\n";
    for (const Example& example : doc_.examples) {
      out << "  quillmatte " << example.command << "\n      " << Wrapped(example.result, 6, kWidth - 6) << "\n";
    }
  }
  return out.str();
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
  const std::string value = ValueName(*option);
  return value.empty() ? value : " " + value;
}

std::string HelpFormatter::make_option_desc(const CLI::Option* option) const {
  const std::string& fallback = option->get_default_str();
  return option->get_description() + (fallback.empty() ? "" : " (default " + fallback + ")");
}

void Describe(CLI::App& app, CommandDoc doc) { app.formatter(std::make_shared<HelpFormatter>(std::move(doc))); }

const CommandDoc& DocOf(const CLI::App& app) {
  // An app whose formatter is of another class gives null here.
  const auto formatter = std::dynamic_pointer_cast<HelpFormatter>(app.get_formatter());
  if (!formatter) throw std::logic_error("command " + app.get_name() + " has no description");
  return formatter->doc();
}

std::vector<std::pair<std::string, std::vector<const CLI::Option*>>> OptionGroups(const CLI::App& app) {
  std::vector<std::pair<std::string, std::vector<const CLI::Option*>>> groups;
  const auto add = [&](const std::string& group, const CLI::Option* option) {
    for (auto& [name, options] : groups) {
      if (name == group) {
        options.push_back(option);
        return;
      }
    }
    groups.push_back({group, {option}});
  };
  const CLI::Option* help = app.get_help_ptr();
  for (const CLI::Option* option : app.get_options()) {
    // An empty group is how CLI11 hides an option. Help is held back so that it can be added last.
    if (option != help && !option->get_group().empty()) add(option->get_group(), option);
  }
  if (help != nullptr) add("Options", help);
  // "Options" (the program's own) after the declared groups.
  std::stable_partition(groups.begin(), groups.end(), [](const auto& group) { return group.first != "Options"; });
  return groups;
}

std::string OptionNames(const CLI::Option& option) {
  if (option.get_positional()) return option.get_name(true, false);
  std::string names = option.get_name(false, true);
  // CLI11 joins names with a bare comma. The search goes on past the inserted ", ", as starting at
  // the same comma would find it again without end.
  for (std::size_t comma = names.find(','); comma != std::string::npos; comma = names.find(',', comma + 2)) {
    names.replace(comma, 1, ", ");
  }
  return names;
}

std::string ValueName(const CLI::Option& option) {
  // A flag has type size 0, and a positional is already spelled by its name.
  return option.get_positional() || option.get_type_size() == 0 ? "" : option.get_type_name();
}

std::vector<const CLI::App*> Commands(const CLI::App& program) {
  // CLI11 keeps option groups as subcommands without a name; the filter leaves them out.
  return program.get_subcommands([](const CLI::App* command) { return !command->get_name().empty(); });
}

}  // namespace qm::cli
