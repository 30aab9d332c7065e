// The compute device, its kernel library and command queue, and one pipeline state per kernel
// the engine runs; the textures made on that device.
#pragma once

#include <initializer_list>
#include <mutex>
#include <set>
#include <string>

#include "ae/types.h"
#include "foundation/NSError.h"
#include "metal/Metal.h"

class KernelSet {
 public:
  // A pipeline state and the kernel it was made for, for reports of missing kernels.
  struct KernelUse {
    const MTLComputePipelineStateRef& pipeline;
    const char* name;
  };

  // Nothing until make().
  KernelSet() = default;
  KernelSet(const KernelSet&) = delete;
  KernelSet& operator=(const KernelSet&) = delete;

  // Takes the device and library (which may be null) and makes the command queue and the
  // pipeline states in the guarded order; a kernel the library lacks leaves its state empty.
  void make(MTLDeviceRef gpuDevice, MTLLibraryRef kernelLibrary);

  // True when every pipeline state exists; otherwise says once per kernel which one is missing.
  bool kernelsPresent(std::initializer_list<KernelUse> uses);
  // kernelsPresent for every pipeline state the frame pipeline uses, and for those of clean
  // edge colours when `cleanEdges`.
  bool allKernelsPresent(bool cleanEdges = false);
  bool edgeKernelsPresent();

  // Texture descriptors and textures belong to the caller.
  MTLTextureDescriptorRef makeTextureDescriptor(int width, int height, int32_t pixelFormat) const;
  static MTLTextureDescriptorRef makeTextureDescriptor_Basics(int width, int height, MTLPixelFormat pixelFormat,
                                                              MTLStorageMode storageMode);
  MTLTextureRef makeTexture(const MTLTextureRef& templateTexture) const;
  // 512 (PF_Err_INTERNAL_STRUCT_DAMAGED) for an error object, 0 for none.
  static PF_Err NSError2PFErr(const NSErrorRef& error);

  MTLDeviceRef device;
  MTLLibraryRef library;
  MTLCommandQueueRef commandQueue;
  MTLComputePipelineStateRef chromaKeyPipeline;
  MTLComputePipelineStateRef dilationHPipeline;
  MTLComputePipelineStateRef dilationVPipeline;
  MTLComputePipelineStateRef erosionHPipeline;
  MTLComputePipelineStateRef erosionVPipeline;
  // Both directions in one dispatch, for small radii; null when the library lacks them.
  MTLComputePipelineStateRef dilationHVPipeline;
  MTLComputePipelineStateRef erosionHVPipeline;
  MTLComputePipelineStateRef blurHPipeline;
  MTLComputePipelineStateRef blurVPipeline;
  MTLComputePipelineStateRef blurHVPipeline;  // both directions, small radii; may be null
  MTLComputePipelineStateRef thinPipeline;
  MTLComputePipelineStateRef thickenPipeline;
  MTLComputePipelineStateRef foregroundMeanPipeline;
  MTLComputePipelineStateRef foregroundLevelPipeline;
  MTLComputePipelineStateRef foregroundResamplePipeline;
  MTLComputePipelineStateRef foregroundSweepPipeline;
  MTLComputePipelineStateRef foregroundColoursPipeline;

 private:
  void makePipelineStates();

  std::mutex missingKernelsMutex_;
  std::set<std::string> missingKernelsReported_;
};
