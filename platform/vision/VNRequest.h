// Vision requests performed on a pixel buffer: person segmentation (a mask from a neural
// network) and objectness-based saliency (a heat map). Requests are made per frame; their
// results are pixel-buffer observations.
#pragma once

#include <memory>
#include <vector>

#include "corevideo/CVPixelBuffer.h"
#include "foundation/NSError.h"

inline constexpr const char* VNErrorDomain = "com.apple.Vision";
enum VNErrorCode : long { VNErrorInternalError = 9, VNErrorInvalidFormat = 2, VNErrorInvalidOption = 5 };

class VNPixelBufferObservation {
 public:
  explicit VNPixelBufferObservation(CVPixelBufferRef pixelBuffer) : pixelBuffer_(std::move(pixelBuffer)) {}
  virtual ~VNPixelBufferObservation() = default;
  const CVPixelBufferRef& pixelBuffer() const { return pixelBuffer_; }

 private:
  CVPixelBufferRef pixelBuffer_;
};

// The heat map of a saliency request: one float a cell, high where a salient object lies.
class VNSaliencyImageObservation : public VNPixelBufferObservation {
 public:
  using VNPixelBufferObservation::VNPixelBufferObservation;
};

using VNPixelBufferObservationRef = std::shared_ptr<VNPixelBufferObservation>;

class VNRequest {
 public:
  virtual ~VNRequest() = default;
  // What the last perform gave; empty before it and after a failure.
  const std::vector<VNPixelBufferObservationRef>& results() const { return results_; }

 private:
  friend class VNSequenceRequestHandler;
  // Observations for the frame, or an error (and no observations).
  virtual std::vector<VNPixelBufferObservationRef> perform(const CVPixelBufferRef& frame, NSErrorRef* error) const = 0;
  std::vector<VNPixelBufferObservationRef> results_;
};

using VNRequestRef = std::shared_ptr<VNRequest>;

enum class VNGeneratePersonSegmentationRequestQualityLevel { Accurate = 0, Balanced = 1, Fast = 2 };

// A mask of the people in the frame at the network's own resolution (256 x 256), 0 for
// background and 1 (255 in 8 bits) for a person. Every quality level runs the same network.
class VNGeneratePersonSegmentationRequest : public VNRequest {
 public:
  void setQualityLevel(VNGeneratePersonSegmentationRequestQualityLevel level) { qualityLevel_ = level; }
  VNGeneratePersonSegmentationRequestQualityLevel qualityLevel() const { return qualityLevel_; }
  // kCVPixelFormatType_OneComponent8 (the default) or kCVPixelFormatType_OneComponent32Float.
  void setOutputPixelFormat(OSType format) { outputPixelFormat_ = format; }
  OSType outputPixelFormat() const { return outputPixelFormat_; }

 private:
  std::vector<VNPixelBufferObservationRef> perform(const CVPixelBufferRef& frame, NSErrorRef* error) const override;
  VNGeneratePersonSegmentationRequestQualityLevel qualityLevel_ =
      VNGeneratePersonSegmentationRequestQualityLevel::Accurate;
  OSType outputPixelFormat_ = kCVPixelFormatType_OneComponent8;
};

// A 68 x 68 float heat map (0..1) of the salient object(s), filled, with a cold background: the
// minimum barrier distance to the frame's top and side edges (Zhang et al. 2015), a mild centre
// prior, then object and background colour models; computed at 150 px on the long side.
class VNGenerateObjectnessBasedSaliencyImageRequest : public VNRequest {
 private:
  std::vector<VNPixelBufferObservationRef> perform(const CVPixelBufferRef& frame, NSErrorRef* error) const override;
};
