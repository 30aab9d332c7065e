// What the effect does when the user presses one of its buttons, and its answer to another
// plug-in's general call.
#pragma once

#include "ae/effect.h"
#include "ae/event.h"

// PF_Cmd_USER_CHANGED_PARAM: "Check for updates" starts a check and returns at once; "More
// Plugins" opens the maker's page of further plug-ins. Any other control: nothing.
PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* which);

// PF_Cmd_COMPLETELY_GENERAL: the caller's NUL-terminated text, cut to what the message field
// holds (PF_MAX_EFFECT_MSG_LEN bytes), is echoed in return_msg.
PF_Err RespondtoAEGP(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output, void* extra);
