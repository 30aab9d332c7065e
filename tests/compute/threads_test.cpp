// One engine shared by four render threads, each with its own frame and textures, as the
// host's render threads share the CPU-path engine.
#include <gtest/gtest.h>

#include <thread>

#include "ae/pixel_formats.h"
#include "ae/world.h"
#include "engine/My_Keying_Vision.h"
#include "support/compute_support.h"

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 54;

// Upload, every refinement pass and the composite, read-back.
std::vector<float> renderChain(My_Keying_Vision& engine, std::vector<float> frame, int seed) {
  // frame is this call's own copy and the world points into it, so the final read-back overwrites
  // the input in place and the returned vector holds the result. The caller's frame stays
  // unchanged for the next round.
  PF_EffectWorld world{};
  world.data = frame.data();
  world.width = kWidth;
  world.height = kHeight;
  // Rows are tightly packed, four 4-byte floats per pixel: 96 * 16 = 1536 bytes, the same layout
  // as Pixels::values.
  world.rowbytes = kWidth * 16;
  const auto code = static_cast<int32_t>(PF_PixelFormat_ARGB128);
  const MTLTextureDescriptorRef descriptor = engine.makeTextureDescriptor(kWidth, kHeight, code);
  const MTLTextureRef input = engine.kernels().device->newTextureWithDescriptor(descriptor);
  const MTLTextureRef output = engine.kernels().device->newTextureWithDescriptor(descriptor);
  engine.EffectWorld_to_inTexture(nullptr, input, &world, code);
  const MTLTextureRef a = engine.makeTexture(input);
  const MTLTextureRef b = engine.makeTexture(input);
  upload(a, randomPixels(kWidth, kHeight, static_cast<uint32_t>(seed)));
  // The seed shifts each radius and amount, so the threads run different work side by side: this
  // blur gets 2 for seed 0 and 5 for seed 3.
  engine.gaussianBlurFragmentFilter_V2(b, a, 2 + seed);
  engine.ThinFilter(b, b, 10 + seed);
  engine.ThickenFilter(b, b, 20 + seed);
  engine.ErosionFilter(a, b, 1 + seed);
  engine.DilationFilter(b, a, 3 + seed);
  engine.gaussianBlurFragmentFilter_V2(a, b, 4 + seed);
  engine.add_ChromaKeyFragment(output, input, a, seed % 2 == 1);
  engine.Texture_to_EffectWorld(nullptr, output, &world, code);
  return frame;
}

using ThreadsTest = ComputeTest;

TEST_F(ThreadsTest, FourThreadsOnOneEngineRenderWhatOneThreadRenders) {
  My_Keying_Vision engine("");
  constexpr int kThreads = 4;
  std::vector<std::vector<float>> frames;
  std::vector<std::vector<float>> expected;
  for (int i = 0; i < kThreads; ++i) {
    frames.push_back(randomPixels(kWidth, kHeight, 100 + i).values);
    // The expected frames come from the same engine, one call after another, before any thread
    // exists.
    expected.push_back(renderChain(engine, frames[i], i));
  }
  // Sized up front so that each thread assigns only its own element and the vector needs no lock.
  std::vector<std::vector<float>> results(kThreads);
  for (int round = 0; round < 3; ++round) {
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      // i is captured by value because the loop changes it while the threads run.
      threads.emplace_back([&, i] { results[i] = renderChain(engine, frames[i], i); });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(results[i], expected[i]) << "thread " << i << " round " << round;
  }
}

}  // namespace
