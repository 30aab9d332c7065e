/*
 * Answers an effect's questions about the GPU devices on offer, through a suite of two callbacks
 * placed in the registry by RegisterAEGPUDeviceSuite. Both callbacks read OfferedGPUDevices(), so
 * valid indices run from 0 to the reported count less one.
 */
#include "ae/gpu_device.h"
#include "core/SuiteRegistry.h"
#include "metal/MTLDevice.h"
#include "suites/HostSuites.h"
#include "suites/PremiereGPUSuites.h"

namespace qm {

namespace {

// A framework outside the three cases leaves the switch and is reported as NONE.
PF_GPU_Framework Framework(PrGPUDeviceFramework framework) {
  switch (framework) {
    case PrGPUDeviceFramework_Metal:
      return PF_GPU_Framework_METAL;
    case PrGPUDeviceFramework_OpenCL:
      return PF_GPU_Framework_OPENCL;
    case PrGPUDeviceFramework_CUDA:
      return PF_GPU_Framework_CUDA;
  }
  return PF_GPU_Framework_NONE;
}

PF_Err GetDeviceCount(PF_ProgPtr, A_u_long* device_count) {
  if (device_count == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *device_count = static_cast<A_u_long>(OfferedGPUDevices().size());
  return PF_Err_NONE;
}

PF_Err GetDeviceInfo(PF_ProgPtr, A_u_long device_index, PF_GPUDeviceInfo* device_info) {
  const auto& devices = OfferedGPUDevices();
  if (device_info == nullptr || device_index >= devices.size()) return PF_Err_BAD_CALLBACK_PARAM;
  *device_info = PF_GPUDeviceInfo{};
  device_info->device_framework = Framework(devices[device_index]);
  device_info->compatibleB = 1;
  // The compute device stands for the editor's Metal device; OpenCL and CUDA devices are offered
  // without handles (nothing on this machine runs them).
  if (devices[device_index] == PrGPUDeviceFramework_Metal) {
    device_info->devicePV = MTLCreateSystemDefaultDevice().get();
  }
  return PF_Err_NONE;
}

// Has static storage, so the address given to the registry stays valid while the program runs.
const PF_GPUDeviceSuite1 kGPUDeviceSuite{GetDeviceCount, GetDeviceInfo};

}  // namespace

void RegisterAEGPUDeviceSuite() {
  SuiteRegistry::Instance().Add(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1, &kGPUDeviceSuite);
}

}  // namespace qm
