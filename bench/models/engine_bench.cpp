// The matting network alone on each engine, on the bundle's network file at 1920 x 1080, in one
// run: OpenCV's dnn (every output, as before outputs were computed when read, and the outputs the
// effect reads: "pha" and the states), and the oneDNN engine in fp32 and, where the CPU has
// AVX512_BF16, in bf16, and where it has AVX512_VNNI or AVX-VNNI, in int8 (with the ranges
// calibrated at build time), on what the effect reads. Passes are taken in turns, engine after engine,
// so that a change of the machine's speed touches all; the median of each is shown with its ratio
// to OpenCV on the same outputs, with each engine's set-up (reading the network and its first
// pass). Then the program runs itself again with oneDNN and OpenCV held to AVX2.
//   ninja -C build quillmatte_engine_bench && build/bench/quillmatte_engine_bench [ROUNDS]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "NetworkEngine.h"
#include "onednn/ActivationRanges.h"
#include "onednn/OneDnnEngine.h"
#include "onednn/ThreadBudget.h"

namespace {

using Clock = std::chrono::steady_clock;
using coreml_detail::InputTensors;
using coreml_detail::NetworkEngine;
using coreml_detail::NetworkPrecision;

constexpr const char* kChildFlag = "--held-to-avx2";
const std::string kNetwork = QM_MATTING_MODEL "/model.onnx";
const std::string kInt8Ranges = QM_MATTING_MODEL "/" + std::string(coreml_detail::onednn::kInt8RangesFile);
const std::vector<std::string> kRead = {"r1o", "r2o", "r3o", "r4o", "pha"};
const std::vector<std::string> kEvery = {"r1o", "r2o", "r3o", "r4o", "pha", "fgr"};

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string cpuExtensions() {
  std::string text;
  const auto add = [&text](bool has, const char* name) {
    if (has) text += (text.empty() ? "" : ", ") + std::string(name);
  };
  __builtin_cpu_init();
  add(__builtin_cpu_supports("avx2"), "AVX2");
  add(__builtin_cpu_supports("fma"), "FMA");
  add(__builtin_cpu_supports("avx512f"), "AVX-512 F");
  add(__builtin_cpu_supports("avx512bw"), "BW");
  add(__builtin_cpu_supports("avx512vl"), "VL");
  add(__builtin_cpu_supports("avx512dq"), "DQ");
  add(__builtin_cpu_supports("avx512vnni"), "VNNI");
  add(__builtin_cpu_supports("avx512bf16"), "BF16");
  add(__builtin_cpu_supports("avxvnni"), "AVX-VNNI");
  return text;
}

// The portrait letterboxed into the network's 1080p input, RGB planes 0..1, zero states.
InputTensors inputs() {
  const cv::Mat portrait = cv::imread(QM_PORTRAIT, cv::IMREAD_COLOR);
  if (portrait.empty()) throw std::runtime_error("cannot read " QM_PORTRAIT);
  const double s = std::min(1920.0 / portrait.cols, 1080.0 / portrait.rows);
  cv::Mat scaled, frame(1080, 1920, CV_8UC3, cv::Scalar::all(0));
  cv::resize(portrait, scaled, {}, s, s, cv::INTER_LINEAR);
  scaled.copyTo(frame(cv::Rect(0, 1080 - scaled.rows, scaled.cols, scaled.rows)));
  cv::Mat rgb, tensor({1, 3, 1080, 1920}, CV_32F);
  cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
  rgb.convertTo(rgb, CV_32F, 1 / 255.0);
  std::vector<cv::Mat> planes;
  for (int c = 0; c < 3; ++c) planes.emplace_back(1080, 1920, CV_32F, tensor.ptr<float>(0, c));
  cv::split(rgb, planes);
  InputTensors in{{"src", tensor}};
  in["r1i"] = cv::Mat(std::vector<int>{1, 16, 135, 240}, CV_32F, cv::Scalar(0));
  in["r2i"] = cv::Mat(std::vector<int>{1, 20, 68, 120}, CV_32F, cv::Scalar(0));
  in["r3i"] = cv::Mat(std::vector<int>{1, 40, 34, 60}, CV_32F, cv::Scalar(0));
  in["r4i"] = cv::Mat(std::vector<int>{1, 64, 17, 30}, CV_32F, cv::Scalar(0));
  return in;
}

struct Contender {
  std::string name;
  std::function<std::unique_ptr<NetworkEngine>()> make;
  const std::vector<std::string>* outputs;
  int baseline;  // the row its ratio is taken against; -1: none
  std::unique_ptr<NetworkEngine> engine;
  double setupMs = 0;
  std::vector<double> passes;
};

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void measure(const char* heading, int rounds) {
  // OpenCV on as many threads as the oneDNN engine takes on this machine.
  const int threads = coreml_detail::onednn::networkThreadsOfThisProcess();
  cv::setNumThreads(threads);
  const InputTensors in = inputs();
  std::vector<Contender> contenders;
  contenders.push_back({"OpenCV dnn, every output",
                        [] { return coreml_detail::makeOpenCVEngine(kNetwork); },
                        &kEvery,
                        -1,
                        nullptr,
                        0,
                        {}});
  contenders.push_back({"OpenCV dnn, read outputs",
                        [] { return coreml_detail::makeOpenCVEngine(kNetwork); },
                        &kRead,
                        0,
                        nullptr,
                        0,
                        {}});
  const auto oneDnn = [](NetworkPrecision precision) {
    return [precision] {
      // int8 with the ranges calibrated at build time, as the bundle's engine reads them.
      const auto ranges = precision == NetworkPrecision::Int8
                              ? coreml_detail::onednn::ActivationRanges::read(kInt8Ranges)
                              : coreml_detail::onednn::ActivationRanges();
      return coreml_detail::onednn::makeEngine(coreml_detail::onednn::readOnnxGraph(kNetwork), precision, &ranges);
    };
  };
  contenders.push_back({"oneDNN fp32, read outputs", oneDnn(NetworkPrecision::Fp32), &kRead, 1, nullptr, 0, {}});
  if (coreml_detail::cpuHasBf16()) {
    contenders.push_back({"oneDNN bf16, read outputs", oneDnn(NetworkPrecision::Bf16), &kRead, 1, nullptr, 0, {}});
  }
  if (coreml_detail::cpuHasVnni()) {
    contenders.push_back({"oneDNN int8, read outputs", oneDnn(NetworkPrecision::Int8), &kRead, 1, nullptr, 0, {}});
  }
  for (Contender& c : contenders) {
    const auto start = Clock::now();
    c.engine = c.make();
    c.engine->forward(in, *c.outputs);
    c.setupMs = msSince(start);
  }
  for (int round = 0; round < rounds; ++round) {
    for (Contender& c : contenders) {
      const auto start = Clock::now();
      c.engine->forward(in, *c.outputs);
      c.passes.push_back(msSince(start));
    }
  }
  std::printf("\n%s; CPU: %s; %d cores, %d thread(s) each, median of %d passes taken in turns\n", heading,
              cpuExtensions().c_str(), coreml_detail::onednn::usableCores(), threads, rounds);
  std::printf("%-28s %10s %12s %14s\n", "engine", "pass ms", "set-up ms", "ratio");
  for (const Contender& c : contenders) {
    char ratio[64] = "";
    if (c.baseline >= 0) {
      std::snprintf(ratio, sizeof ratio, "%.2f of row %d",
                    median(c.passes) / median(contenders[std::size_t(c.baseline)].passes), c.baseline + 1);
    }
    std::printf("%-28s %10.1f %12.0f %14s\n", c.name.c_str(), median(c.passes), c.setupMs, ratio);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool child = argc > 1 && std::string(argv[1]) == kChildFlag;
  const int rounds = std::max(3, std::atoi(argc > 1 + int(child) ? argv[1 + int(child)] : "9"));
  try {
    if (child) {
      measure("Held to AVX2 (ONEDNN_MAX_CPU_ISA=AVX2, OPENCV_CPU_DISABLE of the AVX-512 sets)", rounds);
      return 0;
    }
    measure("Each library on the best instruction set it finds", rounds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmatte_engine_bench: %s\n", e.what());
    return 1;
  }
  std::fflush(stdout);
  setenv("ONEDNN_MAX_CPU_ISA", "AVX2", 1);
  setenv("OPENCV_CPU_DISABLE", "AVX512F,AVX512-COMMON,AVX512-SKX,AVX512BW,AVX512CD,AVX512DQ,AVX512VL,AVX512VNNI", 1);
  const std::string rounds_text = std::to_string(rounds);
  execl("/proc/self/exe", argv[0], kChildFlag, rounds_text.c_str(), static_cast<char*>(nullptr));
  std::perror("quillmatte_engine_bench: cannot run the AVX2 half");
  return 1;
}
