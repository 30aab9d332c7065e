#include "cli/LogFile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/HostError.h"
#include "video/SequenceNames.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Both name one file, or would name the same new one.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error)) return true;
  std::error_code other_error;
  return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, other_error) && !error && !other_error;
}

fs::path FolderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// `log` is `name`, or one of the files of the sequence pattern `name`.
bool IsOneOf(const fs::path& log, const std::string& name) {
  if (SameFile(log, name)) return true;
  const fs::path pattern(name);
  return video::IsSequencePattern(name) && SameFile(FolderOf(log), FolderOf(pattern)) &&
         video::SequenceNames(pattern.filename().string()).Matches(log.filename().string());
}

}  // namespace

void CheckLogPath(const std::string& log, const std::vector<std::string>& inputs,
                  const std::vector<std::string>& outputs) {
  for (const std::string& input : inputs) {
    if (IsOneOf(log, input)) {
      throw HostError("will not write the log " + Quoted(log) + ": it is one of the inputs", ExitStatus::kOutput);
    }
  }
  for (const std::string& output : outputs) {
    if (IsOneOf(log, output)) {
      throw HostError("will not write the log " + Quoted(log) + ": the output " + Quoted(output) + " is written there",
                      ExitStatus::kOutput);
    }
  }
}

int OpenLogFile(const std::string& path) {
  const int log = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (log < 0) {
    const int error = errno;
    throw HostError("cannot write the log " + Quoted(path) + ": " +
                        (error == ENXIO ? "no process reads that FIFO" : std::strerror(error)),
                    ExitStatus::kOutput);
  }
  // Only the opening must not wait; lines wait for a FIFO's reader as they would for a disk.
  fcntl(log, F_SETFL, fcntl(log, F_GETFL) & ~O_NONBLOCK);
  return log;
}

}  // namespace qm
