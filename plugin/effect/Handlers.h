// Command handlers the dispatcher routes to.
#pragma once

#include "ae/effect.h"
#include "ae/gpu_device.h"
#include "ae/smart_render.h"
#include "foundation/NSError.h"

PF_Err About(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);
PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);
// Releases the CPU-path engine; the next global setup makes a new one.
PF_Err GlobalSetdown();
PF_Err PreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra);
PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra);
PF_Err Render(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);

// These two belong together: setup leaves a handle with the engine's address in gpu_data, and
// setdown frees both.
PF_Err GPUDeviceSetup(PF_InData* in_data, PF_OutData* out_data, PF_GPUDeviceSetupExtra* extra);
PF_Err GPUDeviceSetdown(PF_InData* in_data, PF_OutData* out_data, PF_GPUDeviceSetdownExtra* extra);
PF_Err SmartRender_GPU(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra, bool gpu);
// 512 (PF_Err_INTERNAL_STRUCT_DAMAGED) when an error object is given, PF_Err_NONE otherwise.
PF_Err NSError2PFErr_AE(const NSErrorRef& error);
