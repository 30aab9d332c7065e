// The effect's exported entry points and the registration callback the host passes in.
#pragma once

#include "ae/basic_suite.h"
#include "ae/commands.h"
#include "ae/effect.h"

// Defines the two function types through which the host calls the effect. The first receives a
// callback and an opaque registration pointer, and describes the effect by handing both names,
// category, kind and API version to that callback. The second receives a command with its input,
// output and parameter records.
struct PF_PluginDataOpaque;
using PF_PluginDataPtr = PF_PluginDataOpaque*;

// Effect kind in registration.
inline constexpr A_long PF_Kind_Effect = static_cast<A_long>(FourCC_HighFirst('e', 'F', 'K', 'T'));
// The first character lands in the highest byte: 'e' 0x65, 'F' 0x46, 'K' 0x4B, 'T' 0x54. A changed
// packing order stops the build here.
static_assert(PF_Kind_Effect == 0x65464B54);

using PF_PluginDataCB = PF_Err (*)(PF_PluginDataPtr inPtr, const A_char* name, const A_char* matchName,
                                   const A_char* category, const A_char* entryPointName, A_long kind,
                                   A_long apiVersionMajor, A_long apiVersionMinor, A_long reservedInfo);

using PF_PluginDataEntryFunc = PF_Err (*)(PF_PluginDataPtr inPtr, PF_PluginDataCB inPluginDataCallBackPtr,
                                          SPBasicSuite* inSPBasicSuitePtr, const char* inHostName,
                                          const char* inHostVersion);

using PF_EffectMainFunc = PF_Err (*)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                     PF_LayerDef* output, void* extra);

inline constexpr const char* kPluginDataEntryFunctionName = "PluginDataEntryFunction";
inline constexpr const char* kEffectMainName = "EffectMain";
