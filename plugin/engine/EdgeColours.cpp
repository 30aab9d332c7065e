// Clean edge colours: where the matte is soft, the frame's colour becomes the subject's own,
// estimated without what was behind it by multi-level foreground estimation (Germer et al.,
// ICPR 2020; the kernels' steps are in foreground.cpp). The estimate works on the values the
// host gives, so I = a F + (1 - a) B holds in the space the host composites the keyed frame in.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/RefinementPasses.h"

namespace {

// Levels whose smaller side is at most this many pixels get many sweeps, larger ones few (the
// paper's settings): the small levels carry colours far, the large ones only refine.
constexpr int kSmallSize = 32;
constexpr int kSmallIterations = 10;
constexpr int kLargeIterations = 2;

}  // namespace

MTLTextureRef RefinementPasses::cleanEdgeColours(MTLTextureRef destination, MTLTextureRef frame, MTLTextureRef matte) {
  if (!kernels_.edgeKernelsPresent() || destination == nullptr || frame == nullptr || matte == nullptr) return frame;
  const int width = static_cast<int>(frame->width());
  const int height = static_cast<int>(frame->height());
  // Every texture the estimate takes goes back to the recycler once the device is done with it.
  std::vector<MTLTextureRef> taken;
  const auto estimateTexture = [&](int w, int h) {
    const auto fits = [&](const MTLTextureRef& t) {
      return static_cast<int>(t->width()) == w && static_cast<int>(t->height()) == h;
    };
    MTLTextureRef texture = estimates_.take(fits, [&] {
      return kernels_.device->newTextureWithDescriptor(
          KernelSet::makeTextureDescriptor_Basics(w, h, MTLPixelFormatRGBA32Float, MTLStorageModePrivate));
    });
    if (texture != nullptr) taken.push_back(texture);
    return texture;
  };
  const auto giveBack = [&] {
    for (MTLTextureRef& texture : taken) estimates_.giveBack(std::move(texture));
  };
  MTLTextureRef f = estimateTexture(1, 1);
  MTLTextureRef b = estimateTexture(1, 1);
  if (f == nullptr || b == nullptr) {
    giveBack();
    return frame;
  }

  const MTLCommandBufferRef commandBuffer = kernels_.commandQueue->commandBuffer();
  const MTLComputeCommandEncoderRef encoder = commandBuffer->computeCommandEncoder();
  encoder->setTexture(f, 0);
  encoder->setTexture(b, 1);
  encoder->setTexture(frame, 2);
  encodeDispatch(*encoder, kernels_.foregroundMeanPipeline, 1, 1);
  // Level l of L is width^(l/L) x height^(l/L): from one texel to the frame in doubling steps.
  const int levels = static_cast<int>(std::ceil(std::log2(std::max(width, height))));
  for (int level = 1; level <= levels; ++level) {
    const double fraction = static_cast<double>(level) / levels;
    const int w = static_cast<int>(std::lround(std::pow(width, fraction)));
    const int h = static_cast<int>(std::lround(std::pow(height, fraction)));
    const MTLTextureRef image = estimateTexture(w, h);
    const MTLTextureRef nextF = estimateTexture(w, h);
    const MTLTextureRef nextB = estimateTexture(w, h);
    if (image == nullptr || nextF == nullptr || nextB == nullptr) {
      encoder->endEncoding();
      giveBack();
      return frame;
    }
    encoder->setTexture(image, 0);
    encoder->setTexture(frame, 1);
    encoder->setTexture(matte, 2);
    encodeDispatch(*encoder, kernels_.foregroundLevelPipeline, w, h);
    for (const auto& [to, from] : {std::pair{nextF, f}, std::pair{nextB, b}}) {
      encoder->setTexture(to, 0);
      encoder->setTexture(from, 1);
      encodeDispatch(*encoder, kernels_.foregroundResamplePipeline, w, h);
    }
    f = nextF;
    b = nextB;
    encoder->setTexture(f, 0);
    encoder->setTexture(b, 1);
    encoder->setTexture(image, 2);
    const int iterations = std::min(w, h) <= kSmallSize ? kSmallIterations : kLargeIterations;
    for (int i = 0; i < iterations; ++i) {
      for (const int32_t parity : {0, 1}) {
        encoder->setBytes(&parity, sizeof parity, 0);
        encodeDispatch(*encoder, kernels_.foregroundSweepPipeline, w, h);
      }
    }
  }
  encoder->setTexture(destination, 0);
  encoder->setTexture(frame, 1);
  encoder->setTexture(matte, 2);
  encoder->setTexture(f, 3);
  encodeDispatch(*encoder, kernels_.foregroundColoursPipeline, width, height);
  finishPass(commandBuffer, encoder, destination);
  giveBack();
  return destination;
}
