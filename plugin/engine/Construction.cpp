// Building the engine: the kernel set on its device, then the recognisers.
#include <utility>

#include "engine/My_Keying_Vision.h"
#include "foundation/LogSink.h"
#include "foundation/NSLog.h"
#include "probes/HostEnvironment.h"

// Both constructors end in one shared set-up: the first finds the default device and loads the
// kernels itself, the second takes both from its caller. The set-up fills the kernel set, then
// makes the image context and the three recognisers that recognizerFor hands out by reference.
My_Keying_Vision* my_Filter = nullptr;

namespace {

constexpr int kVisionRequestsDarwin = 21;

}  // namespace

My_Keying_Vision::My_Keying_Vision(const std::string& resourcesPath) {
  MTLDeviceRef systemDevice = MTLCreateSystemDefaultDevice();
  MTLLibraryRef kernels;
  if (!resourcesPath.empty()) {
    // Joined without a separator, so the path must end in a slash: "/a/" gives
    // "/a/default.metallib", "/a" gives "/adefault.metallib".
    const std::string file = resourcesPath + "default.metallib";
    NSErrorRef error;
    kernels = systemDevice->newLibraryWithFile(file, &error);
    NSLog("对象 %@", kernels);
    if (kernels == nullptr) LogSinkWrite("错误！找不到library:" + file + "\n");
  } else {
    kernels = systemDevice->newDefaultLibrary();
  }
  My_Keying_Vision_Basics(std::move(systemDevice), std::move(kernels), resourcesPath);
}

My_Keying_Vision::My_Keying_Vision(MTLDeviceRef gpuDevice, MTLLibraryRef kernelLibrary,
                                   const std::string& resourcesPath) {
  My_Keying_Vision_Basics(std::move(gpuDevice), std::move(kernelLibrary), resourcesPath);
}

void My_Keying_Vision::My_Keying_Vision_Basics(MTLDeviceRef gpuDevice, MTLLibraryRef kernelLibrary,
                                               const std::string& resourcesPath) {
  kernels_.make(std::move(gpuDevice), std::move(kernelLibrary));
  // gpuDevice has been moved from, so the test reads the stored device.
  if (kernels_.device == nullptr) return;  // nothing can be made; every pass leaves its textures as they are
  ciContext_ = CIContext::context();
  if (GET_MAC_OS_version() >= kVisionRequestsDarwin) intializeRequests();
  model_ = std::make_unique<ModelRecognizer>(ciContext_);
  initModel_rvm(resourcesPath);
  // Shares sequenceHandler_ with the saliency recogniser.
  people_ = std::make_unique<PersonSegmentationRecognizer>(sequenceHandler_);
  saliency_ = std::make_unique<SaliencyRecognizer>(sequenceHandler_);
}

// Needs a set-up that found a device; without one no recogniser was made to refer to.
Recognizer& My_Keying_Vision::recognizerFor(Recognition recognition) {
  switch (recognition) {
    case Recognition::kPersonSegmentation:
      return *people_;
    case Recognition::kSaliency:
      return *saliency_;
    // Leaves the switch, so a value outside the enumerators also gets the model.
    case Recognition::kModel:
      break;
  }
  return *model_;
}
