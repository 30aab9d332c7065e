// The effect of a bundle as an editor applies it to a clip: the bundle loaded, the effect
// registered, global setup, parameter setup and sequence setup run. Every front end of the host
// starts here.
#pragma once

#include <memory>
#include <string>

#include "core/Bundle.h"
#include "core/EffectInstance.h"
#include "core/HostProfile.h"

namespace qm {

// An applied effect's share of its bundle's global setup. When the last share of a bundle goes,
// the effect is set down globally, as an editor does before it unloads the plug-in; a global
// setup that follows sets the effect up afresh.
class GlobalSetupShare {
 public:
  // Taken before the global setup it covers, of the effect whose entries are `entries`.
  GlobalSetupShare(const HostProfile& profile, const EffectEntries& entries, std::string bundle_path);
  ~GlobalSetupShare();
  GlobalSetupShare(const GlobalSetupShare&) = delete;
  GlobalSetupShare& operator=(const GlobalSetupShare&) = delete;

 private:
  HostProfile profile_;
  EffectEntries entries_;
  std::string bundle_path_;
};

struct AppliedEffect {
  std::unique_ptr<LoadedBundle> bundle;
  std::unique_ptr<GlobalSetupShare> global;  // goes after its effect
  std::unique_ptr<EffectInstance> effect;    // declared last: it goes before the others
};

// Registers the host's suites and applies the effect of the bundle at `bundle_path` for the
// editor `profile` plays. Throws HostError with one clear line.
AppliedEffect ApplyEffect(const std::string& bundle_path, const HostProfile& profile);

}  // namespace qm
