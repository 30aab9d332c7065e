// The device's part of the engine: command queue and pipeline states in the guarded order,
// reports of missing kernels, texture descriptors and textures.
#include "engine/KernelSet.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/HostLayout.h"
#include "foundation/LogSink.h"

// Stores the device and library in the members first, because makePipelineStates reads them from
// there. A null library is no early exit: the queue is still made, and every kernel lookup then
// gives null.
void KernelSet::make(MTLDeviceRef gpuDevice, MTLLibraryRef kernelLibrary) {
  device = std::move(gpuDevice);
  library = std::move(kernelLibrary);
  // Without a device the queue stays null, and that alone makes kernelsPresent answer false.
  if (device == nullptr) return;
  commandQueue = device->newCommandQueue();
  makePipelineStates();
}

// Fills the pipeline members from the library by kernel name. Nothing is returned or logged here;
// a member left empty is the only trace of a failure, and kernelsPresent reports it later. The
// names must match those passed to kernelsPresent, or the report would name the wrong kernel.
void KernelSet::makePipelineStates() {
  const auto function = [this](const char* name) {
    return library != nullptr ? library->newFunctionWithName(name) : nullptr;
  };
  // A missing guarded kernel, or one whose state cannot be made, stops the later guarded ones.
  PF_Err status = PF_Err_NONE;
  // Works through the shared status, so the order of the calls matters. If dilationKernel_H is
  // missing, chromaKeyPipeline is already made, the other dilation and erosion states of the
  // guarded group are skipped, and the unguarded ones below are still tried.
  const auto guarded = [&](const char* name, MTLComputePipelineStateRef& state) {
    const MTLFunctionRef kernel = function(name);
    if (kernel == nullptr) status = PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (status == PF_Err_NONE) {
      // A fresh error object for each kernel; its presence after the call, not the returned state,
      // decides whether the next guarded kernel is tried.
      NSErrorRef error;
      state = device->newComputePipelineStateWithFunction(kernel, &error);
      status = NSError2PFErr(error);
    }
  };
  // Neither reads nor sets status, so one absent kernel costs only its own pipeline.
  const auto unguarded = [this](const MTLFunctionRef& kernel) {
    return kernel != nullptr ? device->newComputePipelineStateWithFunction(kernel, nullptr) : nullptr;
  };
  guarded("add_ChromaKeyFragment", chromaKeyPipeline);
  guarded("dilationKernel_H", dilationHPipeline);
  guarded("dilationKernel_V", dilationVPipeline);
  guarded("erosionKernel_H", erosionHPipeline);
  guarded("erosionKernel_V", erosionVPipeline);
  // The combined kernels are optional: separablePass falls back to two dispatches when it is
  // handed a null combined state.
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

// Goes through the whole list even after a miss, so that one call reports every absent kernel in
// it. A null command queue also gives false, but without a line in the log.
bool KernelSet::kernelsPresent(std::initializer_list<KernelUse> uses) {
  bool present = commandQueue != nullptr;
  for (const KernelUse& use : uses) {
    if (use.pipeline != nullptr) continue;
    present = false;
    const std::lock_guard lock(missingKernelsMutex_);
    // insert gives true only for a name not yet in the set, which keeps a kernel missing on every
    // frame from filling the log. The set is shared, hence the lock.
    if (missingKernelsReported_.insert(use.name).second) {
      LogSinkWrite("错误！找不到kernel:" + std::string(use.name) + "\n");
    }
  }
  return present;
}

// The combined dilation, erosion and blur states are left out on purpose of the list, since a null
// one is allowed; their absence does not fail the check.
bool KernelSet::allKernelsPresent(bool cleanEdges) {
  // Returns before the main list is looked at, so when edge kernels are missing only those are
  // reported by this call.
  if (cleanEdges && !edgeKernelsPresent()) return false;
  return kernelsPresent({{chromaKeyPipeline, "add_ChromaKeyFragment"},
                         {dilationHPipeline, "dilationKernel_H"},
                         {dilationVPipeline, "dilationKernel_V"},
                         {erosionHPipeline, "erosionKernel_H"},
                         {erosionVPipeline, "erosionKernel_V"},
                         {blurHPipeline, "gaussianblurHorizontal"},
                         {blurVPipeline, "gaussianblurVertical"},
                         {thinPipeline, "thinKernel"},
                         {thickenPipeline, "thickenKernel"}});
}

bool KernelSet::edgeKernelsPresent() {
  return kernelsPresent({{foregroundMeanPipeline, "foregroundMean"},
                         {foregroundLevelPipeline, "foregroundLevel"},
                         {foregroundResamplePipeline, "foregroundResample"},
                         {foregroundSweepPipeline, "foregroundSweep"},
                         {foregroundColoursPipeline, "foregroundColours"}});
}

MTLTextureDescriptorRef KernelSet::makeTextureDescriptor(int width, int height, int32_t pixelFormat) const {
  // Managed storage keeps a CPU-side copy beside the GPU's, which finishPass brings up to date
  // with its blit.
  return makeTextureDescriptor_Basics(width, height, textureFormatOf(hostLayoutOf(pixelFormat)), MTLStorageModeManaged);
}

MTLTextureDescriptorRef KernelSet::makeTextureDescriptor_Basics(int width, int height, MTLPixelFormat pixelFormat,
                                                                MTLStorageMode storageMode) {
  auto descriptor = std::make_shared<MTLTextureDescriptor>();
  descriptor->textureType = MTLTextureType2D;
  descriptor->pixelFormat = pixelFormat;
  // Clamped before the cast to unsigned: -1 would otherwise become an enormous width.
  descriptor->width = static_cast<NSUInteger>(std::max(width, 0));
  descriptor->height = static_cast<NSUInteger>(std::max(height, 0));
  descriptor->mipmapLevelCount = 1;
  descriptor->storageMode = storageMode;
  // Both usages are needed, as a pass may write a texture that the next one reads.
  descriptor->usage = MTLTextureUsageShaderRead | MTLTextureUsageShaderWrite;
  return descriptor;
}

// The new texture shares size, pixel format and storage mode with the template, but not its
// contents.
MTLTextureRef KernelSet::makeTexture(const MTLTextureRef& templateTexture) const {
  if (templateTexture == nullptr || device == nullptr) return nullptr;
  const MTLTextureDescriptorRef descriptor = makeTextureDescriptor_Basics(
      static_cast<int>(templateTexture->width()), static_cast<int>(templateTexture->height()),
      templateTexture->pixelFormat(), templateTexture->storageMode());
  return device->newTextureWithDescriptor(descriptor);
}

PF_Err KernelSet::NSError2PFErr(const NSErrorRef& error) {
  return error != nullptr ? PF_Err_INTERNAL_STRUCT_DAMAGED : PF_Err_NONE;
}
