// Parameter definitions: what an effect declares in parameter setup and what the host hands
// back when a parameter is checked out. Plain records: value-initialise them to start cleared.
#pragma once

#include "ae/types.h"
#include "ae/world.h"

using PF_ParamIndex = A_long;
using PF_ParamValue = A_long;

inline constexpr A_long PF_MAX_EFFECT_PARAM_NAME_LEN = 31;  // plus the terminator
inline constexpr A_long PF_MAX_EFFECT_MSG_LEN = 255;        // plus the terminator

enum PF_ParamType : A_long {
  PF_Param_RESERVED = -1,
  PF_Param_LAYER = 0,
  PF_Param_SLIDER = 1,
  PF_Param_FIX_SLIDER = 2,
  PF_Param_ANGLE = 3,
  PF_Param_CHECKBOX = 4,
  PF_Param_COLOR = 5,
  PF_Param_POINT = 6,
  PF_Param_POPUP = 7,
  PF_Param_CUSTOM = 8,
  PF_Param_NO_DATA = 9,
  PF_Param_FLOAT_SLIDER = 10,
  PF_Param_ARBITRARY_DATA = 11,
  PF_Param_PATH = 12,
  PF_Param_GROUP_START = 13,
  PF_Param_GROUP_END = 14,
  PF_Param_BUTTON = 15,
};

// Parameter flags (PF_ParamDef::flags).
enum : A_long {
  PF_ParamFlag_RESERVED1 = 1 << 0,
  PF_ParamFlag_CANNOT_TIME_VARY = 1 << 1,
  PF_ParamFlag_CANNOT_INTERP = 1 << 2,
  PF_ParamFlag_COLLAPSE_TWIRLY = 1 << 5,
  PF_ParamFlag_START_COLLAPSED = PF_ParamFlag_COLLAPSE_TWIRLY,
  PF_ParamFlag_SUPERVISE = 1 << 6,
  PF_ParamFlag_USE_VALUE_FOR_OLD_PROJECTS = 1 << 9,
};

// Interface flags (PF_ParamDef::ui_flags).
enum : A_long {
  PF_PUI_NONE = 0,
  PF_PUI_TOPIC = 1 << 0,
  PF_PUI_CONTROL = 1 << 1,
  PF_PUI_STD_CONTROL_ONLY = 1 << 2,
  PF_PUI_NO_ECW_UI = 1 << 3,
  PF_PUI_ECW_SEPARATOR = 1 << 4,
  PF_PUI_DISABLED = 1 << 5,
  PF_PUI_DONT_ERASE_TOPIC = 1 << 6,
  PF_PUI_DONT_ERASE_CONTROL = 1 << 7,
  PF_PUI_RADIO_BUTTON = 1 << 8,
  PF_PUI_INVISIBLE = 1 << 9,
};

struct PF_SliderDef {
  PF_ParamValue value;
  A_char value_str[32];
  A_char value_desc[32];
  PF_ParamValue valid_min;
  PF_ParamValue valid_max;
  PF_ParamValue slider_min;
  PF_ParamValue slider_max;
  PF_ParamValue dephault;
};

struct PF_CheckBoxDef {
  PF_ParamValue value;
  PF_Boolean dephault;
  A_char reserved[3];
  const A_char* nameptr;  // label beside the box
};

struct PF_PopupDef {
  PF_ParamValue value;  // 1-based entry number
  A_short num_choices;
  A_short dephault;
  const A_char* namesptr;  // entries joined by '|'
};

struct PF_ButtonDef {
  PF_ParamValue value;
  const A_char* namesptr;  // the button's label
};

struct PF_ArbitraryDef {
  A_short id;
  A_short pad;
  PF_Handle dephault;
  PF_Handle value;
  void* refconPV;
};

union PF_ParamDefUnion {
  PF_LayerDef ld;
  PF_SliderDef sd;
  PF_CheckBoxDef bd;
  PF_PopupDef pd;
  PF_ButtonDef button_d;
  PF_ArbitraryDef arb_d;
};

struct PF_ParamDef {
  union {
    A_long id;            // disk id, set when the parameter is added
    A_long change_flags;  // set by the host when it hands values back
  } uu;
  A_long ui_flags;
  A_short ui_width;
  A_short ui_height;
  PF_ParamType param_type;
  A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
  A_long flags;
  A_long unused;
  PF_ParamDefUnion u;
};

using PF_ParamDefPtr = PF_ParamDef*;
using PF_ParamList = PF_ParamDef**;
