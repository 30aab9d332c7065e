// Clean edge colours: where the matte is soft, the frame's colour becomes the subject's own,
// estimated without what was behind it by multi-level foreground estimation (the schedule in
// foreground_schedule.h, the kernels' steps in foreground.cpp), all of it encoded on one command
// buffer. The estimate works on the values the host gives, so I = a F + (1 - a) B holds in the
// space the host composites the keyed frame in.
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/RefinementPasses.h"
#include "foreground_schedule.h"

namespace {

// The schedule's steps as dispatches on one encoder; the estimate's textures come from the
// recycler and go back to it when the run ends.
class EncodedEstimate {
 public:
  EncodedEstimate(KernelSet& kernels, Recycler<MTLTextureRef>& estimates, MTLComputeCommandEncoder& encoder,
                  const MTLTextureRef& frame, const MTLTextureRef& matte)
      : kernels_(kernels), estimates_(estimates), encoder_(encoder), frame_(frame), matte_(matte) {}
  ~EncodedEstimate() {
    for (MTLTextureRef& texture : taken_) estimates_.giveBack(std::move(texture));
  }

  MTLTextureRef texture(int w, int h) {
    const auto fits = [&](const MTLTextureRef& t) {
      return static_cast<int>(t->width()) == w && static_cast<int>(t->height()) == h;
    };
    MTLTextureRef texture = estimates_.take(fits, [&] {
      return kernels_.device->newTextureWithDescriptor(
          KernelSet::makeTextureDescriptor_Basics(w, h, MTLPixelFormatRGBA32Float, MTLStorageModePrivate));
    });
    if (texture != nullptr) taken_.push_back(texture);
    return texture;
  }
  void mean(const MTLTextureRef& f, const MTLTextureRef& b) {
    bind({f, b, frame_});
    RefinementPasses::encodeDispatch(encoder_, kernels_.foregroundMeanPipeline, 1, 1);
  }
  void level(const MTLTextureRef& image, int w, int h) {
    bind({image, frame_, matte_});
    RefinementPasses::encodeDispatch(encoder_, kernels_.foregroundLevelPipeline, w, h);
  }
  void resample(const MTLTextureRef& to, const MTLTextureRef& from, int w, int h) {
    bind({to, from});
    RefinementPasses::encodeDispatch(encoder_, kernels_.foregroundResamplePipeline, w, h);
  }
  void sweep(const MTLTextureRef& f, const MTLTextureRef& b, const MTLTextureRef& image, int32_t parity, int w, int h) {
    bind({f, b, image});
    encoder_.setBytes(&parity, sizeof parity, 0);
    RefinementPasses::encodeDispatch(encoder_, kernels_.foregroundSweepPipeline, w, h);
  }

 private:
  void bind(std::initializer_list<MTLTextureRef> textures) {
    NSUInteger index = 0;
    for (const MTLTextureRef& texture : textures) encoder_.setTexture(texture, index++);
  }

  KernelSet& kernels_;
  Recycler<MTLTextureRef>& estimates_;
  MTLComputeCommandEncoder& encoder_;
  const MTLTextureRef& frame_;
  const MTLTextureRef& matte_;
  std::vector<MTLTextureRef> taken_;
};

}  // namespace

MTLTextureRef RefinementPasses::cleanEdgeColours(MTLTextureRef destination, MTLTextureRef frame, MTLTextureRef matte) {
  if (!kernels_.edgeKernelsPresent() || destination == nullptr || frame == nullptr || matte == nullptr) return frame;
  const int width = static_cast<int>(frame->width());
  const int height = static_cast<int>(frame->height());
  const MTLCommandBufferRef commandBuffer = kernels_.commandQueue->commandBuffer();
  const MTLComputeCommandEncoderRef encoder = commandBuffer->computeCommandEncoder();
  EncodedEstimate run(kernels_, estimates_, *encoder, frame, matte);
  const auto [f, b] = qmk::estimateForeground(run, width, height);
  if (f == nullptr) {
    encoder->endEncoding();
    return frame;
  }
  encoder->setTexture(destination, 0);
  encoder->setTexture(frame, 1);
  encoder->setTexture(matte, 2);
  encoder->setTexture(f, 3);
  encodeDispatch(*encoder, kernels_.foregroundColoursPipeline, width, height);
  finishPass(commandBuffer, encoder, destination);
  return destination;
}
