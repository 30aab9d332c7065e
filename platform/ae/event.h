// Interaction with the effect's controls: the event record of PF_Cmd_EVENT, the record of
// PF_Cmd_USER_CHANGED_PARAM, and the suites a custom panel uses (its drawing reference and the
// Info panel). Plain records: value-initialise them to start cleared.
#pragma once

#include "ae/drawbot.h"
#include "ae/params.h"
#include "ae/types.h"

enum PF_EventType : A_long {
  PF_Event_NEW_CONTEXT = 0,
  PF_Event_ACTIVATE = 1,
  PF_Event_DO_CLICK = 2,
  PF_Event_DRAG = 3,
  PF_Event_DRAW = 4,
  PF_Event_DEACTIVATE = 5,
  PF_Event_CLOSE_CONTEXT = 6,
  PF_Event_IDLE = 7,
  PF_Event_ADJUST_CURSOR = 9,
};

// Where the event happens.
enum PF_WindowType : A_long {
  PF_Window_COMP = 0,
  PF_Window_LAYER = 1,
  PF_Window_EFFECT = 2,
};

enum PF_EffectArea : A_long {
  PF_EA_NONE = 0,
  PF_EA_PARAM_TITLE = 1,
  PF_EA_CONTROL = 2,
};

// Flags the effect may set in evt_out_flags.
enum : A_long {
  PF_EO_NONE = 0,
  PF_EO_HANDLED_EVENT = 1 << 0,
  PF_EO_ALWAYS_UPDATE = 1 << 1,
  PF_EO_NEVER_UPDATE = 1 << 2,
  PF_EO_UPDATE_NOW = 1 << 3,
};

struct PF_ContextRecord {
  A_long magic;
  PF_WindowType w_type;
  PF_ProgPtr effect_ref;
};

struct PF_EffectWindowInfo {
  PF_ParamIndex param_index;  // the control the event concerns
  PF_EffectArea area;
  PF_Rect current_frame;      // the control's frame in panel coordinates
  PF_Rect param_title_frame;  // the frame of its name
  A_long horiz_offset;
};

struct PF_DoClickEventInfo {
  A_u_long when;
  PF_Point screen_point;
  A_long num_clicks;
  A_long modifiers;
  PF_Boolean send_drag;
  PF_Boolean last_time;
};

struct PF_DrawEventInfo {
  PF_Rect update_rect;
  A_short depth;
};

struct PF_AdjustCursorEventInfo {
  PF_Point screen_point;
  A_long modifiers;
  A_long set_cursor;  // the cursor the effect asks for
};

union PF_EventUnion {
  PF_DoClickEventInfo do_click;
  PF_DoClickEventInfo drag;
  PF_DrawEventInfo draw;
  PF_AdjustCursorEventInfo adjust_cursor;
};

struct PF_EventExtra {
  PF_ContextH contextH;
  PF_EventType e_type;
  PF_EventUnion u;
  PF_EffectWindowInfo effect_win;
  A_long evt_out_flags;
};

// PF_Cmd_USER_CHANGED_PARAM's record: which control the user changed.
struct PF_UserChangedParamExtra {
  PF_ParamIndex param_index;
};

inline constexpr const char* kPFEffectCustomUISuite = "PF Effect Custom UI Suite";
inline constexpr int32_t kPFEffectCustomUISuiteVersion1 = 1;
struct PF_EffectCustomUISuite1 {
  // The drawing reference of an event's context, for the DRAWBOT suites.
  PF_Err (*PF_GetDrawingReference)(PF_ContextH effect_contextH, DRAWBOT_DrawRef* reference);
};

inline constexpr const char* kPFAdvAppSuite = "PF AE Adv App Suite";
inline constexpr int32_t kPFAdvAppSuiteVersion2 = 2;
struct PF_AdvAppSuite2 {
  // Shows up to three lines in the host's Info panel; null lines are left empty.
  PF_Err (*PF_InfoDrawText3)(const A_char* line1Z0, const A_char* line2Z0, const A_char* line3Z0);
};
