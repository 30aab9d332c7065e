// The effect of a bundle as an editor applies it to a clip: the bundle loaded, the effect
// registered, global setup, parameter setup and sequence setup run. Every front end of the host
// starts here.
#pragma once

#include <memory>
#include <string>

#include "core/Bundle.h"
#include "core/EffectInstance.h"
#include "core/HostProfile.h"

struct AppliedEffect {
  std::unique_ptr<LoadedBundle> bundle;
  std::unique_ptr<EffectInstance> effect;  // declared last: it goes before its bundle
};

// Registers the host's suites and applies the effect of the bundle at `bundle_path` for the
// editor `profile` plays. Throws HostError with one clear line.
AppliedEffect ApplyEffect(const std::string& bundle_path, const HostProfile& profile);
