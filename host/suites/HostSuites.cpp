/*
 * Fills the suite registry by running the registration function of each suite family in turn.
 */
#include "suites/HostSuites.h"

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
