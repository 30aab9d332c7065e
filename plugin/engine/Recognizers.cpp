// The recogniser stage: the input texture as a pixel buffer into the chosen recogniser (the
// matting model, person segmentation or saliency), its matte image rendered into the matte
// texture. Model and Vision images are upright in image space (origin bottom left); the
// texture's origin is top left, hence the vertical mirror before rendering.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>

#include "engine/ModelLock.h"
#include "engine/My_Keying_Vision.h"
#include "engine/Recognizers.h"
#include "foundation/LogSink.h"
#include "probes/HostEnvironment.h"

// Held over a model frame's load, prediction and exchange of recurrent state. It is global, so all
// model recognisers take turns, and no other prediction can slip in between reading the old state
// and keeping the new one.
std::mutex MY_lock;

namespace {

constexpr double kModelWidth = 1920;
constexpr double kModelHeight = 1080;
// Compared with GET_MAC_OS_version(), so both are Darwin major numbers; Darwin 21 is macOS 12, the
// first to offer the person segmentation request.
constexpr int kPersonSegmentationDarwin = 21;

// One Vision request at a time on a shared handler: a sequence handler keeps state between
// frames and is not made to be driven from several threads at once.
std::mutex visionRequestsLock;

// The two must agree: bytesPerPixel sizes the readback and sets its row pitch, and pixelFormat
// tells Core Video how to read those same bytes.
struct FrameBufferFormat {
  OSType pixelFormat;
  std::size_t bytesPerPixel;
};

// Textures hold red, green, blue, alpha, so the wrapping buffer declares that order too.
FrameBufferFormat frameBufferFormatOf(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormatRGBA16Float:
      return {kCVPixelFormatType_64RGBAHalf, 8};
    case MTLPixelFormatRGBA32Float:
      return {kCVPixelFormatType_128RGBAFloat, 16};
    // Any other texture format is read as 8-bit RGBA, four bytes a pixel.
    default:
      return {kCVPixelFormatType_32RGBA, 4};
  }
}

CVPixelBufferAttributes compatibilityAttributes() {
  return {{kCVPixelBufferCGImageCompatibilityKey, true}, {kCVPixelBufferCGBitmapContextCompatibilityKey, true}};
}

// RGBA pixels to BGRA with alpha opaque, four at a time as 32-bit words (byte 0 lowest).
void swapRedBlueOpaque(const uint8_t* in, uint8_t* out, std::size_t count) {
  using Pixels = uint32_t __attribute__((vector_size(16)));
  constexpr std::size_t kLanes = sizeof(Pixels) / sizeof(uint32_t);
  // Generic, so that the vector loop and the single-pixel loop share one formula. Example: bytes
  // 11 22 33 44 (R G B A) load as 0x44332211 and become 0xFF112233, stored as 33 22 11 FF (B G R
  // A).
  const auto swap = [](auto p) { return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu) | 0xFF000000u; };
  std::size_t x = 0;
  for (; x + kLanes <= count; x += kLanes) {
    Pixels pixels;
    // Copied through memcpy because a row need not start on a 16-byte boundary.
    std::memcpy(&pixels, in + 4 * x, sizeof pixels);
    pixels = swap(pixels);
    std::memcpy(out + 4 * x, &pixels, sizeof pixels);
  }
  // The last count % 4 pixels, which do not fill a vector; a row of 1920 leaves none.
  for (; x < count; ++x) {
    uint32_t pixel;
    std::memcpy(&pixel, in + 4 * x, sizeof pixel);
    pixel = swap(pixel);
    std::memcpy(out + 4 * x, &pixel, sizeof pixel);
  }
}

// The model's source at the frame's own size, from an 8-bit RGBA frame: the letterbox then adds
// nothing but opacity, so the frame's bytes go straight into the BGRA buffer, alpha opaque.
CVPixelBufferRef opaqueBgraOf(const CVPixelBufferRef& frame, const CVPixelBufferAttributes& attributes) {
  const std::size_t width = CVPixelBufferGetWidth(frame);
  const std::size_t height = CVPixelBufferGetHeight(frame);
  CVPixelBufferRef bgra;
  if (CVPixelBufferCreate(kCFAllocatorDefault, width, height, kCVPixelFormatType_32BGRA, &attributes, &bgra) !=
      kCVReturnSuccess) {
    return nullptr;
  }
  // The base addresses may be used only between lock and unlock; the read-only flag says that the
  // frame's pixels stay unchanged.
  CVPixelBufferLockBaseAddress(frame, kCVPixelBufferLock_ReadOnly);
  CVPixelBufferLockBaseAddress(bgra, 0);
  const auto* from = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(frame));
  auto* to = static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(bgra));
  for (std::size_t y = 0; y < height; ++y) {
    // Each buffer steps by its own row length, since Core Video may pad the rows of a buffer it
    // allocates.
    swapRedBlueOpaque(from + y * CVPixelBufferGetBytesPerRow(frame), to + y * CVPixelBufferGetBytesPerRow(bgra), width);
  }
  CVPixelBufferUnlockBaseAddress(bgra, 0);
  CVPixelBufferUnlockBaseAddress(frame, kCVPixelBufferLock_ReadOnly);
  return bgra;
}

// Returns once the request has been performed, so the caller can read its results directly. No
// error is asked for: callers take empty results as no matte.
void performOnSharedHandler(VNSequenceRequestHandler& handler, const VNRequestRef& request,
                            const CVPixelBufferRef& frame) {
  std::lock_guard lock(visionRequestsLock);
  handler.performRequests({request}, frame, nullptr);
}

}  // namespace

// A Vision recogniser keeps the handler pointer it was constructed with, so one constructed before
// this call does not see the new handler.
void My_Keying_Vision::intializeRequests() {
  LogSinkWrite("xxxx\n");
  sequenceHandler_ = std::make_shared<VNSequenceRequestHandler>();
}

Recognition recognitionOf(int32_t recognitionType) {
  switch (recognitionType) {
    case static_cast<int32_t>(Recognition::kPersonSegmentation):
      return Recognition::kPersonSegmentation;
    case static_cast<int32_t>(Recognition::kSaliency):
      return Recognition::kSaliency;
    default:
      return Recognition::kModel;
  }
}

// The file name is appended as it is, so resourcesPath must end with a separator.
void ModelRecognizer::initModel_rvm(const std::string& resourcesPath) {
  modelURL = NSURL::fileURLWithPath(resourcesPath + "my_model_1920x1080_V1.mlmodelc");
}

// Reads the texture back to the CPU, wraps the bytes as a pixel buffer, asks the chosen recogniser
// for a matte image and renders that into `matte`. Whatever the recogniser does, a matte texture
// that exists is written, so the later passes never read undefined texels.
MatteFault My_Keying_Vision::MTLTexture_2_CVPixelBufferRef_2_vison(const MTLTextureRef& matte,
                                                                   const MTLTextureRef& input, int recognitionType,
                                                                   const TemporalFrame* temporal) {
  const std::size_t width = input->width();
  const std::size_t height = input->height();
  const FrameBufferFormat format = frameBufferFormatOf(input->pixelFormat());
  const auto bytes = std::make_unique_for_overwrite<uint8_t[]>(width * height * format.bytesPerPixel);
  input->getBytes(bytes.get(), width * format.bytesPerPixel, MTLRegionMake2D(0, 0, width, height), 0);

  const CVPixelBufferAttributes attributes = compatibilityAttributes();
  CVPixelBufferRef frame;
  // The buffer wraps `bytes` without copying and has no release callback, so `bytes` must outlive
  // every use of `frame`, including Core Image work that reads it.
  CVPixelBufferCreateWithBytes(kCFAllocatorDefault, width, height, format.pixelFormat, bytes.get(),
                               width * format.bytesPerPixel, nullptr, nullptr, &attributes, &frame);

  // Stands when a recogniser returns null without giving a reason, as the two Vision ones do; the
  // model replaces it with its own fault.
  MatteFault fault = MatteFault::kRecogniser;
  const CIImageRef image = recognizerFor(recognitionOf(recognitionType)).matteOf(frame, temporal, fault);

  if (matte && image) {
    ciContext_->render(image->imageByApplyingOrientation(kCGImagePropertyOrientationDownMirrored), matte, nullptr,
                       image->extent(), CGColorSpaceCreateDeviceRGB());
    fault = MatteFault::kNone;
  } else {
    LogSinkWrite("错误 _outT 为空:\n");
    // No subject found: the matte is transparent rather than whatever the new texture held.
    if (matte) {
      ciContext_->render(CIImage::emptyImage(), matte, nullptr,
                         CGRectMake(0, 0, double(matte->width()), double(matte->height())),
                         CGColorSpaceCreateDeviceRGB());
    }
  }
  CVPixelBufferRelease(frame);
  return fault;
}

CIImageRef PersonSegmentationRecognizer::matteOf(const CVPixelBufferRef& frame, const TemporalFrame* temporal,
                                                 MatteFault& /*fault*/) {
  // Without this, a model frame directly after the last model frame would still be given the old
  // state, although another recogniser had run in between.
  if (temporal) temporal->state.clear();
  return GET_MAC_OS_version() >= kPersonSegmentationDarwin ? processVideoFrame(frame) : nullptr;
}

CIImageRef PersonSegmentationRecognizer::processVideoFrame(const CVPixelBufferRef& frame) {
  if (!sequenceHandler_) return nullptr;
  // A new request for each frame, so the results can only be this frame's.
  auto request = std::make_shared<VNGeneratePersonSegmentationRequest>();
  request->setOutputPixelFormat(kCVPixelFormatType_OneComponent8);
  request->setQualityLevel(VNGeneratePersonSegmentationRequestQualityLevel::Balanced);
  performOnSharedHandler(*sequenceHandler_, request, frame);
  if (request->results().empty()) return nullptr;
  const CVPixelBufferRef mask = request->results().front()->pixelBuffer();
  return blend(frame, mask);
}

CIImageRef SaliencyRecognizer::matteOf(const CVPixelBufferRef& frame, const TemporalFrame* temporal,
                                       MatteFault& /*fault*/) {
  if (temporal) temporal->state.clear();
  return process_Saliency_VideoFrame(frame);
}

CIImageRef SaliencyRecognizer::process_Saliency_VideoFrame(const CVPixelBufferRef& frame) {
  if (!sequenceHandler_) return nullptr;
  auto request = std::make_shared<VNGenerateObjectnessBasedSaliencyImageRequest>();
  performOnSharedHandler(*sequenceHandler_, request, frame);
  if (request->results().empty()) return nullptr;
  const CVPixelBufferRef heatMap = request->results().front()->pixelBuffer();
  return blend(frame, heatMap);
}

// Nothing is mixed: the frame gives only its size. The axes scale separately, as the mask covers
// the whole frame whatever its own shape: a 512 x 384 mask for a 1920 x 1080 frame is scaled by
// 3.75 and 2.8125.
CIImageRef blend(const CVPixelBufferRef& frame, const CVPixelBufferRef& mask) {
  const CIImageRef frameImage = CIImage::imageWithCVPixelBuffer(frame);
  const CIImageRef maskImage = CIImage::imageWithCVPixelBuffer(mask);
  if (!frameImage || !maskImage) return nullptr;
  const double sx = frameImage->extent().size.width / maskImage->extent().size.width;
  const double sy = frameImage->extent().size.height / maskImage->extent().size.height;
  return maskImage->imageByApplyingTransform(CGAffineTransformMakeScale(sx, sy));
}

CIImageRef ModelRecognizer::matteOf(const CVPixelBufferRef& frame, const TemporalFrame* temporal, MatteFault& fault) {
  return processVideoFrame_RVM(frame, &fault, temporal);
}

CIImageRef ModelRecognizer::processVideoFrame_RVM(const CVPixelBufferRef& frame, MatteFault* fault,
                                                  const TemporalFrame* temporal) {
  const auto fail = [fault](MatteFault why) -> CIImageRef {
    if (fault != nullptr) *fault = why;
    return nullptr;
  };
  const CIImageRef image = CIImage::imageWithCVPixelBuffer(frame);
  if (!image) return fail(MatteFault::kModelPrediction);
  const CGSize frameSize = image->extent().size;
  const CGSize modelSize{kModelWidth, kModelHeight};

  CVPixelBufferAttributes attributes = compatibilityAttributes();
  attributes[kCVPixelBufferWidthKey] = long(kModelWidth);
  attributes[kCVPixelBufferHeightKey] = long(kModelHeight);
  CVPixelBufferRef src;
  // At this size the letterbox scale is 1 and there are no bars, so a byte swap is enough. Only
  // 8-bit RGBA qualifies, because the shortcut reorders bytes and converts no number formats.
  if (frameSize.width == kModelWidth && frameSize.height == kModelHeight &&
      CVPixelBufferGetPixelFormatType(frame) == kCVPixelFormatType_32RGBA) {
    src = opaqueBgraOf(frame, attributes);
  } else {
    const CIImageRef letterboxed = ciimage_resize(image, modelSize, modelSize, false);
    CVPixelBufferCreate(kCFAllocatorDefault, std::size_t(kModelWidth), std::size_t(kModelHeight),
                        kCVPixelFormatType_32BGRA, &attributes, &src);
    ciContext_->render(letterboxed, src, letterboxed->extent(), image->colorSpace());
  }

  NSErrorRef error;
  std::shared_ptr<my_model_1920x1080_V1Output> output;
  bool loaded = false;
  {
    std::lock_guard lock(MY_lock);
    // Read once, so that loading and dropping agree within this frame even if another thread
    // changes the flag meanwhile. After a failed load `model` stays null and the next frame tries
    // again.
    const bool reload = reloadModelPerFrame;
    if (reload || !model) {
      model = my_model_1920x1080_V1::initWithContentsOfURL(modelURL, std::make_shared<MLModelConfiguration>(), &error);
    }
    // Noted before the model may be dropped below; otherwise a reload frame would look like a
    // failed load.
    loaded = model != nullptr;
    // Without a temporal link, or when the frame does not follow the kept one, all four tensors
    // are null and the network starts cold.
    const RecurrentTensors state = temporal ? temporal->state.stateFor(temporal->place) : RecurrentTensors{};
    if (model) output = model->predictionFromSrc(src, state[0], state[1], state[2], state[3], &error);
    if (reload) model = nullptr;
    if (temporal && output) {
      temporal->state.keep(temporal->place, {output->r1o, output->r2o, output->r3o, output->r4o});
    } else if (temporal) {
      // A failed prediction leaves no state for this frame, so the next one starts cold instead of
      // continuing from an older frame.
      temporal->state.clear();
    }
  }
  CVPixelBufferRelease(src);
  // The error only goes to the log; the outcome is decided by `loaded` and `output`.
  if (error) {
    std::ostringstream line;
    line << "定义模型错误:" << static_cast<const void*>(error.get()) << '\n';
    LogSinkWrite(line.str());
  }

  if (!loaded) return fail(MatteFault::kModelLoad);
  const CIImageRef matte =
      output ? ciimage_resize(CIImage::imageWithCVPixelBuffer(output->pha), modelSize, frameSize, true) : nullptr;
  return matte ? matte : fail(MatteFault::kModelPrediction);
}

// Both directions derive the same scale from the frame's size, so the cut matches the letterbox. A
// 3840 x 1600 frame gives min(0.5, 0.675) = 0.5: it goes in as 1920 x 800 with 280 black rows
// above, and coming back those 1920 x 800 are cropped out and scaled by 2.
CIImageRef ModelRecognizer::ciimage_resize(const CIImageRef& image, CGSize target, CGSize frame, bool back) {
  if (!image) return nullptr;
  const CGSize size = image->extent().size;
  // On the way back the image already has the model's size, so the scale must come from the frame
  // instead.
  const double sx = target.width / (back ? frame.width : size.width);
  const double sy = target.height / (back ? frame.height : size.height);
  const double scale = std::min(sx, sy);
  if (back) {
    return image->imageByCroppingToRect(CGRectMake(0, 0, scale * frame.width, scale * frame.height))
        ->imageByApplyingTransform(CGAffineTransformMakeScale(1 / scale, 1 / scale));
  }
  const CIImageRef scaled = image->imageByApplyingTransform(CGAffineTransformMakeScale(scale, scale));
  const CIImageRef black = CIImage::blackImage()->imageByCroppingToRect(CGRectMake(0, 0, target.width, target.height));
  // Source-atop shows the frame only where the black lies and keeps the black's alpha, so the
  // result is opaque even where the frame is transparent.
  const CIFilterRef filter = CIFilter::filterWithName("CISourceAtopCompositing");
  filter->setValue(scaled, kCIInputImageKey);
  filter->setValue(black, kCIInputBackgroundImageKey);
  return filter->outputImage();
}
