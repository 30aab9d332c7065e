// Linked into the network tests that run again under each engine and precision: where
// QUILLMATTE_NETWORK_PRECISION asks for a precision this CPU lacks, every test skips, naming the
// missing extension (the engine would quietly take another precision).
#include <gtest/gtest.h>

#include <cstdlib>

#include "coreml/MLNetworkEngine.h"

namespace {

class NetworkPrecisionEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string missing = MLNetworkPrecisionMissing();
    if (!missing.empty()) {
      GTEST_SKIP() << "no " << std::getenv("QUILLMATTE_NETWORK_PRECISION") << " path here: the CPU lacks " << missing
                   << " (or oneDNN is held below it)";
    }
  }
};

[[maybe_unused]] const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new NetworkPrecisionEnvironment);

}  // namespace
