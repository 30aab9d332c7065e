/*
 * Holds the table from which CommandLine builds the program: a row's name and summary create the
 * command, and its function declares the options and returns what runs it.
 */
#include "cli/Commands.h"

namespace qm {

const std::vector<CommandSpec>& AllCommands() {
  // Built on the first call and kept until exit, so callers may hold the reference.
  static const std::vector<CommandSpec> commands = {
      {"info", "what an editor shows of the effect: names, About text, controls, flags", DeclareInfo},
      {"render", "keys a clip, image sequence or image through the effect", DeclareRender},
      {"probe", "prints the exact frame count of an input", DeclareProbe},
      {"join", "joins .mov or .mkv renders of consecutive frame ranges into one clip", DeclareJoin},
      {"verify", "tells which frames of an input an output lacks", DeclareVerify},
      {"panel", "draws the effect's logo strip and shows what mouse events write to the Info panel", DeclarePanel},
      {"check-update", "presses \"Check for updates\" and shows the prompt", DeclareCheckUpdate},
  };
  return commands;
}

}  // namespace qm
