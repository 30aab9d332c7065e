/*
 * Brings an effect from a bundle path to the state where it can be given frames, and sees that its
 * global setdown runs once the last user has gone. ApplyEffect runs the steps in a fixed order and
 * turns the first failure into a HostError. Shares are counted under one lock for the whole
 * process, keyed by the command entry, so effects of the same loaded plug-in count together.
 */
#include "core/AppliedEffect.h"

#include <map>
#include <mutex>
#include <utility>

#include "core/HostError.h"
#include "suites/HostSuites.h"

namespace qm {

namespace {

void Check(PF_Err err, const char* what) {
  if (err != PF_Err_NONE) {
    throw HostError(std::string(what) + " failed with error " + std::to_string(err), ExitStatus::kEffect);
  }
}

// Live shares by the effect's command entry. The lock is held while the last share sets the
// effect down, so that a global setup starting meanwhile waits for it.
struct Shares {
  std::mutex mutex;
  std::map<PF_EffectMainFunc, int> counts;
};

// A function's static is built on first use, and C++ makes that safe between threads.
Shares& LiveShares() {
  static Shares instance;
  return instance;
}

}  // namespace

GlobalSetupShare::GlobalSetupShare(const HostProfile& profile, const EffectEntries& entries, std::string bundle_path)
    : profile_(profile), entries_(entries), bundle_path_(std::move(bundle_path)) {
  const std::lock_guard lock(LiveShares().mutex);
  ++LiveShares().counts[entries_.main];
}

GlobalSetupShare::~GlobalSetupShare() {
  const std::lock_guard lock(LiveShares().mutex);
  if (--LiveShares().counts[entries_.main] > 0) return;
  // Erased so that a later share of the same entry counts from one again.
  LiveShares().counts.erase(entries_.main);
  // The applied effects may be gone by now, so a temporary instance carries the command. It holds
  // no sequence data, so its own destructor sends nothing.
  EffectInstance(profile_, entries_, bundle_path_).Command(PF_Cmd_GLOBAL_SETDOWN);
}

AppliedEffect ApplyEffect(const std::string& bundle_path, const HostProfile& profile) {
  RegisterHostSuites();
  AppliedEffect applied;
  applied.bundle = LoadedBundle::Load(bundle_path);
  applied.effect = std::make_unique<EffectInstance>(profile, applied.bundle->entries(), applied.bundle->path());
  Check(applied.effect->Register(), "registration");
  // Taken before the setup, so another share that ends meanwhile cannot be the last. If a later
  // step throws, the effect is destroyed first and then this share.
  applied.global = std::make_unique<GlobalSetupShare>(profile, applied.bundle->entries(), applied.bundle->path());
  Check(applied.effect->GlobalSetup(), "global setup");
  Check(applied.effect->ParamsSetup(), "parameter setup");
  Check(applied.effect->SequenceSetup(), "sequence setup");
  return applied;
}

}  // namespace qm
