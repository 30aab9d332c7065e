/*
 * Builds the CLI11 program from the command table, parses the arguments and turns each outcome
 * into an exit status. The constructor stores every command's run function in runs_ under the
 * address of its CLI11 command. Run parses and reports what parsing refuses; Dispatch then looks
 * for leftover arguments and repeated options before it calls the stored function. Parsing fills
 * version_ and help_topic_, so they are read only afterwards. Refusals from both stages are
 * printed by Refuse, which puts the command's name in front.
 */
#include "cli/CommandLine.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

#include "cli/Declarations.h"
#include "cli/HelpFormatter.h"
#include "cli/Version.h"
#include "core/HostError.h"
#include "video/VideoIO.h"

namespace qm {

namespace {

// "quillmatte COMMAND: " for a command, "quillmatte: " for the program itself.
std::string Prefix(const CLI::App* command) {
  return command == nullptr ? "quillmatte: " : "quillmatte " + command->get_name() + ": ";
}

int Refuse(const CLI::App* command, const std::string& message, int status = static_cast<int>(ExitStatus::kUsage)) {
  std::fprintf(stderr, "%s%s\n", Prefix(command).c_str(), message.c_str());
  return status;
}

// CLI11 names the option first: "-o: 1 required OUTPUT missing".
std::string OptionNamed(const CLI::ArgumentMismatch& error) {
  const std::string message = error.what();
  // For "-o: 1 required OUTPUT missing" this returns "-o". Without a ": " find gives npos and the
  // whole message is returned.
  return message.substr(0, message.find(": "));
}

// The first argument left over after parsing (CLI11 keeps the "--" it passed as well).
std::optional<std::string> FirstLeftOver(const std::vector<std::string>& left) {
  for (const std::string& argument : left) {
    if (argument != "--") return argument;
  }
  return std::nullopt;
}

// An argument left over, as one refusal: an unknown option or a stray argument.
std::string LeftOver(const std::string& argument, bool in_command) {
  // The length test keeps a lone "-" from being called an option; it is reported as a stray
  // argument, or as an unknown command if none was named.
  if (argument.size() > 1 && argument[0] == '-') return "unknown option " + argument;
  if (!in_command) return "unknown command '" + argument + "' (quillmatte --help lists the commands)";
  return "unexpected argument '" + argument + "'";
}

// An option that takes one value and was given more than once: the last value is not silently taken.
std::optional<std::string> RepeatedOption(const CLI::App& command) {
  for (const CLI::Option* option : command.get_options()) {
    // `-o a.mov -o b.mov` counts 2 against a maximum of 1 and is returned. Options declared for
    // several values have a higher maximum and may repeat.
    if (option->get_items_expected_max() == 1 && option->count() > 1) return option->get_name();
  }
  return std::nullopt;
}

ExitStatus StatusOf(video::Side side) {
  switch (side) {
    case video::Side::kInput:
      return ExitStatus::kInput;
    case video::Side::kOutput:
      return ExitStatus::kOutput;
    case video::Side::kUsage:
      return ExitStatus::kUsage;
  }
  // Reached only by a value that is none of the enumerators; it counts as an input failure.
  return ExitStatus::kInput;
}

}  // namespace

CommandLine::CommandLine()
    : program_(std::make_unique<CLI::App>(
          "keys the subject of a video from its background through the Quillmatte effect", "quillmatte")) {
  CLI::App& program = *program_;
  cli::Describe(program,
                {"COMMAND [options]",
                 "quillmatte is a headless video editor: it loads the Quillmatte effect plug-in and drives it "
                 "exactly as After Effects or Premiere Pro does, to key the subject of a clip from its background "
                 "with a matting network, person segmentation or saliency. `quillmatte COMMAND --help` or "
                 "`quillmatte help COMMAND` shows what a command does and its options.",
                 {{"render clip.mp4 -o keyed.mov", "keys a clip into ProRes 4444 with alpha"},
                  {"info --host premiere", "what Premiere Pro shows of the effect"},
                  {"help render", "the options of render"}}});
  program.set_help_flag("-h,--help", "shows this help");
  // CLI11 keeps every value given; Dispatch refuses an option of one value given twice, in our words.
  program.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Extras are let through here and on each command so that CLI11 does not refuse them itself;
  // Dispatch finds them and words the refusal with LeftOver.
  program.allow_extras();
  // Zero commands must be accepted because `quillmatte --version` names none. At most one is
  // accepted, so Chosen needs only the first.
  program.require_subcommand(0, 1);
  program
      .add_flag("--version", version_,
                "shows the versions of quillmatte, its bundle, the network engine, OpenCV and FFmpeg")
      ->group("Options");

  // The commands are added after the settings above, because CLI11 copies the help flag and the
  // option defaults into a subcommand at the moment it is created.
  for (const CommandSpec& spec : AllCommands()) {
    CLI::App* command = program.add_subcommand(spec.name, spec.summary);
    command->allow_extras();
    runs_[command] = spec.declare(*command);
  }
  CLI::App* help = program.add_subcommand("help", "shows what a command does and its options");
  help->allow_extras();
  cli::Describe(*help, {"help [COMMAND]",
                        "Shows what COMMAND does, its options with their defaults, and examples; without COMMAND, "
                        "the list of commands.",
                        {{"help render", "the options of render"}}});
  help->add_option("COMMAND", help_topic_, "the command to explain")->type_name("")->group(cli::kInputOutput);
  // The function holds `this`, and CLI11 holds a reference to help_topic_, so the object must stay
  // where it was built.
  runs_[help] = [this] { return Help(help_topic_); };
}

int CommandLine::Run(int argc, const char* const* argv) {
  // Only the program's name was given. The help goes to standard error with the usage status,
  // since nobody asked for it.
  if (argc < 2) {
    std::fputs(ProgramHelp().c_str(), stderr);
    return static_cast<int>(ExitStatus::kUsage);
  }
  try {
    // CallForHelp and ArgumentMismatch derive from ParseError, so their handlers must stand before
    // its own. HostError comes from the validators in Declarations.cpp, which throw it straight
    // through parse().
    program_->parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(program_->help().c_str(), stdout);  // of the command named, else of the program
    return 0;
  } catch (const CLI::ArgumentMismatch& error) {
    return Refuse(Chosen(), "option " + OptionNamed(error) + " needs a value");
  } catch (const CLI::ParseError& error) {
    return Refuse(Chosen(), error.what());
  } catch (const HostError& error) {
    return Refuse(Chosen(), error.what(), static_cast<int>(error.status()));
  }
  return Dispatch();
}

// Returns the command met in parsing, or null if there was none. It also serves after a failed
// parse, so a refusal can still name the command that had been reached.
const CLI::App* CommandLine::Chosen() const {
  const std::vector<CLI::App*> chosen = program_->get_subcommands();
  return chosen.empty() ? nullptr : chosen.front();
}

int CommandLine::Dispatch() {
  const CLI::App* command = Chosen();
  // Looked at first, because a mistyped command is itself a leftover: `quillmatte rendr` has no
  // chosen command and would otherwise get the general help instead of "unknown command 'rendr'".
  // Passing true includes what the commands left over.
  if (const auto left = FirstLeftOver(program_->remaining(true))) {
    return Refuse(command, LeftOver(*left, command != nullptr));
  }
  if (command != nullptr) {
    if (const auto repeated = RepeatedOption(*command)) return Refuse(command, *repeated + " is given more than once");
  }
  if (command == nullptr) {
    if (version_) {
      std::fputs(VersionText().c_str(), stdout);
      return 0;
    }
    std::fputs(ProgramHelp().c_str(), stderr);
    return static_cast<int>(ExitStatus::kUsage);
  }
  try {
    int status = 0;
    // The inner try lets a stop be looked at before the outer handlers print a message. If
    // EndIfStopping returns, the same exception goes on to them.
    try {
      status = runs_.at(command)();
    } catch (...) {
      video::EndIfStopping();  // the failure is the command unwinding from a stop
      throw;
    }
    video::EndIfStopping();
    return status;
  } catch (const HostError& error) {
    return Refuse(command, error.what(), static_cast<int>(error.status()));
  } catch (const video::VideoError& error) {
    // A VideoError carries the side it arose on rather than a status, so StatusOf translates it.
    // Exceptions with no status of their own end in the last handler with 1.
    return Refuse(command, error.what(), static_cast<int>(StatusOf(error.side())));
  } catch (const std::exception& error) {
    return Refuse(command, error.what(), 1);
  }
}

std::string CommandLine::ProgramHelp() const {
  // App::help() would give the help of the command named, here `help` itself.
  return program_->get_formatter()->make_help(program_.get(), program_->get_name(), CLI::AppFormatMode::Normal);
}

// An empty topic shows the program's help. An unknown one throws, and Dispatch reports it under
// the help command: `help foo` prints "quillmatte help: unknown command 'foo' ..." and returns the
// usage status.
int CommandLine::Help(const std::string& topic) const {
  if (topic.empty()) {
    std::fputs(ProgramHelp().c_str(), stdout);
    return 0;
  }
  for (const CLI::App* command : cli::Commands(*program_)) {
    if (command->get_name() == topic) {
      std::fputs(command->help().c_str(), stdout);
      return 0;
    }
  }
  throw HostError("unknown command '" + topic + "' (quillmatte --help lists the commands)", ExitStatus::kUsage);
}

}  // namespace qm
