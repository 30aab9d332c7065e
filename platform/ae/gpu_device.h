// GPU devices the host offers to an effect: set-up and set-down records and the device suite.
#pragma once

#include "ae/smart_render.h"
#include "ae/types.h"

struct PF_GPUDeviceInfo {
  PF_GPU_Framework device_framework;
  PF_Boolean compatibleB;
  void* platformPV;
  void* devicePV;  // for Metal: the host's compute device
  void* contextPV;
  void* command_queuePV;
  void* offscreen_opengl_contextPV;
  void* offscreen_opengl_devicePV;
};

struct PF_GPUDeviceSetupInput {
  PF_GPU_Framework what_gpu;
  A_u_long device_index;
};
struct PF_GPUDeviceSetupOutput {
  void* gpu_data;
};
struct PF_GPUDeviceSetupExtra {
  PF_GPUDeviceSetupInput* input;
  PF_GPUDeviceSetupOutput* output;
};

struct PF_GPUDeviceSetdownInput {
  void* gpu_data;
  PF_GPU_Framework what_gpu;
  A_u_long device_index;
};
struct PF_GPUDeviceSetdownExtra {
  PF_GPUDeviceSetdownInput* input;
};

inline constexpr const char* kPFGPUDeviceSuite = "PF GPU Device Suite";
inline constexpr int32_t kPFGPUDeviceSuiteVersion1 = 1;
struct PF_GPUDeviceSuite1 {
  PF_Err (*GetDeviceCount)(PF_ProgPtr effect_ref, A_u_long* device_count);
  PF_Err (*GetDeviceInfo)(PF_ProgPtr effect_ref, A_u_long device_index, PF_GPUDeviceInfo* device_info);
};
