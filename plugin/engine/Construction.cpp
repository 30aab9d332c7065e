// Building the engine: device, kernel library, command queue and pipeline states in the
// guarded order; texture descriptors and textures.
#include <algorithm>
#include <utility>

#include "engine/HostLayout.h"
#include "engine/My_Keying_Vision.h"
#include "foundation/LogSink.h"
#include "foundation/NSLog.h"
#include "probes/HostEnvironment.h"

My_Keying_Vision* my_Filter = nullptr;

My_Keying_Vision::My_Keying_Vision(const std::string& resourcesPath) {
  MTLDeviceRef systemDevice = MTLCreateSystemDefaultDevice();
  MTLLibraryRef kernels;
  if (!resourcesPath.empty()) {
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
  device = std::move(gpuDevice);
  library = std::move(kernelLibrary);
  if (device == nullptr) return;  // nothing can be made; every pass leaves its textures as they are
  commandQueue = device->newCommandQueue();
  ciContext = CIContext::context();
  if (GET_MAC_OS_version() >= 21) intializeRequests();
  initModel_rvm(resourcesPath);
  makePipelineStates();
}

void My_Keying_Vision::makePipelineStates() {
  const auto function = [this](const char* name) {
    return library != nullptr ? library->newFunctionWithName(name) : nullptr;
  };
  // A missing guarded kernel, or one whose state cannot be made, stops the later guarded ones.
  PF_Err status = PF_Err_NONE;
  const auto guarded = [&](const char* name, MTLComputePipelineStateRef& state) {
    const MTLFunctionRef kernel = function(name);
    if (kernel == nullptr) status = PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (status == PF_Err_NONE) {
      NSErrorRef error;
      state = device->newComputePipelineStateWithFunction(kernel, &error);
      status = NSError2PFErr(error);
    }
  };
  const auto unguarded = [this](const MTLFunctionRef& kernel) {
    return kernel != nullptr ? device->newComputePipelineStateWithFunction(kernel, nullptr) : nullptr;
  };
  guarded("add_ChromaKeyFragment", chromaKeyPipeline);
  guarded("dilationKernel_H", dilationHPipeline);
  guarded("dilationKernel_V", dilationVPipeline);
  guarded("erosionKernel_H", erosionHPipeline);
  guarded("erosionKernel_V", erosionVPipeline);
  dilationHVPipeline = unguarded(function("dilationKernel_HV"));
  erosionHVPipeline = unguarded(function("erosionKernel_HV"));
  const MTLFunctionRef blurH = function("gaussianblurHorizontal");
  const MTLFunctionRef blurV = function("gaussianblurVertical");
  blurHPipeline = unguarded(blurH);
  blurVPipeline = unguarded(blurV);
  blurHVPipeline = unguarded(function("gaussianblurHV"));
  thinPipeline = unguarded(function("thinKernel"));
  thickenPipeline = unguarded(function("thickenKernel"));
  foregroundMeanPipeline = unguarded(function("foregroundMean"));
  foregroundLevelPipeline = unguarded(function("foregroundLevel"));
  foregroundResamplePipeline = unguarded(function("foregroundResample"));
  foregroundSweepPipeline = unguarded(function("foregroundSweep"));
  foregroundColoursPipeline = unguarded(function("foregroundColours"));
}

MTLTextureDescriptorRef My_Keying_Vision::makeTextureDescriptor(int width, int height, int32_t pixelFormat) {
  return makeTextureDescriptor_Basics(width, height, textureFormatOf(hostLayoutOf(pixelFormat)),
                                      MTLStorageModeManaged);
}

MTLTextureDescriptorRef My_Keying_Vision::makeTextureDescriptor_Basics(int width, int height,
                                                                      MTLPixelFormat pixelFormat,
                                                                      MTLStorageMode storageMode) {
  auto descriptor = std::make_shared<MTLTextureDescriptor>();
  descriptor->textureType = MTLTextureType2D;
  descriptor->pixelFormat = pixelFormat;
  descriptor->width = static_cast<NSUInteger>(std::max(width, 0));
  descriptor->height = static_cast<NSUInteger>(std::max(height, 0));
  descriptor->mipmapLevelCount = 1;
  descriptor->storageMode = storageMode;
  descriptor->usage = MTLTextureUsageShaderRead | MTLTextureUsageShaderWrite;
  return descriptor;
}

MTLTextureRef My_Keying_Vision::makeTexture(const MTLTextureRef& templateTexture) {
  if (templateTexture == nullptr || device == nullptr) return nullptr;
  const MTLTextureDescriptorRef descriptor = makeTextureDescriptor_Basics(
      static_cast<int>(templateTexture->width()), static_cast<int>(templateTexture->height()),
      templateTexture->pixelFormat(), templateTexture->storageMode());
  return device->newTextureWithDescriptor(descriptor);
}

PF_Err My_Keying_Vision::NSError2PFErr(const NSErrorRef& error) {
  return error != nullptr ? PF_Err_INTERNAL_STRUCT_DAMAGED : PF_Err_NONE;
}
