// Keeps the plug-in's log lines out of the program's own output. The plug-in's lines and the
// platform log reach the process's log sink, which this sends to the log file when one is given
// and nowhere otherwise; standard output goes there too, for whatever a bundle writes to it
// directly. The program writes to `out()`, the original standard output. Lines that could not be
// written to the log file (a full disk) are reported as a warning at the end.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace qm {

class PluginOutput {
 public:
  explicit PluginOutput(const std::optional<std::string>& log_file);
  ~PluginOutput();
  PluginOutput(const PluginOutput&) = delete;
  PluginOutput& operator=(const PluginOutput&) = delete;

  FILE* out() const { return out_; }

 private:
  std::optional<std::string> log_file_;
  FILE* out_ = nullptr;
  int saved_stdout_ = -1;
};

}  // namespace qm
