#include "NetworkEngine.h"

#include <cstdlib>
#include <oneapi/dnnl/dnnl.hpp>
#include <opencv2/core/utility.hpp>

#include "coreml/MLNetworkEngine.h"
#include "foundation/NSLog.h"
#include "onednn/OneDnnEngine.h"

namespace coreml_detail {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

bool cpuHasBf16() {
  const auto isa = unsigned(dnnl::get_effective_cpu_isa());
  const auto bf16 = unsigned(dnnl::cpu_isa::avx512_core_bf16);
  return (isa & bf16) == bf16;
}

NetworkEngineChoice networkEngineChoice() {
  static const NetworkEngineChoice choice = [] {
    NetworkEngineChoice c;
    if (environment("QUILLMATTE_NETWORK_ENGINE") == "opencv") c.kind = NetworkEngineKind::OpenCV;
    const std::string precision = environment("QUILLMATTE_NETWORK_PRECISION");
    if (c.kind == NetworkEngineKind::OneDnn && precision != "fp32" && cpuHasBf16()) c.precision = NetworkPrecision::Bf16;
    return c;
  }();
  return choice;
}

std::string describe(const NetworkEngineChoice& choice) {
  const char* precision = choice.precision == NetworkPrecision::Bf16 ? "bf16" : "fp32";
  if (choice.kind == NetworkEngineKind::OpenCV) return "OpenCV dnn " + cv::getVersionString() + ", " + precision;
  const dnnl_version_t* v = dnnl_version();
  return "oneDNN " + std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->patch) + ", " +
         precision;
}

std::unique_ptr<NetworkEngine> makeNetworkEngine(const std::string& path, const NetworkEngineChoice& choice) {
  if (choice.kind == NetworkEngineKind::OneDnn) {
    try {
      return onednn::makeEngine(onednn::readOnnxGraph(path), choice.precision);
    } catch (const onednn::UnsupportedGraph& e) {
      NSLog("network engine: oneDNN cannot run %@ (%@); OpenCV dnn runs it", path, std::string(e.what()));
    }
  }
  return makeOpenCVEngine(path);
}

}  // namespace coreml_detail

std::string MLNetworkEngineInUse() { return coreml_detail::describe(coreml_detail::networkEngineChoice()); }

bool MLNetworkEngineReducesPrecision() {
  return coreml_detail::networkEngineChoice().precision != coreml_detail::NetworkPrecision::Fp32;
}
