// The engine's passes at 1920 x 1080 in every texture format, each beside the same operation
// done by OpenCV on the same data. Names are <op>/<format>/r<radius>/ours|opencv; after the
// runs the instruction set the kernels use, a table of the ratios and the peak resident memory
// of one full chain are printed. QUILLMATTE_KERNEL_ISA=avx2 (or baseline) measures a lower set.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "bench_frames.h"
#include "chain_memory.h"
#include "cpu_isa.h"
#include "engine/BlurWeights.h"
#include "engine/My_Keying_Vision.h"
#include "opencv_counterparts.h"
#include "ratio_table.h"

namespace {

// The tone-curve strength of the thin and thicken benchmarks (amount 50).
constexpr int kToneAmount = 50;
// The curve m / (a (1 - m) + 1) sends 0.5 to 1 / (a + 2), which is the bias, so a = 1 / bias - 2.
// At amount 50 thinning has bias 0.3 and a of about 1.33, taking 0.5 down to 0.3; thickening has
// bias 0.7 and a of about -0.57, taking 0.5 up to 0.7.
float toneCurveA(bool thin) {
  const float bias = 0.5f + (thin ? -0.4f : 0.4f) * (kToneAmount / 100.0f);
  return 1.0f / bias - 2.0f;
}

// Frame, matte and output of one texture format, as textures and as matrices.
struct FormatFrames {
  cv::Mat frame;
  cv::Mat matte;
  cv::Mat out;
  MTLTextureRef frameTexture;
  MTLTextureRef matteTexture;
  MTLTextureRef outTexture;
  MTLTextureRef inPlaceTexture;  // thin and thicken work in place
};

// Host worlds of one layout and the matching RGBA data.
struct LayoutFrames {
  cv::Mat host;
  cv::Mat hostOut;
  cv::Mat rgba;
  cv::Mat rgbaOut;
  MTLTextureRef texture;
};

using Body = std::function<void()>;

// Only registers the two bodies; they run later, inside RunSpecifiedBenchmarks. Whatever a body
// captures by reference must therefore live until then. The two suffixes are what RatioTable uses
// to find the partners of a pair, so they must match its constants.
void registerPair(const std::string& stem, Body ours, Body opencv) {
  const auto add = [&](const std::string& side, Body body) {
    benchmark::RegisterBenchmark((stem + "/" + side).c_str(), [body = std::move(body)](benchmark::State& state) {
      for (auto _ : state) body();
    })->Unit(benchmark::kMillisecond);
  };
  add("ours", std::move(ours));
  add("opencv", std::move(opencv));
}

// For example blur, RGBA8 and 3 give blur/RGBA8/r3. RatioTable cuts the name at its first and last
// slash, so neither op nor the radius part may contain one. Operations without a radius pass 0 to
// keep the same shape.
std::string stemOf(const std::string& op, const char* format, int radius) {
  return op + "/" + format + "/r" + std::to_string(radius);
}

void registerTransfers(My_Keying_Vision& engine, std::vector<std::unique_ptr<LayoutFrames>>& keep) {
  uint64_t seed = 100;
  for (const HostLayoutSpec& layout : hostLayouts()) {
    auto frames = std::make_unique<LayoutFrames>();
    frames->host = randomImage(layout.cvType, seed++);
    frames->hostOut = cv::Mat(frames->host.size(), frames->host.type());
    frames->rgba = randomImage(layout.format.cvType, seed++);
    frames->texture = textureHolding(engine.kernels().device, layout.format, frames->rgba);
    // The bodies capture this reference. It stays good after the move into keep and while keep
    // grows, because only the unique_ptr moves and the LayoutFrames stays at its heap address.
    LayoutFrames& f = *frames;
    const auto code = static_cast<int32_t>(layout.code);
    registerPair(
        stemOf(std::string("upload_") + layout.name, layout.format.name, 0),
        [&engine, &f, code] {
          // The world is rebuilt in each iteration, which costs only a few assignments since it
          // borrows the matrix's pixels.
          const PF_EffectWorld world = worldOver(f.host);
          engine.EffectWorld_to_inTexture(nullptr, f.texture, &world, code);
        },
        [&f, &layout] { cvUpload(layout, f.host, f.rgbaOut); });
    registerPair(
        stemOf(std::string("readback_") + layout.name, layout.format.name, 0),
        [&engine, &f, code] {
          PF_EffectWorld world = worldOver(f.hostOut);
          engine.Texture_to_EffectWorld(nullptr, f.texture, &world, code);
        },
        [&f, &layout] { cvReadback(layout, f.rgba, f.hostOut); });
    keep.push_back(std::move(frames));
  }
}

void registerPasses(My_Keying_Vision& engine, std::vector<std::unique_ptr<FormatFrames>>& keep) {
  uint64_t seed = 1;
  for (const TextureFormat& format : textureFormats()) {
    auto frames = std::make_unique<FormatFrames>();
    frames->frame = randomImage(format.cvType, seed++);
    frames->matte = randomImage(format.cvType, seed++);
    frames->out = cv::Mat(frames->frame.size(), frames->frame.type());
    frames->frameTexture = textureHolding(engine.kernels().device, format, frames->frame);
    frames->matteTexture = textureHolding(engine.kernels().device, format, frames->matte);
    // out has not been filled at this point; it gives the texture its size, and the passes use
    // that texture as their destination.
    frames->outTexture = textureHolding(engine.kernels().device, format, frames->out);
    // A second copy of the matte, so that the in-place curves leave matteTexture unchanged for the
    // blur, erosion, dilation and composite bodies.
    frames->inPlaceTexture = textureHolding(engine.kernels().device, format, frames->matte);
    FormatFrames& f = *frames;

    for (const int r : {0, 1, 3, 5, 10, 20, 50, 100}) {
      const std::vector<float> taps = gaussianBlurWeights(r);
      // The true makes the matrix copy the weights. A matrix merely wrapping taps would dangle, as
      // taps is gone at the end of this loop step, long before the body runs.
      const cv::Mat weights = cv::Mat(taps, true);
      registerPair(
          stemOf("blur", format.name, r),
          [&engine, &f, r] { engine.gaussianBlurFragmentFilter_V2(f.outTexture, f.matteTexture, r); },
          [&f, weights] { cvBlur(f.matte, f.out, weights); });
    }
    for (const int r : {0, 1, 3, 5, 10, 20, 50, 100}) {
      // The side is 2r + 1, so radius 3 gives a 7 x 7 square, radius 100 a 201 x 201 one, and
      // radius 0 a single pixel.
      const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1));
      registerPair(
          stemOf("erode", format.name, r), [&engine, &f, r] { engine.ErosionFilter(f.outTexture, f.matteTexture, r); },
          [&f, square] { cvErode(f.matte, f.out, square); });
      registerPair(
          stemOf("dilate", format.name, r),
          [&engine, &f, r] { engine.DilationFilter(f.outTexture, f.matteTexture, r); },
          [&f, square] { cvDilate(f.matte, f.out, square); });
    }
    registerPair(
        stemOf("thin", format.name, 0),
        [&engine, &f] { engine.ThinFilter(f.inPlaceTexture, f.inPlaceTexture, kToneAmount); },
        [&f] { cvToneCurve(f.matte, f.out, toneCurveA(true)); });
    registerPair(
        stemOf("thicken", format.name, 0),
        [&engine, &f] { engine.ThickenFilter(f.inPlaceTexture, f.inPlaceTexture, kToneAmount); },
        [&f] { cvToneCurve(f.matte, f.out, toneCurveA(false)); });
    registerPair(
        stemOf("composite", format.name, 0),
        [&engine, &f] { engine.add_ChromaKeyFragment(f.outTexture, f.frameTexture, f.matteTexture, false); },
        [&f] { cvComposite(f.frame, f.matte, f.out); });
    keep.push_back(std::move(frames));
  }
}

// Standard output is the benchmark's own (JSON may go there); what the engine's set-up writes
// to it goes nowhere while this lives.
class SilencedStdout {
 public:
  // Redirects the descriptor itself, so output that does not go through std::cout is caught too.
  // The flush comes before the redirection so that text already buffered still reaches the real
  // output. If /dev/null cannot be opened, output simply continues as before.
  SilencedStdout() : saved_(::dup(STDOUT_FILENO)) {
    std::cout.flush();
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::close(null);
    }
  }
  ~SilencedStdout() {
    // Flushed while the descriptor still points at /dev/null; otherwise text buffered during the
    // silence would appear once the output is restored.
    std::cout.flush();
    if (saved_ >= 0) {
      ::dup2(saved_, STDOUT_FILENO);
      ::close(saved_);
    }
  }
  // A copy would restore and close the same saved descriptor a second time.
  SilencedStdout(const SilencedStdout&) = delete;
  SilencedStdout& operator=(const SilencedStdout&) = delete;

 private:
  int saved_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // An optional lets the engine be constructed inside the quiet block below and still live until
  // the end of main.
  std::optional<My_Keying_Vision> engine;
  {
    const SilencedStdout quiet;
    engine.emplace("");
  }
  // First, while the process holds nothing else of size.
  const ChainMemory memory = measureChainMemory(*engine);
  // Context has to be added before the run, since the reporter writes it ahead of the first
  // result.
  benchmark::AddCustomContext("chain_peak_rss_mb", std::to_string(memory.peakMB));
  benchmark::AddCustomContext("chain_rss_before_mb", std::to_string(memory.beforeMB));
  const qmk::Isa isa = qmk::kernelIsa();
  const std::string kernelSet = std::string(qmk::isaName(isa)) + " (" + qmk::isaExtensions(isa) + ")";
  benchmark::AddCustomContext("kernel_isa", kernelSet);

  // These own the data the registered bodies refer to, so they must stay alive through the run.
  // Being declared after the engine, they are destroyed before it.
  std::vector<std::unique_ptr<LayoutFrames>> layouts;
  std::vector<std::unique_ptr<FormatFrames>> formats;
  registerTransfers(*engine, layouts);
  registerPasses(*engine, formats);

  // The default display follows the benchmark_format flag, which Initialize has already parsed.
  RatioTable table(std::unique_ptr<benchmark::BenchmarkReporter>(benchmark::CreateDefaultDisplayReporter()));
  benchmark::RunSpecifiedBenchmarks(&table);
  // The extra text would make JSON or CSV on standard output unparsable, so it is printed for the
  // console display only.
  if (table.displaysText()) {
    std::cout << "\nKernels and transfers use: " << kernelSet << "; this CPU runs up to " << qmk::isaName(qmk::cpuIsa())
              << " (QUILLMATTE_KERNEL_ISA=baseline|avx2|avx512 caps it)\n";
    table.print(std::cout);
    std::cout << "\n" << describe(memory) << std::endl;
  }
  benchmark::Shutdown();
  return 0;
}
