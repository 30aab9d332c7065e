/*
 * Tells an effect the pixel format of a world, read from the HostWorld behind it; a world without
 * one, or a null format pointer, gets an error and nothing is written.
 */
#include "ae/suites.h"
#include "core/HostWorld.h"
#include "core/SuiteRegistry.h"
#include "suites/HostSuites.h"

namespace qm {

namespace {

PF_Err GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format) {
  const HostWorld* host_world = HostWorld::Of(world);
  if (host_world == nullptr || format == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *format = host_world->pixel_format();
  return PF_Err_NONE;
}

const PF_WorldSuite2 kWorldSuite{GetPixelFormat};

}  // namespace

void RegisterWorldSuite() { SuiteRegistry::Instance().Add(kPFWorldSuite, kPFWorldSuiteVersion2, &kWorldSuite); }

}  // namespace qm
