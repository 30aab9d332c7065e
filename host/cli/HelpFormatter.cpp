#include "cli/HelpFormatter.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace cli {

namespace {

constexpr std::size_t kColumn = 36;

void Paragraph(std::ostream& out, const std::string& text) {
  if (!text.empty()) out << text << "\n\n";
}

}  // namespace

HelpFormatter::HelpFormatter(CommandDoc doc) : doc_(std::move(doc)) { column_width(kColumn); }

std::string HelpFormatter::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
  std::ostringstream out;
  Paragraph(out, doc_.about.empty() ? app->get_description() : doc_.about);
  out << "Usage: quillmatte " << doc_.synopsis << "\n";
  const std::vector<const CLI::App*> commands = Commands(*app);
  if (!commands.empty()) {
    out << "\nCommands:\n";
    for (const CLI::App* command : commands) {
      CLI::detail::format_help(out, command->get_name(), command->get_description(), kColumn);
    }
  }
  for (const auto& [group, options] : OptionGroups(*app)) {
    out << "\n" << group << ":\n";
    for (const CLI::Option* option : options) {
      CLI::detail::format_help(out, OptionNames(*option) + make_option_opts(option), make_option_desc(option), kColumn);
    }
  }
  if (!doc_.examples.empty()) {
    out << "\nExamples:\n";
    for (const Example& example : doc_.examples) {
      out << "  quillmatte " << example.command << "\n      " << example.result << "\n";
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
  for (std::size_t comma = names.find(','); comma != std::string::npos; comma = names.find(',', comma + 2)) {
    names.replace(comma, 1, ", ");
  }
  return names;
}

std::string ValueName(const CLI::Option& option) {
  return option.get_positional() || option.get_type_size() == 0 ? "" : option.get_type_name();
}

std::vector<const CLI::App*> Commands(const CLI::App& program) {
  return program.get_subcommands([](const CLI::App* command) { return !command->get_name().empty(); });
}

}  // namespace cli
