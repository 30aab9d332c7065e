#include "core/AppliedEffect.h"

#include "core/HostError.h"
#include "suites/HostSuites.h"

namespace {

void Check(PF_Err err, const char* what) {
  if (err != PF_Err_NONE) {
    throw HostError(std::string(what) + " failed with error " + std::to_string(err), ExitStatus::kEffect);
  }
}

}  // namespace

AppliedEffect ApplyEffect(const std::string& bundle_path, const HostProfile& profile) {
  RegisterHostSuites();
  AppliedEffect applied;
  applied.bundle = LoadedBundle::Load(bundle_path);
  applied.effect = std::make_unique<EffectInstance>(profile, applied.bundle->entries(), applied.bundle->path());
  Check(applied.effect->Register(), "registration");
  Check(applied.effect->GlobalSetup(), "global setup");
  Check(applied.effect->ParamsSetup(), "parameter setup");
  Check(applied.effect->SequenceSetup(), "sequence setup");
  return applied;
}
