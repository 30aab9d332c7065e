/*
 * Measures how far one frame's passes raise the process's resident memory, using the kernel's own
 * counters. The images are made first, then the peak counter is reset and the current size read,
 * and the peak is read once the chain has finished. If the reset fails, the peak may stem from
 * earlier work, and the description says so.
 */
#include "chain_memory.h"

#include <fstream>
#include <sstream>

#include "ae/pixel_formats.h"
#include "bench_frames.h"
#include "engine/My_Keying_Vision.h"

namespace {

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double statusMB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel gives kB, so a value of 2048 becomes 2.0. stod skips the leading blanks and stops
    // at the unit.
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0.0;
}

// Makes the peak resident size start again from the current one.
bool resetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  // Writing 5 to clear_refs sets VmHWM back to the current resident size.
  clear << "5";
  return static_cast<bool>(clear.flush());
}

}  // namespace

ChainMemory measureChainMemory(My_Keying_Vision& engine) {
  const auto code = static_cast<int32_t>(PF_PixelFormat_ARGB128);
  cv::Mat frame = randomImage(CV_32FC4, 7);
  cv::Mat output(frame.size(), frame.type());
  const cv::Mat matte = randomImage(CV_32FC4, 8);
  PF_EffectWorld in = worldOver(frame);
  PF_EffectWorld out = worldOver(output);

  ChainMemory memory;
  memory.peakReset = resetPeak();
  memory.beforeMB = statusMB("VmRSS");
  {
    // At 16 bytes a texel, each of these textures holds 1920 x 1080 x 16 = 33177600 bytes, about
    // 31.6 MB.
    const MTLTextureDescriptorRef descriptor = engine.makeTextureDescriptor(kFrameWidth, kFrameHeight, code);
    const MTLTextureRef input = engine.kernels().device->newTextureWithDescriptor(descriptor);
    const MTLTextureRef keyed = engine.kernels().device->newTextureWithDescriptor(descriptor);
    engine.EffectWorld_to_inTexture(nullptr, input, &in, code);
    const MTLTextureRef a = engine.makeTexture(input);
    const MTLTextureRef b = engine.makeTexture(input);
    // The random matte stands in for a recogniser's result, so no recogniser memory is counted.
    a->replaceRegion(MTLRegionMake2D(0, 0, kFrameWidth, kFrameHeight), 0, matte.data, matte.step);
    engine.gaussianBlurFragmentFilter_V2(b, a, 3);
    engine.ThinFilter(b, b, 20);
    engine.ThickenFilter(b, b, 20);
    engine.ErosionFilter(a, b, 5);
    engine.DilationFilter(b, a, 5);
    engine.gaussianBlurFragmentFilter_V2(a, b, 3);
    engine.add_ChromaKeyFragment(keyed, input, a, false);
    engine.Texture_to_EffectWorld(nullptr, keyed, &out, code);
  }
  memory.peakMB = statusMB("VmHWM");
  return memory;
}

std::string describe(const ChainMemory& memory) {
  std::ostringstream text;
  text.precision(0);
  text << std::fixed << "Peak resident memory, one chain of passes on a 1920x1080 RGBA32Float frame: " << memory.peakMB
       << " MB (" << memory.peakMB - memory.beforeMB << " MB above the " << memory.beforeMB << " MB resident before it"
       << (memory.peakReset ? "" : "; peak counter not reset, so an upper bound") << ")";
  return text.str();
}
