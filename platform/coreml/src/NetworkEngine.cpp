/*
 * Decides once per process which engine and precision to use, then builds engines for given
 * network files. networkEngineChoice() weighs the environment against what the CPU runs.
 * makeNetworkEngine() follows that choice but departs from it for a single network when int8 has
 * no calibration file beside it or oneDNN cannot run the graph. The reporting functions at the end
 * therefore describe the choice or the request, not a particular network.
 */
#include "NetworkEngine.h"

#include <cstdlib>
#include <filesystem>
#include <oneapi/dnnl/dnnl.hpp>
#include <opencv2/core/utility.hpp>

#include "coreml/MLNetworkEngine.h"
#include "foundation/NSLog.h"
#include "onednn/ActivationRanges.h"
#include "onednn/OneDnnEngine.h"

namespace coreml_detail {
namespace {

namespace fs = std::filesystem;

// An unset variable reads as an empty one, which matches none of the names compared below.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Meaningful for bf16 and int8 only; cpuRuns() never refuses fp32.
const char* missingExtension(NetworkPrecision precision) {
  return precision == NetworkPrecision::Bf16 ? "AVX512_BF16" : "AVX512_VNNI or AVX-VNNI";
}

// The automatic choice: the first this CPU runs. int8 before bf16: on AVX-512 with both, the
// matting network took 0.84 to 0.96 of bf16's time in int8 in 9 of 10 runs, its mattes nearer
// fp32's.
constexpr NetworkPrecision kAutomaticOrder[] = {NetworkPrecision::Int8, NetworkPrecision::Bf16, NetworkPrecision::Fp32};

// All bits of `wanted` must be present: 0b0111 contains 0b0101 but not 0b1001. The effective set
// also respects a limit placed on oneDNN, so it can be smaller than the CPU's own.
bool effectiveIsaHas(dnnl::cpu_isa wanted) {
  const auto isa = unsigned(dnnl::get_effective_cpu_isa());
  return (isa & unsigned(wanted)) == unsigned(wanted);
}

}  // namespace

bool cpuHasBf16() { return effectiveIsaHas(dnnl::cpu_isa::avx512_core_bf16); }

// Two tests, because a CPU may have VNNI in only one of these forms.
bool cpuHasVnni() {
  return effectiveIsaHas(dnnl::cpu_isa::avx512_core_vnni) || effectiveIsaHas(dnnl::cpu_isa::avx2_vnni);
}

bool cpuRuns(NetworkPrecision precision) {
  switch (precision) {
    case NetworkPrecision::Bf16:
      return cpuHasBf16();
    case NetworkPrecision::Int8:
      return cpuHasVnni();
    case NetworkPrecision::Fp32:
      break;
  }
  return true;
}

// These are also the spellings that QUILLMATTE_NETWORK_PRECISION is compared with.
const char* nameOf(NetworkPrecision precision) {
  switch (precision) {
    case NetworkPrecision::Bf16:
      return "bf16";
    case NetworkPrecision::Int8:
      return "int8";
    case NetworkPrecision::Fp32:
      break;
  }
  return "fp32";
}

NetworkEngineChoice networkEngineChoice() {
  // Filled by the first call, with other threads waiting for it; later changes to the variables
  // have no effect on the choice.
  static const NetworkEngineChoice choice = [] {
    NetworkEngineChoice c;
    // OpenCV is settled here, before the precision variable is read.
    if (environment("QUILLMATTE_NETWORK_ENGINE") == "opencv") {
      c.kind = NetworkEngineKind::OpenCV;
      return c;
    }
    const std::string asked = environment("QUILLMATTE_NETWORK_PRECISION");
    for (NetworkPrecision p : {NetworkPrecision::Fp32, NetworkPrecision::Bf16, NetworkPrecision::Int8}) {
      if (asked != nameOf(p)) continue;
      if (cpuRuns(p)) {
        c.precision = p;
        return c;
      }
      // No other name matches after this, so the automatic order decides: "int8" on a CPU with
      // AVX512_BF16 but no VNNI ends as bf16.
      NSLog("network engine: this CPU does not run %@ (it lacks %@); the engine takes its own choice", asked,
            std::string(missingExtension(p)));
    }
    // The order ends with fp32, which cpuRuns() accepts on any CPU, so the loop always settles on
    // a precision.
    for (NetworkPrecision p : kAutomaticOrder) {
      if (cpuRuns(p)) {
        c.precision = p;
        break;
      }
    }
    return c;
  }();
  return choice;
}

std::string describe(const NetworkEngineChoice& choice) {
  const char* precision = nameOf(choice.precision);
  if (choice.kind == NetworkEngineKind::OpenCV) return "OpenCV dnn " + cv::getVersionString() + ", " + precision;
  const dnnl_version_t* v = dnnl_version();
  return "oneDNN " + std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->patch) + ", " +
         precision;
}

std::unique_ptr<NetworkEngine> makeNetworkEngine(const std::string& path, const NetworkEngineChoice& choice) {
  if (choice.kind == NetworkEngineKind::OneDnn) {
    try {
      // Only int8 needs the calibrated ranges; the other two are built from the graph alone.
      if (choice.precision != NetworkPrecision::Int8) {
        return onednn::makeEngine(onednn::readOnnxGraph(path), choice.precision);
      }
      const auto ranges = fs::path(path).parent_path() / onednn::kInt8RangesFile;
      if (!fs::exists(ranges)) {
        // Uncalibrated (as the person segmentation network is): the next precision the CPU runs.
        const NetworkPrecision instead = cpuHasBf16() ? NetworkPrecision::Bf16 : NetworkPrecision::Fp32;
        return onednn::makeEngine(onednn::readOnnxGraph(path), instead);
      }
      const onednn::ActivationRanges calibrated = onednn::ActivationRanges::read(ranges.string());
      return onednn::makeEngine(onednn::readOnnxGraph(path), choice.precision, &calibrated);
    } catch (const onednn::UnsupportedGraph& e) {
      // Only an unsupported graph leads on to OpenCV; other exceptions reach the caller.
      NSLog("network engine: oneDNN cannot run %@ (%@); OpenCV dnn runs it", path, std::string(e.what()));
    }
  }
  return makeOpenCVEngine(path);
}

}  // namespace coreml_detail

std::string MLNetworkEngineInUse() { return coreml_detail::describe(coreml_detail::networkEngineChoice()); }

// Reads the variable afresh on each call, unlike networkEngineChoice(), and does not look at which
// engine is chosen. fp32 is left out because it is never lacking.
std::string MLNetworkPrecisionMissing() {
  using coreml_detail::NetworkPrecision;
  const std::string asked = coreml_detail::environment("QUILLMATTE_NETWORK_PRECISION");
  for (NetworkPrecision p : {NetworkPrecision::Bf16, NetworkPrecision::Int8}) {
    if (asked == coreml_detail::nameOf(p) && !coreml_detail::cpuRuns(p)) return coreml_detail::missingExtension(p);
  }
  return "";
}

bool MLNetworkEngineReducesPrecision() {
  return coreml_detail::networkEngineChoice().precision != coreml_detail::NetworkPrecision::Fp32;
}
