#include "cli/Commands.h"

const std::vector<CommandSpec>& AllCommands() {
  static const std::vector<CommandSpec> commands = {
      {"info", "info [--host ae|premiere] [--lang CODE] [--plugin PATH] [--log FILE] [--json]", RunInfo},
  };
  return commands;
}
