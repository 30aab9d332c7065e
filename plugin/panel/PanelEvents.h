// The effect's custom panel: the logo strip drawn in its first control, and the mouse events
// over it reported in After Effects' Info panel.
#pragma once

#include "ae/effect.h"
#include "ae/event.h"

// PF_Cmd_EVENT: draws on draw events; in After Effects, clicks, drags and cursor moves write
// two lines to the Info panel. Returns the error of the host call it made.
PF_Err HandleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                   PF_EventExtra* event);

// Draws logo_img at its own size from the control's top-left corner. Nothing is drawn before
// the logo exists or when it is empty.
PF_Err DrawEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                 PF_EventExtra* event);
