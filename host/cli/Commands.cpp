#include "cli/Commands.h"

const std::vector<CommandSpec>& AllCommands() {
  static const std::vector<CommandSpec> commands = {
      {"info", "info [--host ae|premiere] [--lang CODE] [--plugin PATH] [--log FILE] [--json]", RunInfo},
      {"render",
       "render INPUT -o OUTPUT [--recognizer people|people_v2|saliency] [--show-mask-only] [--flicker-blur N]\n"
       "         [--reduce-details N] [--add-details N] [--mask-inflation N] [--mask-shrink N] [--mask-blur N]\n"
       "         [--frames A-B] [--threads N] [--depth 8|16|32 | --pixel-format vuya32|bgra32|vuya8|bgra8]\n"
       "         [--preview PNG] [--png-bits 8|16] [--keep-going] [--host ae|premiere] [--plugin PATH] [--log FILE]",
       RunRender},
      {"probe", "probe INPUT [--json]    (prints the frame count)", RunProbe},
      {"join", "join PART... -o OUTPUT    (joins .mov or .mkv renders of consecutive frame ranges, in order)", RunJoin},
      {"panel",
       "panel [-o STRIP.png] [--events click,drag,cursor] [--host ae|premiere] [--lang CODE] [--plugin PATH]\n"
       "         [--log FILE]    (draws the effect's logo strip; shows what mouse events write to the Info panel)",
       RunPanel},
      {"check-update",
       "check-update [--answer update|skip|later] [--host ae|premiere] [--lang CODE] [--plugin PATH] [--log FILE]\n"
       "         (presses \"Check for updates\" and shows the prompt; asks in a terminal, else answers later)",
       RunCheckUpdate},
  };
  return commands;
}
