// The matting engine: the compute device and its kernels, the transfer of host frames into
// textures and back, and the GPU passes that refine a matte and composite the frame. Every
// pass takes its destination texture first and returns it once the device has finished.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ae/types.h"
#include "coreimage/CoreImage.h"
#include "engine/ModelInterface.h"
#include "engine/Recycler.h"
#include "engine/RecurrentState.h"
#include "foundation/NSError.h"
#include "foundation/NSURL.h"
#include "metal/Metal.h"
#include "vision/VNSequenceRequestHandler.h"

struct PF_InData;
struct PF_EffectWorld;
struct My_Paraameter;

// What kept a frame from getting its matte; kNone when it got one.
enum class MatteFault {
  kNone,
  kKernels,          // a pass has no pipeline state: default.metallib is missing, unusable or incomplete
  kModelLoad,        // the compiled model at modelURL does not load
  kModelPrediction,  // the loaded model gave no matte
  kRecogniser,       // person segmentation or saliency gave no matte
  kTextures,         // the device cannot make the frame's textures (too large for it, or no memory)
};

class My_Keying_Vision {
 public:
  // On the system's default device, with the kernel library "default.metallib" of the
  // resources folder (a path ending in '/'), or the default library when the path is empty.
  explicit My_Keying_Vision(const std::string& resourcesPath);
  // On a given device and library (the library may be null).
  My_Keying_Vision(MTLDeviceRef gpuDevice, MTLLibraryRef kernelLibrary, const std::string& resourcesPath);
  My_Keying_Vision(const My_Keying_Vision&) = delete;
  My_Keying_Vision& operator=(const My_Keying_Vision&) = delete;

  // Second stage of both constructors.
  void My_Keying_Vision_Basics(MTLDeviceRef gpuDevice, MTLLibraryRef kernelLibrary, const std::string& resourcesPath);

  // Texture descriptors and textures belong to the caller.
  MTLTextureDescriptorRef makeTextureDescriptor(int width, int height, int32_t pixelFormat);
  MTLTextureDescriptorRef makeTextureDescriptor_Basics(int width, int height, MTLPixelFormat pixelFormat,
                                                       MTLStorageMode storageMode);
  MTLTextureRef makeTexture(const MTLTextureRef& templateTexture);
  // 512 (PF_Err_INTERNAL_STRUCT_DAMAGED) for an error object, 0 for none.
  static PF_Err NSError2PFErr(const NSErrorRef& error);

  // Host world to texture and back, converting the host layout named by the pixel-format
  // code; a code without a layout copies nothing.
  void EffectWorld_to_inTexture(PF_InData* context, const MTLTextureRef& texture, const PF_EffectWorld* world,
                                int32_t pixelFormat);
  void Texture_to_EffectWorld(PF_InData* context, const MTLTextureRef& texture, PF_EffectWorld* world,
                              int32_t pixelFormat);

  MTLTextureRef gaussianBlurFragmentFilter_V2(MTLTextureRef destination, MTLTextureRef source, int radius);
  MTLTextureRef ErosionFilter(MTLTextureRef destination, MTLTextureRef source, int radius);
  MTLTextureRef DilationFilter(MTLTextureRef destination, MTLTextureRef source, int radius);
  // Thin and thicken change the source in place; the frame pipeline passes one texture twice.
  MTLTextureRef ThinFilter(MTLTextureRef destination, MTLTextureRef source, int amount);
  MTLTextureRef ThickenFilter(MTLTextureRef destination, MTLTextureRef source, int amount);
  MTLTextureRef add_ChromaKeyFragment(MTLTextureRef output, MTLTextureRef frame, MTLTextureRef matte,
                                      bool showMaskOnly);
  // The frame with its colours cleaned where the matte is soft (EdgeColours.cpp), written to
  // `destination` (the frame's size and format) and returned; `frame` itself when the kernels
  // are missing or a texture cannot be made.
  MTLTextureRef cleanEdgeColours(MTLTextureRef destination, MTLTextureRef frame, MTLTextureRef matte);

  // Recognisers (Recognizers.cpp). Makes sequenceHandler.
  void intializeRequests();
  // Sets modelURL to the compiled model in the resources folder; loads nothing.
  void initModel_rvm(const std::string& resourcesPath);
  // The recogniser stage: the input frame through recogniser 0 (the model), 1 (person
  // segmentation, Darwin 21 and later) or 2 (saliency), any other value the model; the matte
  // rendered grey into `matte`, or `matte` made transparent when no matte image came out (and
  // the fault says why). `temporal` (null: the frame on its own) is the memory the model uses;
  // another recogniser clears it.
  MatteFault MTLTexture_2_CVPixelBufferRef_2_vison(const MTLTextureRef& matte, const MTLTextureRef& input,
                                                   int recognitionType, const TemporalFrame* temporal = nullptr);
  // Each gives the matte at the frame's size, or null; the model's recogniser then sets `fault`
  // (when given) to kModelLoad or kModelPrediction. The model is fed the state `temporal` holds
  // for this frame, if any, and leaves its new state there (or clears it when it fails).
  CIImageRef processVideoFrame_RVM(const CVPixelBufferRef& frame, MatteFault* fault = nullptr,
                                   const TemporalFrame* temporal = nullptr);
  CIImageRef processVideoFrame(const CVPixelBufferRef& frame);
  CIImageRef process_Saliency_VideoFrame(const CVPixelBufferRef& frame);
  // The mask scaled to the frame's size.
  CIImageRef blend(const CVPixelBufferRef& frame, const CVPixelBufferRef& mask);
  // back = false: the image scaled to fit `target`, aspect kept, in the bottom-left corner of
  // an opaque black image of exactly `target`. back = true: the part of a `target` image that
  // belongs to a frame of size `frame`, scaled back to the frame's size.
  CIImageRef ciimage_resize(const CIImageRef& image, CGSize target, CGSize frame, bool back);

  // Frame pipeline (Pipeline.cpp). Both worlds share one layout, named by the pixel-format code.
  // Every stage runs whatever an earlier one gave; the result tells whether the matte was made.
  MatteFault test(PF_InData* in_data, const PF_EffectWorld* input, PF_EffectWorld* output,
                  const My_Paraameter* params, int32_t pixelFormat);
  // Recogniser, blur, thin, thicken, shrink, grow, blur, clean edge colours when asked for,
  // composite; returns `output`. `fault` (when given) receives the recogniser's, or kTextures
  // when the matte's textures cannot be made (nothing runs then).
  MTLTextureRef CPU_GPU_Render_Basics(MTLTextureRef output, MTLTextureRef input, const My_Paraameter* params,
                                      MatteFault* fault = nullptr);

  MTLDeviceRef device;
  MTLLibraryRef library;
  MTLCommandQueueRef commandQueue;
  // While set, every pass synchronises its output for reading by the CPU.
  bool cpuReadback = true;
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
  NSURLRef modelURL;
  // Null until the first model frame loads it; guarded by MY_lock.
  std::shared_ptr<my_model_1920x1080_V1> model;
  // While set, the model is loaded before and dropped after every prediction.
  std::atomic<bool> reloadModelPerFrame{false};
  // Null below Darwin 21.
  std::shared_ptr<VNSequenceRequestHandler> sequenceHandler;
  CIContextRef ciContext;

 private:
  struct KernelUse {
    const MTLComputePipelineStateRef& pipeline;
    const char* name;
  };

  void makePipelineStates();
  // True when every pipeline state exists; otherwise says once per kernel which one is missing.
  bool kernelsPresent(std::initializer_list<KernelUse> uses);
  // kernelsPresent for every pipeline state the frame pipeline uses, and for those of clean
  // edge colours when `cleanEdges`.
  bool allKernelsPresent(bool cleanEdges = false);
  bool edgeKernelsPresent();
  // Records a dispatch of `pipeline` covering width x height threads.
  static void encodeDispatch(MTLComputeCommandEncoder& encoder, const MTLComputePipelineStateRef& pipeline,
                             NSUInteger width, NSUInteger height);
  // Binds a pass's buffers and inline constants to the encoder.
  using BindConstants = std::function<void(MTLComputeCommandEncoder& encoder)>;
  // A horizontal then a vertical dispatch through an intermediate texture; radius 0 copies
  // with the vertical dispatch alone. When `both` is given, its one dispatch does both.
  MTLTextureRef separablePass(MTLTextureRef destination, MTLTextureRef source, int radius,
                              const MTLComputePipelineStateRef& horizontal, const MTLComputePipelineStateRef& vertical,
                              const MTLComputePipelineStateRef& both, const BindConstants& bindConstants);
  // Erosion or dilation by its two kernels, or at small radii by `both` when it exists.
  MTLTextureRef morphologyPass(MTLTextureRef destination, MTLTextureRef source, int radius, KernelUse horizontal,
                               KernelUse vertical, const MTLComputePipelineStateRef& both);
  MTLTextureRef toneCurvePass(MTLTextureRef destination, MTLTextureRef source, int amount,
                              const MTLComputePipelineStateRef& pipeline);
  // Ends the encoding, synchronises `written` for the CPU when cpuReadback is set, commits
  // and waits.
  void finishPass(const MTLCommandBufferRef& commandBuffer, const MTLComputeCommandEncoderRef& encoder,
                  const MTLTextureRef& written) const;

  std::mutex missingKernelsMutex_;
  std::set<std::string> missingKernelsReported_;
  // Intermediate textures of separable passes, for reuse.
  Recycler<MTLTextureRef> intermediates_{2};
  // The estimates and level images of clean edge colours: three a level, up to 4096 x 4096.
  Recycler<MTLTextureRef> estimates_{3 * 12 + 2};
};

// The CPU-path engine, made by global setup.
extern My_Keying_Vision* my_Filter;
