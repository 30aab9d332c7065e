// An editor session: the bundle loaded, the effect registered, global setup and parameter
// setup run, as an editor does when the effect is applied to a clip.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/PluginOutput.h"
#include "core/AppliedEffect.h"

namespace qm {

// Options every command that runs the effect accepts; empty text is an option not given.
struct SessionOptions {
  std::string host = "ae";
  std::string language;
  std::string plugin;
  std::string log;
  // The command's own files, each a file or an image sequence's pattern, which the log may not be.
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

// Declares --host, --lang, --plugin and --log on the command.
void DeclareSessionOptions(CLI::App& command, SessionOptions& options);

class Session {
 public:
  // Throws HostError with one clear line.
  explicit Session(const SessionOptions& options);

  EffectInstance& effect() { return *applied_.effect; }
  const LoadedBundle& bundle() const { return *applied_.bundle; }
  FILE* out() const { return output_.out(); }
  // Messages of the set-up (for example flags that disagree with the property resource).
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  PluginOutput output_;
  AppliedEffect applied_;
  std::vector<std::string> warnings_;
};

// Text the effect gave in the host's encoding, as UTF-8 for display.
std::string HostTextToUTF8(const char* text);

}  // namespace qm
