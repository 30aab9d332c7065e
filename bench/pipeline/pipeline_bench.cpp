// The whole frame entry `test` at 1920 x 1080 (8-bit ARGB, a portrait) with each recogniser,
// on an engine built from the bundle's resources, and the clean edge colours stage; then where a frame's time goes
// (transfer in and out, the recogniser stage, the seven passes); the model recogniser's stage beside the network alone
// (the bundle's network file through OpenCV dnn, same inputs and outputs); and the peak resident memory.
//   ninja -C build quillmatte_pipeline_bench && build/bench/quillmatte_pipeline_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>
#include <vector>

#include "ae/pixel_formats.h"
#include "ae/world.h"
#include "effect/ShiftInfo.h"
#include "engine/My_Keying_Vision.h"
#include "network_alone.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kLayout = PF_PixelFormat_ARGB32;
// Indexed by recognition type, so the order must agree with the numbers passed to the engine.
constexpr const char* kRecognisers[] = {"model", "person segmentation", "saliency"};
constexpr int kBreakdownFrames = 5;
constexpr int kStageRounds = 7;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// On Linux ru_maxrss is in kB. It is the highest size since the process started and never falls,
// so successive readings can only show growth.
double peakResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// Built on the first call and shared by all the benchmarks and tables here. main makes that first
// call itself, so that the set-up is not timed as part of a benchmark.
My_Keying_Vision& engine() {
  static My_Keying_Vision instance(QM_BUNDLE_RESOURCES "/");
  return instance;
}

// A host world of the portrait in 8-bit ARGB (bytes A, R, G, B), and an output world.
struct Worlds {
  std::vector<uint8_t> inBytes;
  std::vector<uint8_t> outBytes;
  // Both worlds point into the vectors above and own nothing. Moving a Worlds keeps the pointers
  // good, as a moved vector hands over its buffer; a copy would still point at the original's
  // bytes.
  PF_EffectWorld input{};
  PF_EffectWorld output{};
};

Worlds& worlds() {
  static Worlds w = [] {
    Worlds made;
    const cv::Mat bgr = cv::imread(QM_PORTRAIT, cv::IMREAD_COLOR);
    // An unreadable file gives an empty matrix with 0 columns, so it ends here as well.
    if (bgr.cols != 1920 || bgr.rows != 1080)
      throw std::runtime_error("the portrait must be 1920 x 1080: " QM_PORTRAIT);
    made.inBytes.resize(std::size_t(bgr.total()) * 4);
    made.outBytes.resize(made.inBytes.size());
    for (std::size_t i = 0; i < bgr.total(); ++i) {
      const cv::Vec3b pixel = bgr.at<cv::Vec3b>(int(i));
      // OpenCV loads B, G, R, and the host layout wants A, R, G, B. A pixel stored as 10, 20, 30
      // becomes 255, 30, 20, 10, fully opaque.
      made.inBytes[4 * i] = 255;
      made.inBytes[4 * i + 1] = pixel[2];
      made.inBytes[4 * i + 2] = pixel[1];
      made.inBytes[4 * i + 3] = pixel[0];
    }
    // The pairs hold pointers, so the assignments reach the worlds in made although the loop takes
    // each pair by value. Rows are 7680 bytes with no padding, matching how the vectors were
    // sized.
    for (auto [world, bytes] : {std::pair{&made.input, &made.inBytes}, std::pair{&made.output, &made.outBytes}}) {
      world->data = bytes->data();
      world->rowbytes = 1920 * 4;
      world->width = 1920;
      world->height = 1080;
    }
    return made;
  }();
  return w;
}

// Every slider at a typical working value, so that each pass does real work.
ShiftInfo controls(int32_t recognitionType) {
  // Fields not assigned below keep the defaults of ShiftInfo.
  ShiftInfo shift;
  shift.recognitionType = recognitionType;
  shift.flickerBlur = 3;
  shift.reduceDetails = 10;
  shift.addDetails = 10;
  shift.maskShrink = 2;
  shift.maskInflation = 2;
  shift.maskBlur = 3;
  return shift;
}

void BM_FrameEntry1080p(benchmark::State& state) {
  ShiftInfo shift = controls(int32_t(state.range(0)));
  // Holds the address of shift, which must therefore outlive the loop.
  My_Paraameter params{&shift};
  state.SetLabel(kRecognisers[state.range(0)]);
  for (auto _ : state) engine().test(nullptr, &worlds().input, &worlds().output, &params, kLayout);
}
// The range includes both ends, giving 0, 1 and 2, one run for each name in kRecognisers. The
// fixed count of 6 keeps the library from choosing its own number of iterations for such slow
// frames.
BENCHMARK(BM_FrameEntry1080p)->ArgName("recogniser")->DenseRange(0, 2)->Iterations(6)->Unit(benchmark::kMillisecond);

// The clean edge colours stage alone, on the portrait and the model's matte of it.
void BM_CleanEdgeColours1080p(benchmark::State& state) {
  My_Keying_Vision& e = engine();
  const MTLTextureRef input =
      e.kernels().device->newTextureWithDescriptor(e.makeTextureDescriptor(1920, 1080, kLayout));
  e.EffectWorld_to_inTexture(nullptr, input, &worlds().input, kLayout);
  const MTLTextureRef matte = e.makeTexture(input);
  const MTLTextureRef cleaned = e.makeTexture(input);
  // Recogniser 0, the model, runs once before the timed loop, so its cost stays out of the result.
  e.MTLTexture_2_CVPixelBufferRef_2_vison(matte, input, 0);
  for (auto _ : state) e.cleanEdgeColours(cleaned, input, matte);
}
BENCHMARK(BM_CleanEdgeColours1080p)->Iterations(20)->Unit(benchmark::kMillisecond);

// Milliseconds for one frame. The transfer part is the sum of two separate stretches, upload and
// read-back.
struct Breakdown {
  double transfer = 0;
  double recogniser = 0;
  double passes = 0;
};

// One frame, stage by stage as the frame entry runs them, timed per part.
Breakdown timeOneFrame(int32_t recognitionType) {
  // Textures are created inside the timed stretches: input and output count as transfer, the two
  // matte textures as recogniser time.
  My_Keying_Vision& e = engine();
  const ShiftInfo s = controls(recognitionType);
  Breakdown time;
  auto start = Clock::now();
  const MTLTextureDescriptorRef descriptor = e.makeTextureDescriptor(1920, 1080, kLayout);
  const MTLTextureRef input = e.kernels().device->newTextureWithDescriptor(descriptor);
  const MTLTextureRef output = e.kernels().device->newTextureWithDescriptor(descriptor);
  e.EffectWorld_to_inTexture(nullptr, input, &worlds().input, kLayout);
  time.transfer += msSince(start);

  start = Clock::now();
  const MTLTextureRef a = e.makeTexture(input);
  const MTLTextureRef b = e.makeTexture(input);
  e.MTLTexture_2_CVPixelBufferRef_2_vison(a, input, s.recognitionType);
  time.recogniser = msSince(start);

  start = Clock::now();
  // The matte alternates between two textures. The recogniser leaves it in a, the blur moves it to
  // b, both curves work on b in place, erosion writes a, dilation b, and the last blur a, which
  // the composite reads. Adding or removing a pass that changes texture means re-pairing those
  // after it.
  e.gaussianBlurFragmentFilter_V2(b, a, s.flickerBlur);
  e.ThinFilter(b, b, s.reduceDetails);
  e.ThickenFilter(b, b, s.addDetails);
  e.ErosionFilter(a, b, s.maskShrink);
  e.DilationFilter(b, a, s.maskInflation);
  e.gaussianBlurFragmentFilter_V2(a, b, s.maskBlur);
  e.add_ChromaKeyFragment(output, input, a, s.showMaskOnly);
  time.passes = msSince(start);

  start = Clock::now();
  e.Texture_to_EffectWorld(nullptr, output, &worlds().output, kLayout);
  time.transfer += msSince(start);
  return time;
}

// Takes a copy because it sorts. The list must not be empty. For an odd count this is the middle
// value, index 2 of 5 or 3 of 7; an even count would give the upper of the two middle ones.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void printBreakdown() {
  std::printf("\nWhere a 1920 x 1080 frame's time goes (8-bit ARGB, median of %d frames, ms):\n", kBreakdownFrames);
  std::printf("%-20s %10s %10s %10s %10s   %s\n", "recogniser", "transfer", "recogniser", "passes", "frame",
              "shares transfer / recogniser / passes");
  for (int32_t r = 0; r < 3; ++r) {
    std::vector<double> transfer, recogniser, passes, total;
    for (int i = 0; i < kBreakdownFrames; ++i) {
      const Breakdown t = timeOneFrame(r);
      transfer.push_back(t.transfer);
      recogniser.push_back(t.recogniser);
      passes.push_back(t.passes);
      // Totals are summed per frame before the median is taken, so the medians of the parts need
      // not add up to it, nor the shares to 100%. With two parts of 1+9, 2+2 and 3+4, the part
      // medians are 2 and 4 but the median total is 7.
      total.push_back(t.transfer + t.recogniser + t.passes);
    }
    const double frame = median(total);
    std::printf("%-20s %10.1f %10.1f %10.1f %10.1f   %.0f%% / %.0f%% / %.0f%%\n", kRecognisers[r], median(transfer),
                median(recogniser), median(passes), frame, 100 * median(transfer) / frame,
                100 * median(recogniser) / frame, 100 * median(passes) / frame);
  }
}

// Network and stage taken in turns, so that both see the same load.
void printStageAgainstNetwork() {
  My_Keying_Vision& e = engine();
  const MTLTextureDescriptorRef descriptor = e.makeTextureDescriptor(1920, 1080, kLayout);
  const MTLTextureRef input = e.kernels().device->newTextureWithDescriptor(descriptor);
  // Uploaded once, outside the rounds: the stage is timed from a texture that is already filled.
  e.EffectWorld_to_inTexture(nullptr, input, &worlds().input, kLayout);
  const MTLTextureRef matte = e.makeTexture(input);
  NetworkAlone network(QM_BUNDLE_RESOURCES "/my_model_1920x1080_V1.mlmodelc/model.onnx",
                       cv::imread(QM_PORTRAIT, cv::IMREAD_COLOR));
  std::vector<double> alone, stage, aloneCpu, stageCpu;
  for (int i = 0; i < kStageRounds; ++i) {
    const auto [wall, cpu] = network.pass();
    alone.push_back(wall);
    aloneCpu.push_back(cpu);
    // The CPU reading is taken outside the wall-clock interval on both sides, so the wall time
    // does not include the cost of reading it.
    const double startCpu = NetworkAlone::processCpuMs();
    const auto start = Clock::now();
    e.MTLTexture_2_CVPixelBufferRef_2_vison(matte, input, 0);
    stage.push_back(msSince(start));
    stageCpu.push_back(NetworkAlone::processCpuMs() - startCpu);
  }
  std::printf(
      "\nModel recogniser stage against the network alone (1920 x 1080 8-bit, %d OpenCV threads, median of %d):\n",
      cv::getNumThreads(), kStageRounds);
  std::printf("%-14s %10s %10s\n", "", "wall ms", "CPU ms");
  std::printf("%-14s %10.1f %10.1f\n", "network alone", median(alone), median(aloneCpu));
  std::printf("%-14s %10.1f %10.1f\n", "stage", median(stage), median(stageCpu));
  // A ratio of medians, not a median of per-round ratios; 1.000 would mean the stage adds nothing
  // to the network's own time.
  std::printf("%-14s %10.3f %10.3f\n", "stage/network", median(stage) / median(alone),
              median(stageCpu) / median(aloneCpu));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Loading the portrait first puts its buffers into the memory reading below, so that the reading
  // shows the process just before the engine exists.
  worlds();
  const double beforeFrames = peakResidentMb();
  engine();
  benchmark::RunSpecifiedBenchmarks();
  printBreakdown();
  // Printed after the benchmarks, when the engine has already been built. The peak below is read
  // last and covers the whole process, including the separately loaded network of this comparison.
  printStageAgainstNetwork();
  std::printf("\nPeak resident memory: %.0f MB (%.0f MB before the engine and the first frame)\n", peakResidentMb(),
              beforeFrames);
  benchmark::Shutdown();
  return 0;
}
