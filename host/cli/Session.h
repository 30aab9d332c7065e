// An editor session: the bundle loaded, the effect registered, global setup and parameter
// setup run, as an editor does when the effect is applied to a clip.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "cli/Args.h"
#include "cli/PluginOutput.h"
#include "core/Bundle.h"
#include "core/EffectInstance.h"

// Options every command that runs the effect accepts.
inline const std::set<std::string> kSessionOptions = {"--plugin", "--host", "--lang", "--log"};

class Session {
 public:
  // Reads --plugin, --host, --lang and --log; throws HostError with one clear line.
  explicit Session(const Args& args);

  EffectInstance& effect() { return *effect_; }
  const LoadedBundle& bundle() const { return *bundle_; }
  FILE* out() const { return output_.out(); }
  // Messages of the set-up (for example flags that disagree with the property resource).
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  PluginOutput output_;
  std::unique_ptr<LoadedBundle> bundle_;
  std::unique_ptr<EffectInstance> effect_;
  std::vector<std::string> warnings_;
};

// Text the effect gave in the host's encoding, as UTF-8 for display.
std::string HostTextToUTF8(const char* text);
