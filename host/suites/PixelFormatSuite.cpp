/*
 * Lets an effect declare the pixel formats it supports and ask which format a world has. The
 * declared formats go to the EffectInstance found from the effect reference, while a world's
 * format is read from its HostWorld.
 */
#include "ae/suites.h"
#include "core/EffectInstance.h"
#include "core/HostWorld.h"
#include "core/SuiteRegistry.h"
#include "suites/HostSuites.h"

namespace qm {

namespace {

PF_Err AddSupportedPixelFormat(PF_ProgPtr effect_ref, PrPixelFormat format) {
  EffectInstance* effect = EffectInstance::FromRef(effect_ref);
  if (effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  effect->AddPixelFormat(format);
  return PF_Err_NONE;
}

// Adding does not replace what was declared before, so an effect that wants a new list clears it
// first.
PF_Err ClearSupportedPixelFormats(PF_ProgPtr effect_ref) {
  EffectInstance* effect = EffectInstance::FromRef(effect_ref);
  if (effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  effect->ClearPixelFormats();
  return PF_Err_NONE;
}

// Fails without writing to format when no HostWorld is found for the world.
PF_Err GetPixelFormat(PF_EffectWorld* world, PrPixelFormat* format) {
  const HostWorld* host_world = HostWorld::Of(world);
  if (host_world == nullptr || format == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *format = host_world->pixel_format();
  return PF_Err_NONE;
}

const PF_PixelFormatSuite1 kPixelFormatSuite{AddSupportedPixelFormat, ClearSupportedPixelFormats, GetPixelFormat};

}  // namespace

void RegisterPixelFormatSuite() {
  SuiteRegistry::Instance().Add(kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, &kPixelFormatSuite);
}

}  // namespace qm
