/*
 * Publishes the host's handle functions, declared in core/Handles.h, as a suite table that effects
 * can acquire.
 */
#include "ae/suites.h"
#include "core/Handles.h"
#include "core/SuiteRegistry.h"
#include "suites/HostSuites.h"

namespace qm {

namespace {
const PF_HandleSuite2 kHandleSuite{NewHandle, LockHandle, UnlockHandle, DisposeHandle, HandleSize};
}  // namespace

void RegisterHandleSuite() { SuiteRegistry::Instance().Add(kPFHandleSuite, kPFHandleSuiteVersion2, &kHandleSuite); }

}  // namespace qm
