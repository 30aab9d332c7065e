// The custom-UI suite: an event's context leads to its drawing reference.
#include "ae/event.h"
#include "core/SuiteRegistry.h"
#include "panel/PanelContext.h"
#include "suites/HostSuites.h"

namespace qm {

namespace {

PF_Err GetDrawingReference(PF_ContextH context, DRAWBOT_DrawRef* reference) {
  if (context == nullptr || reference == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *reference = &context->draw;
  return PF_Err_NONE;
}

const PF_EffectCustomUISuite1 kCustomUISuite{GetDrawingReference};

}  // namespace

void RegisterCustomUISuite() {
  SuiteRegistry::Instance().Add(kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1, &kCustomUISuite);
}

}  // namespace qm
