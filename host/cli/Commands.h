// The program's commands. Each declares its options on its own CLI11 command, with its help,
// and returns what runs it with the values parsed into them.
#pragma once

#include <functional>
#include <vector>

#include <CLI/CLI.hpp>

namespace qm {

using CommandRun = std::function<int()>;

struct CommandSpec {
  const char* name;
  const char* summary;  // one line, in the list of commands
  CommandRun (*declare)(CLI::App& command);
};

const std::vector<CommandSpec>& AllCommands();

CommandRun DeclareInfo(CLI::App& command);
CommandRun DeclareRender(CLI::App& command);
CommandRun DeclareProbe(CLI::App& command);
CommandRun DeclareJoin(CLI::App& command);
CommandRun DeclareVerify(CLI::App& command);
CommandRun DeclarePanel(CLI::App& command);
CommandRun DeclareCheckUpdate(CLI::App& command);

}  // namespace qm
