// Registers every suite the host offers with the suite registry.
#pragma once

namespace qm {

void RegisterHostSuites();

// One registration per suite family.
void RegisterANSISuite();
void RegisterHandleSuite();
void RegisterAppSuite();
void RegisterPixelFormatSuite();
void RegisterPremiereGPUSuites();
void RegisterWorldSuite();
void RegisterIterate8Suite();
void RegisterAEGPUDeviceSuite();
void RegisterDrawbotSuites();
void RegisterCustomUISuite();
void RegisterInfoPanelSuite();

}  // namespace qm
