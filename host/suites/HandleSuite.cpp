/*
 * Offers the host's handle functions to effects as one static table, adding no logic of its own.
 */
#include "ae/suites.h"
#include "core/Handles.h"
#include "core/SuiteRegistry.h"
#include "suites/HostSuites.h"

namespace {
const PF_HandleSuite2 kHandleSuite{NewHandle, LockHandle, UnlockHandle, DisposeHandle, HandleSize};
}  // namespace

void RegisterHandleSuite() {
  SuiteRegistry::instance().add(kPFHandleSuite, kPFHandleSuiteVersion2, &kHandleSuite);
}
