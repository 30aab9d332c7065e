/*
 * Carries out the effect's button commands and copies another plug-in's text into the host's
 * message field. Neither handler keeps state of its own, and both report success once their work
 * is done.
 */
#include "actions/Actions.h"

#include <cstring>
#include <string>

#include "ae/suites.h"
#include "effect/Params.h"
#include "effect/SuiteScope.h"
#include "update/UpdateCheck.h"
#include "update/WebPage.h"

PF_Err UserChangedParam(PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_ParamDef* /*params*/[],
                        const PF_UserChangedParamExtra* which) {
  if (which == nullptr) return PF_Err_NONE;
  switch (which->param_index) {
    case kControlCheckForUpdates:
      StartUpdateCheck();
      break;
    case kControlMorePlugins:
      OpenWebPage(QUILLMATTE_MORE_PLUGINS_PAGE);
      break;
    default:
      break;
  }
  return PF_Err_NONE;
}

PF_Err RespondtoAEGP(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[], PF_LayerDef* /*output*/,
                     void* extra) {
  // Null is taken as empty text, so return_msg still ends up a valid string.
  const auto* text = static_cast<const char*>(extra);
  // Cut before formatting: the message field holds PF_MAX_EFFECT_MSG_LEN bytes and a terminator.
  const std::string message(text != nullptr ? text : "", text != nullptr ? strnlen(text, PF_MAX_EFFECT_MSG_LEN) : 0);
  const SuiteScope<PF_ANSICallbacksSuite1> ansi(in_data, out_data, kPFANSISuite, kPFANSISuiteVersion1);
  // The text is passed as an argument to %s, so a percent sign in it is copied and not read as a
  // conversion.
  ansi->sprintf(out_data->return_msg, "%s", message.c_str());
  return PF_Err_NONE;
}
