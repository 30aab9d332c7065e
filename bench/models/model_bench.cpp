// Per-frame inference of the matting network at 1920 x 1080 and of the person-segmentation
// network, with OpenCV on 1 and 2 threads, beside TensorFlow.js (wasm, one thread: it has no
// threads under Node.js) on the same input in the same run; then load costs and peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "coreml/MLModel.h"
#include "reference_runtime.h"
#include "vision/VNSequenceRequestHandler.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Inputs {
  cv::Mat letterboxed;  // 1920 x 1080 BGR, the portrait in the bottom-left corner
  cv::Mat small;        // 256 x 256 BGR
  cv::Mat portrait;
};

// Built on the first call and shared by the benchmarks and the comparison, so both sides see the
// same pixels. The smaller scale makes the whole portrait fit: 3000 x 1000 gives min(0.64, 1.08) =
// 0.64, so 1920 x 640, placed from row 440 down with black above.
const Inputs& inputs() {
  static const Inputs in = [] {
    Inputs i;
    i.portrait = cv::imread(QM_PORTRAIT, cv::IMREAD_COLOR);
    if (i.portrait.empty()) throw std::runtime_error("cannot read " QM_PORTRAIT);
    const double s = std::min(1920.0 / i.portrait.cols, 1080.0 / i.portrait.rows);
    cv::Mat scaled;
    cv::resize(i.portrait, scaled, {}, s, s, cv::INTER_LINEAR);
    i.letterboxed = cv::Mat(1080, 1920, CV_8UC3, cv::Scalar::all(0));
    scaled.copyTo(i.letterboxed(cv::Rect(0, 1080 - scaled.rows, scaled.cols, scaled.rows)));
    // Stretched to a square without keeping the proportions, unlike the letterboxed frame.
    cv::resize(i.portrait, i.small, {256, 256}, 0, 0, cv::INTER_AREA);
    return i;
  }();
  return in;
}

// Wraps the pixel buffer's own memory in a Mat, with the buffer's row stride since rows may be
// padded. Size and type already match what cvtColor produces, so it writes in place; a mismatch
// would make it allocate a new Mat and leave the buffer unfilled. The added alpha is 255. The base
// address is used only between lock and unlock.
CVPixelBufferRef bgraBuffer(const cv::Mat& bgr) {
  CVPixelBufferRef buffer;
  CVPixelBufferCreate(kCFAllocatorDefault, std::size_t(bgr.cols), std::size_t(bgr.rows), kCVPixelFormatType_32BGRA,
                      nullptr, &buffer);
  CVPixelBufferLockBaseAddress(buffer, 0);
  cv::cvtColor(
      bgr,
      cv::Mat(bgr.rows, bgr.cols, CV_8UC4, CVPixelBufferGetBaseAddress(buffer), CVPixelBufferGetBytesPerRow(buffer)),
      cv::COLOR_BGR2BGRA);
  CVPixelBufferUnlockBaseAddress(buffer, 0);
  return buffer;
}

// Turns a null model into an exception carrying the error's text, so callers can use the result
// without checking it.
MLModelRef load(const char* folder) {
  NSErrorRef error;
  MLModelRef model =
      MLModel::modelWithContentsOfURL(NSURL::fileURLWithPath(folder), std::make_shared<MLModelConfiguration>(), &error);
  if (!model) throw std::runtime_error(error->localizedDescription());
  return model;
}

// Median milliseconds per iteration of each benchmark, for the comparison table.
std::map<std::string, std::vector<double>>& timings() {
  // Keys are the network's name and the thread count, such as "matting/1". Adding entries to a
  // std::map does not move existing ones, so predictLoop can keep a reference to its vector.
  static std::map<std::string, std::vector<double>> t;
  return t;
}

// Takes a copy, so the stored times keep their order. With an even count it gives the upper middle
// value, index 4 of 8; with none it gives 0, as for a benchmark that a filter left out.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Sets the thread count before loading, and loads the model and builds the input outside the loop,
// so the samples hold prediction alone. Each sample goes to timings() as well as to Google
// Benchmark, because the comparison table needs medians after the benchmarks have finished.
void predictLoop(benchmark::State& state, const char* folder, const char* input, const cv::Mat& image,
                 const std::string& key) {
  cv::setNumThreads(int(state.range(0)));
  MLModelRef model = load(folder);
  auto features = std::make_shared<MLDictionaryFeatureProvider>(std::map<std::string, MLFeatureValueRef>{
      {input, MLFeatureValue::featureValueWithPixelBuffer(bgraBuffer(image))}});
  auto& times = timings()[key + "/" + std::to_string(state.range(0))];
  for (auto _ : state) {
    const auto start = Clock::now();
    NSErrorRef error;
    MLFeatureProviderRef output = model->predictionFromFeatures(*features, &error);
    if (!output) state.SkipWithError(error->localizedDescription().c_str());
    benchmark::DoNotOptimize(output);
    // Taken before output goes out of scope, so releasing the result is not counted in this
    // sample.
    times.push_back(msSince(start));
  }
}

void BM_MattingNetwork1080p(benchmark::State& state) {
  predictLoop(state, QM_MATTING_MODEL, "src", inputs().letterboxed, "matting");
}
// The fixed iteration count stops Google Benchmark from rerunning the function to find a suitable
// one; such trial runs would add their times to the same timings() entry.
BENCHMARK(BM_MattingNetwork1080p)->ArgName("threads")->Arg(1)->Arg(2)->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_SelfieNetwork256(benchmark::State& state) {
  // The tensor name is the one compareWithReference passes to TensorFlow.js for the same 256 x 256
  // image.
  predictLoop(state, QM_VISION_NETWORK, "input_1", inputs().small, "selfie");
}
BENCHMARK(BM_SelfieNetwork256)->ArgName("threads")->Arg(1)->Arg(2)->Iterations(50)->Unit(benchmark::kMillisecond);

// The whole person-segmentation request on the portrait: scaling, network, 8-bit mask.
void BM_PersonSegmentationRequest(benchmark::State& state) {
  cv::setNumThreads(int(state.range(0)));
  // One handler and one frame serve the whole loop while the request is new in each iteration.
  // Nothing is put into timings(), so this benchmark shows in Google Benchmark's report but not in
  // the comparison table.
  VNSequenceRequestHandler handler;
  CVPixelBufferRef frame = bgraBuffer(inputs().portrait);
  for (auto _ : state) {
    auto request = std::make_shared<VNGeneratePersonSegmentationRequest>();
    request->setQualityLevel(VNGeneratePersonSegmentationRequestQualityLevel::Balanced);
    NSErrorRef error;
    if (!handler.performRequests({request}, frame, &error)) state.SkipWithError("request failed");
  }
}
BENCHMARK(BM_PersonSegmentationRequest)->ArgName("threads")->Arg(2)->Iterations(50)->Unit(benchmark::kMillisecond);

// Writes bare pixels without a header, 1920 * 1080 * 3 = 6220800 bytes for the large frame, so the
// reader has to be told the size. cvtColor allocates rgb in one continuous block, which lets a
// single write cover it. The temporary stream closes at the end of the statement, so the file is
// complete on return.
void writeRGB(const cv::Mat& bgr, const std::string& file) {
  cv::Mat rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(rgb.data), std::streamsize(rgb.total() * 3));
}

double peakResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in KiB. It is the highest value since the process began and does not
  // fall when memory is freed.
  return double(usage.ru_maxrss) / 1024.0;
}

void compareWithReference() {
  // Read first, so that the work of the comparison itself does not raise the figure.
  const double oursPeak = peakResidentMb();
  // The process id keeps runs at the same time out of each other's files.
  const std::string dir = std::filesystem::temp_directory_path() / ("qm_model_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  writeRGB(inputs().letterboxed, dir + "/src.rgb");
  writeRGB(inputs().small, dir + "/image.rgb");
  // The size after the colon is height x width, the reverse of the table's 1920x1080.
  auto matting = timeReference({"--model", QM_TFJS_MODELS "/rvm.json", "--image", "src=" + dir + "/src.rgb:1080x1920",
                                "--scalar", "r1i=0", "--scalar", "r2i=0", "--scalar", "r3i=0", "--scalar", "r4i=0",
                                "--scalar", "downsample_ratio=0.25", "--output", "Identity_1=" + dir + "/pha"},
                               5);
  auto selfie = timeReference({"--model", QM_TFJS_MODELS "/selfie.json", "--image",
                               "input_1=" + dir + "/image.rgb:256x256", "--output", "activation_10=" + dir + "/mask"},
                              30);
  // Removed only after both reference calls, since their inputs and outputs are in this folder.
  std::filesystem::remove_all(dir);

  std::printf(
      "\nPer frame, median ms        ours 1 thread  ours 2 threads  TF.js wasm (1 thread)  ratio (1 thr)  ratio (2 "
      "thr)\n");
  // Ratios are the TensorFlow.js time over ours, so above 1 means ours is faster: 300 ms against
  // 100 ms prints 3.0x. Both ratios use the same one-thread reference time. An empty result still
  // prints our times.
  auto row = [](const char* name, const std::string& key, const std::optional<ReferenceTiming>& ref) {
    const double one = median(timings()[key + "/1"]);
    const double two = median(timings()[key + "/2"]);
    if (ref) {
      std::printf("%-28s %13.1f %15.1f %22.1f %13.1fx %13.1fx\n", name, one, two, ref->medianMs, ref->medianMs / one,
                  ref->medianMs / two);
    } else {
      std::printf("%-28s %13.1f %15.1f %22s\n", name, one, two, "(did not run)");
    }
  };
  row("matting network 1920x1080", "matting", matting);
  row("selfie network 256x256", "selfie", selfie);
  std::printf("\nPeak resident memory: ours %.0f MB (whole run)", oursPeak);
  if (matting) std::printf(", TF.js matting %.0f MB", matting->peakRssMb);
  if (selfie) std::printf(", TF.js selfie %.0f MB", selfie->peakRssMb);
  std::printf("\nTF.js first pass: matting %.0f ms, selfie %.0f ms\n", matting ? matting->firstMs : 0.0,
              selfie ? selfie->firstMs : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  // Loading: the first load prepares the network and runs its first pass; later loads of the
  // same folder are served from the process's cache.
  auto start = Clock::now();
  // Must come before the benchmarks, which load the same folder: after them this would time a
  // cached load.
  load(QM_MATTING_MODEL);
  const double firstLoad = msSince(start);
  start = Clock::now();
  load(QM_MATTING_MODEL);
  const double repeatedLoad = msSince(start);
  std::printf("Matting model load: first %.0f ms (includes the first pass), repeated %.2f ms\n", firstLoad,
              repeatedLoad);

  // Takes Google Benchmark's own flags out of argv.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Needs the benchmarks to have run, because its table is made from the times they left in
  // timings().
  compareWithReference();
  return 0;
}
