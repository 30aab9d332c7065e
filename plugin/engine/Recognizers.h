// The three recognisers: the matting model, person segmentation and saliency. Model and Vision
// images are upright in image space (origin bottom left).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "engine/ModelInterface.h"
#include "engine/Recognizer.h"
#include "foundation/NSURL.h"
#include "vision/VNSequenceRequestHandler.h"

// The recurrent video-matting model, run at its fixed 1920 x 1080 input: every frame is
// letterboxed into it and the matte cut back out. Loaded on the first frame, under MY_lock.
class ModelRecognizer final : public Recognizer {
 public:
  // Renders its letterboxed frames with `ciContext`.
  explicit ModelRecognizer(CIContextRef ciContext) : ciContext_(std::move(ciContext)) {}

  // Sets modelURL to the compiled model in the resources folder; loads nothing.
  void initModel_rvm(const std::string& resourcesPath);
  CIImageRef matteOf(const CVPixelBufferRef& frame, const TemporalFrame* temporal, MatteFault& fault) override;
  // The matte at the frame's size, or null with `fault` (when given) kModelLoad or
  // kModelPrediction. The model is fed the state `temporal` holds for this frame, if any, and
  // leaves its new state there (or clears it when it fails).
  CIImageRef processVideoFrame_RVM(const CVPixelBufferRef& frame, MatteFault* fault = nullptr,
                                   const TemporalFrame* temporal = nullptr);
  // back = false: the image scaled to fit `target`, aspect kept, in the bottom-left corner of
  // an opaque black image of exactly `target`. back = true: the part of a `target` image that
  // belongs to a frame of size `frame`, scaled back to the frame's size.
  CIImageRef ciimage_resize(const CIImageRef& image, CGSize target, CGSize frame, bool back);

  NSURLRef modelURL;
  // Null until the first model frame loads it; guarded by MY_lock.
  std::shared_ptr<my_model_1920x1080_V1> model;
  // While set, the model is loaded before and dropped after every prediction.
  std::atomic<bool> reloadModelPerFrame{false};

 private:
  CIContextRef ciContext_;
};

// A recogniser that performs Vision requests on the sequence handler the engine shares between them.
class VisionRecognizer : public Recognizer {
 public:
  explicit VisionRecognizer(std::shared_ptr<VNSequenceRequestHandler> handler) : sequenceHandler_(std::move(handler)) {}

 protected:
  std::shared_ptr<VNSequenceRequestHandler> sequenceHandler_;  // null below Darwin 21
};

// Person segmentation; nothing below Darwin 21 or without a handler.
class PersonSegmentationRecognizer final : public VisionRecognizer {
 public:
  using VisionRecognizer::VisionRecognizer;
  CIImageRef matteOf(const CVPixelBufferRef& frame, const TemporalFrame* temporal, MatteFault& fault) override;
  CIImageRef processVideoFrame(const CVPixelBufferRef& frame);
};

// Objectness-based saliency; nothing without a handler.
class SaliencyRecognizer final : public VisionRecognizer {
 public:
  using VisionRecognizer::VisionRecognizer;
  CIImageRef matteOf(const CVPixelBufferRef& frame, const TemporalFrame* temporal, MatteFault& fault) override;
  CIImageRef process_Saliency_VideoFrame(const CVPixelBufferRef& frame);
};

// The mask scaled to the frame's size.
CIImageRef blend(const CVPixelBufferRef& frame, const CVPixelBufferRef& mask);
