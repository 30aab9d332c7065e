// The matting engine: a kernel set on the compute device, the passes that refine a matte and
// composite the frame, the three recognisers and the frame pipeline that runs them. The
// operations below are the engine's; the work is done by its parts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "coreimage/CoreImage.h"
#include "engine/FrameTransfer.h"
#include "engine/KernelSet.h"
#include "engine/MatteFault.h"
#include "engine/Recognizers.h"
#include "engine/RecurrentState.h"
#include "engine/RefinementPasses.h"
#include "metal/Metal.h"
#include "vision/VNSequenceRequestHandler.h"

struct PF_InData;
struct PF_EffectWorld;
struct My_Paraameter;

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
  MTLTextureDescriptorRef makeTextureDescriptor(int width, int height, int32_t pixelFormat) const {
    return kernels_.makeTextureDescriptor(width, height, pixelFormat);
  }
  static MTLTextureDescriptorRef makeTextureDescriptor_Basics(int width, int height, MTLPixelFormat pixelFormat,
                                                              MTLStorageMode storageMode) {
    return KernelSet::makeTextureDescriptor_Basics(width, height, pixelFormat, storageMode);
  }
  MTLTextureRef makeTexture(const MTLTextureRef& templateTexture) const {
    return kernels_.makeTexture(templateTexture);
  }
  // 512 (PF_Err_INTERNAL_STRUCT_DAMAGED) for an error object, 0 for none.
  static PF_Err NSError2PFErr(const NSErrorRef& error) { return KernelSet::NSError2PFErr(error); }

  // Host world to texture and back (FrameTransfer.h).
  void EffectWorld_to_inTexture(PF_InData* context, const MTLTextureRef& texture, const PF_EffectWorld* world,
                                int32_t pixelFormat) {
    ::EffectWorld_to_inTexture(context, texture, world, pixelFormat);
  }
  void Texture_to_EffectWorld(PF_InData* context, const MTLTextureRef& texture, PF_EffectWorld* world,
                              int32_t pixelFormat) {
    ::Texture_to_EffectWorld(context, texture, world, pixelFormat);
  }

  // The passes (RefinementPasses.h).
  MTLTextureRef gaussianBlurFragmentFilter_V2(MTLTextureRef destination, MTLTextureRef source, int radius) {
    return passes_.gaussianBlurFragmentFilter_V2(std::move(destination), std::move(source), radius);
  }
  MTLTextureRef ErosionFilter(MTLTextureRef destination, MTLTextureRef source, int radius) {
    return passes_.ErosionFilter(std::move(destination), std::move(source), radius);
  }
  MTLTextureRef DilationFilter(MTLTextureRef destination, MTLTextureRef source, int radius) {
    return passes_.DilationFilter(std::move(destination), std::move(source), radius);
  }
  MTLTextureRef ThinFilter(MTLTextureRef destination, MTLTextureRef source, int amount) {
    return passes_.ThinFilter(std::move(destination), std::move(source), amount);
  }
  MTLTextureRef ThickenFilter(MTLTextureRef destination, MTLTextureRef source, int amount) {
    return passes_.ThickenFilter(std::move(destination), std::move(source), amount);
  }
  MTLTextureRef add_ChromaKeyFragment(MTLTextureRef output, MTLTextureRef frame, MTLTextureRef matte,
                                      bool showMaskOnly) {
    return passes_.add_ChromaKeyFragment(std::move(output), std::move(frame), std::move(matte), showMaskOnly);
  }
  MTLTextureRef cleanEdgeColours(MTLTextureRef destination, MTLTextureRef frame, MTLTextureRef matte) {
    return passes_.cleanEdgeColours(std::move(destination), std::move(frame), std::move(matte));
  }

  // Makes the sequence handler of the Vision recognisers.
  void intializeRequests();
  // The model's place in the resources folder; loads nothing.
  void initModel_rvm(const std::string& resourcesPath) { model_->initModel_rvm(resourcesPath); }
  // The recogniser stage (Recognizers.cpp): the input frame through the recogniser that
  // `recognitionType` chooses (recognitionOf); the matte rendered grey into `matte`, or `matte`
  // made transparent when no matte image came out (and the fault says why). `temporal` (null:
  // the frame on its own) is the memory the model uses; another recogniser clears it.
  MatteFault MTLTexture_2_CVPixelBufferRef_2_vison(const MTLTextureRef& matte, const MTLTextureRef& input,
                                                   int recognitionType, const TemporalFrame* temporal = nullptr);
  CIImageRef processVideoFrame_RVM(const CVPixelBufferRef& frame, MatteFault* fault = nullptr,
                                   const TemporalFrame* temporal = nullptr) {
    return model_->processVideoFrame_RVM(frame, fault, temporal);
  }
  CIImageRef processVideoFrame(const CVPixelBufferRef& frame) { return people_->processVideoFrame(frame); }
  CIImageRef process_Saliency_VideoFrame(const CVPixelBufferRef& frame) {
    return saliency_->process_Saliency_VideoFrame(frame);
  }
  CIImageRef ciimage_resize(const CIImageRef& image, CGSize target, CGSize frame, bool back) {
    return model_->ciimage_resize(image, target, frame, back);
  }

  // Frame pipeline (Pipeline.cpp). Both worlds share one layout, named by the pixel-format code.
  // Every stage runs whatever an earlier one gave; the result tells whether the matte was made,
  // or kInterrupted when the record's check said the render was cancelled (the output world then
  // stays as the host gave it).
  MatteFault test(PF_InData* in_data, const PF_EffectWorld* input, PF_EffectWorld* output, const My_Paraameter* params,
                  int32_t pixelFormat);
  // Recogniser, blur, thin, thicken, shrink, grow, blur, clean edge colours when asked for,
  // composite; returns `output`. `fault` (when given) receives the recogniser's, kTextures
  // when the matte's textures cannot be made (nothing runs then), or kInterrupted when the
  // record's check says the render was cancelled before a stage (the stages left do not run).
  MTLTextureRef CPU_GPU_Render_Basics(MTLTextureRef output, MTLTextureRef input, const My_Paraameter* params,
                                      MatteFault* fault = nullptr);

  // The parts.
  KernelSet& kernels() { return kernels_; }
  const KernelSet& kernels() const { return kernels_; }
  RefinementPasses& passes() { return passes_; }
  const RefinementPasses& passes() const { return passes_; }
  // The recognisers exist once the engine has a device.
  ModelRecognizer& model() { return *model_; }
  const ModelRecognizer& model() const { return *model_; }
  Recognizer& recognizerFor(Recognition recognition);
  // Null below Darwin 21.
  const std::shared_ptr<VNSequenceRequestHandler>& sequenceHandler() const { return sequenceHandler_; }
  const CIContextRef& ciContext() const { return ciContext_; }

 private:
  KernelSet kernels_;
  RefinementPasses passes_{kernels_};
  CIContextRef ciContext_;
  std::shared_ptr<VNSequenceRequestHandler> sequenceHandler_;
  std::unique_ptr<ModelRecognizer> model_;
  std::unique_ptr<PersonSegmentationRecognizer> people_;
  std::unique_ptr<SaliencyRecognizer> saliency_;
};

// The CPU-path engine, made by global setup and released by global set-down.
extern My_Keying_Vision* my_Filter;
