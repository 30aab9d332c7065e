// The file the plug-in's log lines go to (--log FILE): an output like any other, so never one of
// the command's inputs or outputs, and refused at once when it cannot be written.
#pragma once

#include <string>
#include <vector>

namespace qm {

// Throws HostError (output status) when `log` is one of `inputs` or `outputs`, each a file or an
// image sequence's pattern (of which the log may be no file), however it is named.
void CheckLogPath(const std::string& log, const std::vector<std::string>& inputs,
                  const std::vector<std::string>& outputs);

// Opens `path` for appending and returns its descriptor, which belongs to the caller. A FIFO that
// no process reads is refused instead of waited for. Throws HostError (output status) saying why.
int OpenLogFile(const std::string& path);

}  // namespace qm
