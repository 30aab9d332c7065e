/*
 * Runs the registration of each suite family in turn, filling the shared SuiteRegistry with the
 * tables that plug-ins acquire.
 */
#include "suites/HostSuites.h"

namespace qm {

void RegisterHostSuites() {
  RegisterANSISuite();
  RegisterHandleSuite();
  RegisterAppSuite();
  RegisterPixelFormatSuite();
  RegisterPremiereGPUSuites();
  RegisterWorldSuite();
  RegisterIterate8Suite();
  RegisterAEGPUDeviceSuite();
  RegisterDrawbotSuites();
  RegisterCustomUISuite();
  RegisterInfoPanelSuite();
}

}  // namespace qm
