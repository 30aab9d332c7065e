// The advanced application suite: what an effect writes to the Info panel is kept for the
// program to show.
#include "ae/event.h"
#include "core/SuiteRegistry.h"
#include "panel/InfoPanel.h"
#include "suites/HostSuites.h"

namespace qm {

namespace {

PF_Err InfoDrawText3(const A_char* line1, const A_char* line2, const A_char* line3) {
  InfoPanel::Instance().Show(line1, line2, line3);
  return PF_Err_NONE;
}

const PF_AdvAppSuite2 kAdvAppSuite{InfoDrawText3};

}  // namespace

void RegisterInfoPanelSuite() { SuiteRegistry::Instance().Add(kPFAdvAppSuite, kPFAdvAppSuiteVersion2, &kAdvAppSuite); }

}  // namespace qm
