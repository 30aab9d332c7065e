/*
 * Constructing a session sends the effect a setup command for each device the device suite counts
 * and records the outcome; destroying it sends the matching setdowns from those records. The
 * session keeps a reference to the effect, which must therefore outlive it.
 */
#include "render/GPUDevices.h"

#include "core/SuiteRegistry.h"

namespace qm {

namespace {

const PF_GPUDeviceSuite1* DeviceSuite() {
  const void* suite = nullptr;
  SuiteRegistry& registry = SuiteRegistry::Instance();
  if (registry.Acquire(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1, &suite) != kSPNoError) return nullptr;
  registry.Release(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1);
  return static_cast<const PF_GPUDeviceSuite1*>(suite);
}

}  // namespace

GPUDeviceSession::GPUDeviceSession(EffectInstance& effect) : effect_(effect) {
  const PF_GPUDeviceSuite1* suite = DeviceSuite();
  A_u_long count = 0;
  // Without the suite or a device count the session stays empty, and the destructor sends nothing.
  if (suite == nullptr || suite->GetDeviceCount(effect.in_data().effect_ref, &count) != PF_Err_NONE) return;
  for (A_u_long index = 0; index < count; ++index) {
    PF_GPUDeviceInfo info{};
    suite->GetDeviceInfo(effect.in_data().effect_ref, index, &info);
    GPUDeviceState state;
    state.device_index = index;
    state.framework = info.device_framework;
    PF_GPUDeviceSetupInput input{info.device_framework, index};
    PF_GPUDeviceSetupOutput output{};
    PF_GPUDeviceSetupExtra extra{&input, &output};
    // Starting from a copy of the effect's output data means the flags recorded below are its
    // existing ones unless setup changes them.
    PF_OutData out = effect.out_data();
    // A failure is recorded, not thrown, and the loop goes on to the next device.
    state.setup_result = effect.Command(PF_Cmd_GPU_DEVICE_SETUP, nullptr, &extra, nullptr, &out);
    state.gpu_data = output.gpu_data;
    state.out_flags2 = out.out_flags2;
    devices_.push_back(state);
  }
}

GPUDeviceSession::~GPUDeviceSession() {
  for (const GPUDeviceState& device : devices_) {
    // Hands back the data pointer the effect returned at setup, with the same framework and index.
    PF_GPUDeviceSetdownInput input{device.gpu_data, device.framework, device.device_index};
    PF_GPUDeviceSetdownExtra extra{&input};
    PF_OutData out = effect_.out_data();
    effect_.Command(PF_Cmd_GPU_DEVICE_SETDOWN, nullptr, &extra, nullptr, &out);
  }
}

}  // namespace qm
