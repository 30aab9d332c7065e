// Which engine and precision a process takes, run by CTest under each setting (see
// CMakeLists.txt): prints what the model layer names and exits 0 when it holds EXPECTED, a part of
// it ("cpu" stands for the engine's own choice on this CPU: int8 with VNNI, else bf16 with
// AVX512_BF16, else fp32; "cpu:P" for precision P where this CPU runs it, else that choice).
#include <cstdio>
#include <string>

#include "NetworkEngine.h"
#include "coreml/MLNetworkEngine.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s EXPECTED\n", argv[0]);
    return 2;
  }
  std::string expected = argv[1];
  const auto automatic = [] {
    using coreml_detail::NetworkPrecision;
    if (coreml_detail::cpuHasVnni()) return NetworkPrecision::Int8;
    return coreml_detail::cpuHasBf16() ? NetworkPrecision::Bf16 : NetworkPrecision::Fp32;
  };
  if (expected == "cpu") expected = std::string("oneDNN 2.6.3, ") + coreml_detail::nameOf(automatic());
  for (auto p : {coreml_detail::NetworkPrecision::Bf16, coreml_detail::NetworkPrecision::Int8}) {
    if (expected == std::string("cpu:") + coreml_detail::nameOf(p)) {
      expected = std::string("oneDNN 2.6.3, ") + coreml_detail::nameOf(coreml_detail::cpuRuns(p) ? p : automatic());
    }
  }
  const std::string inUse = MLNetworkEngineInUse();
  std::printf("engine in use: %s; expected: %s\n", inUse.c_str(), expected.c_str());
  return inUse.find(expected) != std::string::npos ? 0 : 1;
}
