// Runs a program without a shell and collects what it wrote.
#pragma once

#include <map>
#include <string>
#include <vector>

struct Finished {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs argv[0] (a path) with `argv`, standard input from /dev/null, the environment of this
// process changed by `env` (an empty value removes the variable).
Finished RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
