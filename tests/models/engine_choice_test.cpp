// Which engine and precision a process takes, run by CTest under each setting (see
// CMakeLists.txt): prints what the model layer names and exits 0 when it holds EXPECTED, a part of
// it ("cpu" stands for the lowest precision this CPU runs: bf16 with AVX512_BF16, else fp32).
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
  if (expected == "cpu") expected = coreml_detail::cpuHasBf16() ? "oneDNN 2.6.3, bf16" : "oneDNN 2.6.3, fp32";
  const std::string inUse = MLNetworkEngineInUse();
  std::printf("engine in use: %s; expected: %s\n", inUse.c_str(), expected.c_str());
  return inUse.find(expected) != std::string::npos ? 0 : 1;
}
