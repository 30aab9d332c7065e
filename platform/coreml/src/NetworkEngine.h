// What runs a compiled model's network: OpenCV's dnn (the reference, and the fallback) or an
// engine on oneDNN, chosen per process by QUILLMATTE_NETWORK_ENGINE, with the precision chosen by
// QUILLMATTE_NETWORK_PRECISION and the CPU.
#pragma once

#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace coreml_detail {

using InputTensors = std::map<std::string, cv::Mat>;  // [1, C, H, W] float tensors by feature name

class NetworkEngine {
 public:
  virtual ~NetworkEngine() = default;
  // The outputs `wanted` (names, in that order) for the input tensors, computing what they need
  // and no more, as [1, C, H, W] float tensors in the engine's own memory, valid until the next
  // pass. Throws cv::Exception or std::runtime_error.
  virtual std::vector<cv::Mat> forward(const InputTensors& inputs, const std::vector<std::string>& wanted) = 0;
};

enum class NetworkEngineKind { OpenCV, OneDnn };
enum class NetworkPrecision { Fp32, Bf16, Int8 };

struct NetworkEngineChoice {
  NetworkEngineKind kind = NetworkEngineKind::OneDnn;
  NetworkPrecision precision = NetworkPrecision::Fp32;
};

// Whether oneDNN runs bf16 natively on this CPU (AVX512_BF16), within ONEDNN_MAX_CPU_ISA.
bool cpuHasBf16();
// Whether oneDNN runs int8 with dot-product instructions on this CPU (AVX512_VNNI or AVX-VNNI),
// within ONEDNN_MAX_CPU_ISA.
bool cpuHasVnni();
// Whether this CPU runs `precision` natively (fp32 always).
bool cpuRuns(NetworkPrecision precision);
// "fp32", "bf16" or "int8".
const char* nameOf(NetworkPrecision precision);

// The engine and precision of this process: QUILLMATTE_NETWORK_ENGINE ("opencv"; anything else
// or unset: oneDNN) and QUILLMATTE_NETWORK_PRECISION ("fp32", "bf16", "int8"; unset or "auto":
// int8 where the CPU has VNNI, else bf16 where it has AVX512_BF16, else fp32). A precision the CPU
// lacks is never taken: the platform log says so once and the automatic choice is taken.
NetworkEngineChoice networkEngineChoice();
// "oneDNN 2.6.3, bf16" or "OpenCV dnn 4.6.0, fp32".
std::string describe(const NetworkEngineChoice& choice);

// The engine of `choice` for the ONNX network at `path`; OpenCV's when the oneDNN engine cannot
// take the network (the platform log says why). In int8 the convolutions whose inputs have a
// calibrated range in the folder's int8_ranges.json run in int8, the others in float32; a folder
// without that file runs in bf16 where the CPU has it, else fp32. Throws std::runtime_error
// naming the file.
std::unique_ptr<NetworkEngine> makeNetworkEngine(const std::string& path, const NetworkEngineChoice& choice);

std::unique_ptr<NetworkEngine> makeOpenCVEngine(const std::string& path);

}  // namespace coreml_detail
