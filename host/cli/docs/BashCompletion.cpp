/*
 * Turns the CLI11 declarations of the program into the text of a bash script, in one pass over its
 * commands. The generated function first finds the command on the typed line, then picks an arm by
 * that command, and inside it an arm by the word before the cursor. Arms that know their
 * candidates set COMPREPLY and return; the others leave the command's option names in options for
 * one closing compgen. The helpers write only to the stream or return values, so no state outlives
 * a call.
 */
#include "BashCompletion.h"

#include <sstream>
#include <vector>

#include "cli/Declarations.h"
#include "cli/HelpFormatter.h"

namespace qm {

namespace {

// Joins with single spaces, the form compgen -W splits again, so a word that held a space would be
// offered as two.
std::string Words(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The option's names as typed, each alone.
std::vector<std::string> Names(const CLI::Option& option) {
  std::vector<std::string> names;
  // CLI11 keeps names without their dashes, so they are put back here.
  for (const std::string& name : option.get_snames()) names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
  return names;
}

// The values help spells a|b|c or a,b,c; none for any other spelling.
std::vector<std::string> Choices(const std::string& value_name) {
  // A bar wins over a comma: a|b,c gives the two choices a and b,c. A name with neither, such as
  // FILE, gives none.
  const char separator = value_name.find('|') != std::string::npos ? '|' : ',';
  if (value_name.find(separator) == std::string::npos) return {};
  std::vector<std::string> choices;
  std::istringstream in(value_name);
  for (std::string choice; std::getline(in, choice, separator);) choices.push_back(choice);
  return choices;
}

// The case arms that complete the value after each of the command's options that take one.
void ValueArms(std::ostream& out, const CLI::App& command) {
  for (const CLI::Option* option : command.get_options()) {
    // A positional has no name to stand before its value, and a plain flag takes no value, so
    // after either the catch-all arm decides.
    if (option->get_positional() || cli::ValueName(*option).empty()) continue;
    std::string pattern;
    // Short and long names share one arm, as in -o|--output.
    for (const std::string& name : Names(*option)) pattern += (pattern.empty() ? "" : "|") + name;
    const std::vector<std::string> choices = Choices(cli::ValueName(*option));
    out << "        " << pattern << ") ";
    // Listed choices come before file names. A free value gets an empty reply, and the return
    // keeps the command's option names from being offered in its place.
    if (!choices.empty()) {
      out << "COMPREPLY=($(compgen -W \"" << Words(choices) << "\" -- \"$cur\")); return ;;\n";
    } else if (cli::NamesFiles(*option)) {
      out << "COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
    } else {
      out << "COMPREPLY=(); return ;;\n";
    }
  }
}

}  // namespace

std::string BashCompletion(const CLI::App& program) {
  std::vector<std::string> commands;
  for (const CLI::App* command : cli::Commands(program)) commands.push_back(command->get_name());
  std::vector<std::string> program_options;
  for (const CLI::Option* option : program.get_options()) {
    for (const std::string& name : Names(*option)) program_options.push_back(name);
  }

  std::ostringstream out;
  // The loop stops short of the word being typed, so that word is not taken for the command. With
  // "quillmatte he" COMP_CWORD is 1, command stays empty and the '' arm offers commands and
  // program options; with "quillmatte help x" it is 2 and command becomes help.
  out << "# bash completion for quillmatte, written from its command-line declarations -*- shell-script -*-\n"
      << "_quillmatte() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} command= i\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    [[ ${COMP_WORDS[i]} != -* ]] && { command=${COMP_WORDS[i]}; break; }\n"
      << "  done\n"
      << "  local options\n"
      << "  case $command in\n"
      << "    '') COMPREPLY=($(compgen -W \"" << Words(commands) << " " << Words(program_options)
      << "\" -- \"$cur\")); return ;;\n";
  for (const CLI::App* command : cli::Commands(program)) {
    std::vector<std::string> names;
    // One positional that names files is enough for the command to complete file names.
    bool takes_files = false;
    for (const CLI::Option* option : command->get_options()) {
      if (option->get_positional()) {
        takes_files = takes_files || cli::NamesFiles(*option);
      } else {
        for (const std::string& name : Names(*option)) names.push_back(name);
      }
    }
    out << "    " << command->get_name() << ")\n"
        << "      case $prev in\n";
    // These arms must precede the catch-all, as bash takes the first pattern that matches.
    ValueArms(out, *command);
    // This line leaves its arm open; each branch below ends it with its own double semicolon.
    out << "        *) options=\"" << Words(names) << "\"\n";
    if (command->get_name() == "help") {
      out << "           [[ $cur != -* ]] && { COMPREPLY=($(compgen -W \"" << Words(commands)
          << "\" -- \"$cur\")); return; } ;;\n";
    } else if (takes_files) {
      out << "           [[ $cur != -* ]] && { COMPREPLY=($(compgen -f -- \"$cur\")); return; } ;;\n";
    } else {
      out << "           ;;\n";
    }
    out << "      esac ;;\n";
  }
  // Reached only when no arm returned, which includes any word that begins with a dash in the
  // catch-all arms. With -o filenames, readline quotes special characters and adds a slash to
  // directories.
  out << "  esac\n"
      << "  COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      << "}\n"
      << "complete -o filenames -o bashdefault -F _quillmatte quillmatte\n";
  return out.str();
}

}  // namespace qm
