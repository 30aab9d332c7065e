/*
 * Points file descriptor 1 at the log file or /dev/null for the object's lifetime and keeps a
 * duplicate of the original for the program's own text. The destructor collects signs of lost
 * lines first, then resets the streams and puts the descriptor back.
 */
#include "cli/PluginOutput.h"

#include <unistd.h>

#include <iostream>
#include <system_error>

#include "cli/LogFile.h"
#include "core/HostError.h"
#include "foundation/LogSink.h"

namespace qm {

PluginOutput::PluginOutput(const std::optional<std::string>& log_file) : log_file_(log_file) {
  const std::string target = log_file ? *log_file : "/dev/null";
  const int sink = OpenLogFile(target);
  // Text still buffered from before the switch must leave now, or it would come out in the sink.
  std::cout.flush();
  std::fflush(stdout);
  saved_stdout_ = dup(STDOUT_FILENO);
  if (saved_stdout_ < 0 || dup2(sink, STDOUT_FILENO) < 0) {
    close(sink);
    throw HostError("cannot redirect the plug-in's output", ExitStatus::kOutput);
  }
  close(sink);
  // A second duplicate, so that closing out_ leaves saved_stdout_ open for the destructor's dup2.
  out_ = fdopen(dup(saved_stdout_), "w");
  try {
    LogSinkSetDestination(log_file ? LogDestination::File(*log_file) : LogDestination::Nowhere());
  } catch (const std::system_error&) {
    throw HostError("cannot open log file " + target, ExitStatus::kOutput);
  }
}

PluginOutput::~PluginOutput() {
  std::cout.flush();
  // Read before the error states are cleared below, which would erase the evidence.
  const bool lines_lost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || std::cout.bad() || LogSinkLinesLost();
  std::cout.clear();
  std::clearerr(stdout);
  if (out_ != nullptr) std::fclose(out_);
  if (saved_stdout_ >= 0) {
    dup2(saved_stdout_, STDOUT_FILENO);
    close(saved_stdout_);
  }
  if (lines_lost && log_file_) {
    std::fprintf(stderr, "quillmatte: warning: the plug-in's log lines could not all be written to \"%s\"\n",
                 log_file_->c_str());
  }
}

}  // namespace qm
