// The records the host hands to the effect's command entry: input data (what the host tells the
// effect, with its callbacks) and output data (what the effect tells the host).
#pragma once

#include <cstddef>

#include "ae/basic_suite.h"
#include "ae/flags.h"
#include "ae/params.h"
#include "ae/types.h"
#include "ae/world.h"

// Application ids of the two hosts ('PrMr' is Premiere Pro, anything else After Effects).
inline constexpr A_long kAppId_PremierePro = static_cast<A_long>(FourCC_HighFirst('P', 'r', 'M', 'r'));
inline constexpr A_long kAppId_AfterEffects = static_cast<A_long>(FourCC_HighFirst('F', 'X', 'T', 'C'));
static_assert(kAppId_PremierePro == 0x50724D72);

// Packs an effect version the way hosts read it.
constexpr A_long PF_VERSION(A_long major, A_long minor, A_long bug, A_long stage, A_long build) {
  return ((major & 0x7f) << 19) | ((minor & 0xf) << 15) | ((bug & 0xf) << 11) | ((stage & 0x3) << 9) | (build & 0x1ff);
}
enum : A_long { PF_Stage_DEVELOP = 0, PF_Stage_ALPHA = 1, PF_Stage_BETA = 2, PF_Stage_RELEASE = 3 };

// Custom interface registration (register_ui).
enum : A_long {
  PF_CustomEFlag_NONE = 0,
  PF_CustomEFlag_COMP = 1 << 0,
  PF_CustomEFlag_LAYER = 1 << 1,
  PF_CustomEFlag_EFFECT = 1 << 2,
  PF_CustomEFlag_PREVIEW = 1 << 3,
};
struct PF_CustomUIInfo {
  A_long reserved;
  A_long events;  // PF_CustomEFlag_*
  A_long comp_ui_width, comp_ui_height, comp_ui_alignment;
  A_long layer_ui_width, layer_ui_height, layer_ui_alignment;
  A_long preview_ui_width, preview_ui_height, preview_ui_alignment;
};

// Platform data the host can report (get_platform_data).
enum PF_PlatDataID : A_long {
  PF_PlatData_MAIN_WND = 0,
  PF_PlatData_EXE_FILE_PATH_DEPRECATED = 1,
  PF_PlatData_RES_FILE_PATH_DEPRECATED = 2,
  PF_PlatData_RES_REFNUM = 3,
  PF_PlatData_RES_DLLINSTANCE = 4,
  PF_PlatData_SP_PLUG_REF = 5,
  PF_PlatData_BUNDLE_REF = 6,
  PF_PlatData_RES_FILE_PATH_W = 7,  // UTF-16, NUL-terminated, at most kPF_PlatDataPathUnits units
  PF_PlatData_EXE_FILE_PATH_W = 8,
};
inline constexpr std::size_t kPF_PlatDataPathUnits = 260;
using A_UTF16Char = char16_t;

struct PF_InteractCallbacks {
  PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                           A_u_long time_scale, PF_ParamDef* param);
  PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
  PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
  // PF_Interrupt_CANCEL once the user has cancelled the render, PF_Err_NONE while it goes on.
  PF_Err (*abort)(PF_ProgPtr effect_ref);
  PF_Err (*register_ui)(PF_ProgPtr effect_ref, PF_CustomUIInfo* info);
};

struct PF_UtilCallbacks {
  PF_Err (*get_platform_data)(PF_ProgPtr effect_ref, PF_PlatDataID which, void* data);
};

struct PF_InData {
  PF_InteractCallbacks inter;
  PF_UtilCallbacks* utils;
  PF_ProgPtr effect_ref;
  A_long version_major;
  A_long version_minor;
  A_long appl_id;  // the host application
  A_long num_params;
  A_long what_cpu;
  A_long current_time;
  A_long time_step;
  A_long total_time;
  A_u_long time_scale;
  A_long width;
  A_long height;
  PF_LRect extent_hint;
  PF_RationalScale downsample_x;
  PF_RationalScale downsample_y;
  PF_RationalScale pixel_aspect_ratio;
  PF_Handle global_data;
  PF_Handle sequence_data;
  PF_Handle frame_data;
  SPBasicSuite* pica_basicP;
};

struct PF_OutData {
  A_u_long my_version;
  A_char name[32];
  PF_Handle global_data;
  A_long num_params;
  PF_Handle sequence_data;
  PF_Handle frame_data;
  A_long width;
  A_long height;
  PF_Point origin;
  PF_OutFlags out_flags;
  A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
  PF_OutFlags2 out_flags2;
};
