// The program's commands.
#pragma once

#include <string>
#include <vector>

struct CommandSpec {
  const char* name;
  const char* usage;
  int (*run)(const std::vector<std::string>& arguments);
};

const std::vector<CommandSpec>& AllCommands();

int RunInfo(const std::vector<std::string>& arguments);
int RunRender(const std::vector<std::string>& arguments);
int RunProbe(const std::vector<std::string>& arguments);
int RunJoin(const std::vector<std::string>& arguments);
int RunPanel(const std::vector<std::string>& arguments);
int RunCheckUpdate(const std::vector<std::string>& arguments);
