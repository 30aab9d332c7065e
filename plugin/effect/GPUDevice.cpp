// GPU devices the host offers: a matting engine per Metal device, and the GPU smart render.
#include <string>

#include "ae/gpu_device.h"
#include "ae/suites.h"
#include "effect/Handlers.h"
#include "effect/SuiteScope.h"
#include "engine/My_Keying_Vision.h"
#include "foundation/LogSink.h"
#include "probes/HostEnvironment.h"

namespace {

// Gives the log line for the four formats GlobalSetup declares to Premiere Pro, and null for any
// other; SmartRender_GPU turns that null into an error.
const char* PremiereFormatLine(PrPixelFormat format) {
  switch (format) {
    case PrPixelFormat_BGRA_4444_32f:
      return "视频格式：PrPixelFormat_BGRA_4444_32f";
    case PrPixelFormat_BGRA_4444_8u:
      return "视频格式：PrPixelFormat_BGRA_4444_8u";
    case PrPixelFormat_VUYA_4444_32f:
      return "视频格式：PrPixelFormat_VUYA_4444_32f";
    case PrPixelFormat_VUYA_4444_8u:
      return "视频格式：PrPixelFormat_VUYA_4444_8u";
    default:
      return nullptr;
  }
}

}  // namespace

PF_Err NSError2PFErr_AE(const NSErrorRef& error) { return error ? PF_Err_INTERNAL_STRUCT_DAMAGED : PF_Err_NONE; }

// Builds one engine for the device and leaves its pointer in a host handle. The handle goes out
// through gpu_data, comes back in GPUDeviceSetdown and is freed there along with the engine.
// gpu_data and the GPU flag are set last, so an early return offers the host neither.
PF_Err GPUDeviceSetup(PF_InData* in_data, PF_OutData* out_data, PF_GPUDeviceSetupExtra* extra) {
  const SuiteScope<PF_HandleSuite2> handles(in_data, out_data, kPFHandleSuite, kPFHandleSuiteVersion2);
  const SuiteScope<PF_GPUDeviceSuite1> devices(in_data, out_data, kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1);
  PF_GPUDeviceInfo info{};
  devices->GetDeviceInfo(in_data->effect_ref, extra->input->device_index, &info);
  // Another framework is no error: the call succeeds without gpu_data or the GPU flag.
  if (info.device_framework != PF_GPU_Framework_METAL) return PF_Err_NONE;

  // A Metal device without a device handle cannot carry an engine.
  auto* host_device = static_cast<MTLDevice*>(info.devicePV);
  if (host_device == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  // Shares ownership of the host's device object, which must already be held by a shared_ptr;
  // otherwise shared_from_this throws.
  const MTLDeviceRef device = host_device->shared_from_this();
  const std::string resources = GetResourcesPath(in_data);
  NSErrorRef error;
  const MTLLibraryRef library = device->newLibraryWithFile(resources + "default.metallib", &error);
  // The error object decides, not the returned library. Nothing has been allocated from the host
  // yet, so there is nothing to undo.
  if (error) return NSError2PFErr_AE(error);

  // The handle has room for a pointer only; the engine itself lives on the C++ heap.
  const PF_Handle handle = handles->host_new_handle(sizeof(My_Keying_Vision*));
  auto* slot = static_cast<My_Keying_Vision**>(handle != nullptr ? handles->host_lock_handle(handle) : nullptr);
  if (slot == nullptr) {
    // Reached with a non-null handle when the allocation worked but the lock failed.
    if (handle != nullptr) handles->host_dispose_handle(handle);
    return PF_Err_OUT_OF_MEMORY;
  }
  auto* engine = new My_Keying_Vision(device, library, resources);
  engine->passes().cpuReadback = false;
  *slot = engine;
  handles->host_unlock_handle(handle);
  extra->output->gpu_data = handle;
  // Tells the host that this device can render 32-bit float frames on the GPU.
  out_data->out_flags2 = PF_OutFlag2_SUPPORTS_GPU_RENDER_F32;
  return PF_Err_NONE;
}

// Counterpart of GPUDeviceSetup. A framework other than Metal or a null gpu_data means that setup
// left no engine, so there is nothing to free.
PF_Err GPUDeviceSetdown(PF_InData* in_data, PF_OutData* out_data, PF_GPUDeviceSetdownExtra* extra) {
  if (extra->input->what_gpu != PF_GPU_Framework_METAL || extra->input->gpu_data == nullptr) return PF_Err_NONE;
  const SuiteScope<PF_HandleSuite2> handles(in_data, out_data, kPFHandleSuite, kPFHandleSuiteVersion2);
  const auto handle = static_cast<PF_Handle>(extra->input->gpu_data);
  // The engine has to go before the handle, because its pointer is read from the handle's memory.
  if (auto* slot = static_cast<My_Keying_Vision**>(handles->host_lock_handle(handle))) delete *slot;
  handles->host_dispose_handle(handle);
  return PF_Err_NONE;
}

PF_Err SmartRender_GPU(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra, bool /*gpu*/) {
  PF_EffectWorld* input = nullptr;
  PF_EffectWorld* output = nullptr;
  PF_Err err = extra->cb->checkout_layer_pixels(in_data->effect_ref, 0, &input);
  if (err == PF_Err_NONE) err = extra->cb->checkout_output(in_data->effect_ref, &output);
  // From here on the host is Premiere Pro and `output` is not null; in other cases the checkout
  // result is the answer.
  if (!IsPremierePro(in_data) || output == nullptr) return err;

  const SuiteScope<PF_PixelFormatSuite1> formats(in_data, out_data, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1);
  PrPixelFormat pixel_format = PrPixelFormat_BGRA_4444_8u;
  formats->GetPixelFormat(output, &pixel_format);
  const SuiteScope<PF_Iterate8Suite1> iterate(in_data, out_data, kPFIterate8Suite, kPFIterate8SuiteVersion1);
  const char* line = PremiereFormatLine(pixel_format);
  // A format outside the four is reported in place of the checkout result.
  if (line == nullptr) return PF_Err_UNRECOGNIZED_PARAM_TYPE;
  LogSinkWrite(std::string(line) + "\n");
  return err;
}
