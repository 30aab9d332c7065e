// Linked into the network tests that run again under each engine and precision: where
// QUILLMATTE_NETWORK_PRECISION asks for a precision this CPU lacks, every test skips, naming the
// missing extension (the engine would quietly take another precision).
#include <gtest/gtest.h>

#include <cstdlib>

#include "coreml/MLNetworkEngine.h"

namespace {

class SkipWithoutThePrecision : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    const std::string missing = MLNetworkPrecisionMissing();
    if (!missing.empty()) {
      GTEST_SKIP() << "no " << std::getenv("QUILLMATTE_NETWORK_PRECISION") << " path here: the CPU lacks " << missing
                   << " (or oneDNN is held below it)";
    }
  }
};

[[maybe_unused]] const bool kListening =
    (::testing::UnitTest::GetInstance()->listeners().Append(new SkipWithoutThePrecision), true);

}  // namespace
