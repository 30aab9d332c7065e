#include "cli/PluginOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <system_error>

#include "core/HostError.h"
#include "foundation/LogSink.h"

PluginOutput::PluginOutput(const std::optional<std::string>& log_file) {
  const std::string target = log_file ? *log_file : "/dev/null";
  const int sink = open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (sink < 0) throw HostError("cannot open log file " + target);
  std::cout.flush();
  std::fflush(stdout);
  saved_stdout_ = dup(STDOUT_FILENO);
  if (saved_stdout_ < 0 || dup2(sink, STDOUT_FILENO) < 0) {
    close(sink);
    throw HostError("cannot redirect the plug-in's output");
  }
  close(sink);
  out_ = fdopen(dup(saved_stdout_), "w");
  try {
    LogSinkSetDestination(log_file ? LogDestination::File(*log_file) : LogDestination::Nowhere());
  } catch (const std::system_error&) {
    throw HostError("cannot open log file " + target);
  }
}

PluginOutput::~PluginOutput() {
  std::cout.flush();
  std::fflush(stdout);
  if (out_ != nullptr) std::fclose(out_);
  if (saved_stdout_ >= 0) {
    dup2(saved_stdout_, STDOUT_FILENO);
    close(saved_stdout_);
  }
}
