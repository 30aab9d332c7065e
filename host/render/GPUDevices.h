// GPU device set-up and set-down: the editor announces each device it offers, keeps what the
// effect hands back as the device's data, and withdraws the devices again.
#pragma once

#include <vector>

#include "ae/gpu_device.h"
#include "core/EffectInstance.h"

namespace qm {

struct GPUDeviceState {
  A_u_long device_index = 0;
  PF_GPU_Framework framework = PF_GPU_Framework_NONE;
  PF_Err setup_result = PF_Err_NONE;
  void* gpu_data = nullptr;
  A_long out_flags2 = 0;  // as the effect left them after set-up
};

class GPUDeviceSession {
 public:
  // Sets up every offered device in index order.
  explicit GPUDeviceSession(EffectInstance& effect);
  // Sets every device down again.
  ~GPUDeviceSession();
  GPUDeviceSession(const GPUDeviceSession&) = delete;
  GPUDeviceSession& operator=(const GPUDeviceSession&) = delete;

  const std::vector<GPUDeviceState>& devices() const { return devices_; }

 private:
  EffectInstance& effect_;
  std::vector<GPUDeviceState> devices_;
};

}  // namespace qm
