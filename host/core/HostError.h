// A failure the host reports to its user as one line, and the exit status it ends with.
#pragma once

#include <stdexcept>
#include <string>

namespace qm {

// Exit statuses by class, the same for every command, so that scripts and render schedulers can
// tell a retry from a mistake. A process stopped by signal N exits 128 + N (see
// video::RemoveTempFilesOnStop).
enum class ExitStatus : int {
  kDone = 0,
  kUsage = 2,   // a bad option or value
  kInput = 3,   // an input is missing, unreadable or damaged
  kOutput = 4,  // an output cannot be written, or would overwrite an input
  kEffect = 5,  // the effect or its bundle failed to load or to make the matte
};

// Every failure names its status: none is assumed.
class HostError : public std::runtime_error {
 public:
  HostError(const std::string& message, ExitStatus status) : std::runtime_error(message), status_(status) {}

  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_;
};

}  // namespace qm
