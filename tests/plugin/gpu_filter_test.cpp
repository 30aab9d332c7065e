/*
 * Drives the plug-in's GPU filter entry the way Premiere Pro would: start up, create and dispose
 * filter instances, shut down. The fixture registers the host suites and offers three GPU devices,
 * and Start fills the function table that the tests then call through. Creation is expected to
 * fail for every device, with a code that depends on the device's framework.
 */
#include <gtest/gtest.h>

#include "core/SuiteRegistry.h"
#include "effect_host.h"
#include "suites/PremiereGPUSuites.h"

using namespace qm;

namespace {

class GPUFilter : public testing::Test {
 protected:
  void SetUp() override {
    // The returned instance is dropped at once; only the registered suites are wanted.
    MakeEffect(Profile(EditorKind::kPremierePro));  // registers the host's suites
    // Device indices follow this order, so 0 is Metal, 1 OpenCL and 2 CUDA.
    OfferedGPUDevices() = {PrGPUDeviceFramework_Metal, PrGPUDeviceFramework_OpenCL, PrGPUDeviceFramework_CUDA};
  }
  // The device list is shared by the whole process, so it is reset for later tests.
  void TearDown() override { OfferedGPUDevices() = {PrGPUDeviceFramework_Metal}; }

  prSuiteError Start(csSDK_int32& index) {
    return LinkedEntries().gpu_filter(PrSDKGPUFilterInterfaceVersion, &index, 1, PremiereSuiteCollection(), &table_,
                                      &info_);
  }

  // Both structs start zeroed, so a non-null entry after Start must have been written by it.
  PrGPUFilter table_{};
  PrGPUFilterInfo info_{};
};

}  // namespace

TEST_F(GPUFilter, StartupFillsTheTableForIndexZeroOnly) {
  csSDK_int32 index = 0;
  ASSERT_EQ(Start(index), suiteError_NoError);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(info_.outInterfaceVersion, 2);
  ASSERT_NE(info_.outMatchName, nullptr);
  // The match name is a valid pointer to an empty UTF-16 string, not null.
  EXPECT_EQ(info_.outMatchName[0], u'\0');
  EXPECT_NE(table_.CreateInstance, nullptr);
  EXPECT_NE(table_.DisposeInstance, nullptr);
  EXPECT_NE(table_.GetFrameDependencies, nullptr);
  EXPECT_NE(table_.Precompute, nullptr);
  EXPECT_NE(table_.Render, nullptr);

  csSDK_int32 second = 1;
  EXPECT_EQ(Start(second), suiteError_InvalidParms);

  csSDK_int32 shutdown_index = 0;
  // A zero in the third argument asks for shutdown, which must work without a table or info
  // struct.
  EXPECT_EQ(LinkedEntries().gpu_filter(PrSDKGPUFilterInterfaceVersion, &shutdown_index, 0, PremiereSuiteCollection(),
                                       nullptr, nullptr),
            suiteError_NoError);
}

TEST_F(GPUFilter, EveryDeviceIsDeclined) {
  csSDK_int32 index = 0;
  ASSERT_EQ(Start(index), suiteError_NoError);
  struct Case {
    csSDK_uint32 device;
    prSuiteError expected;
  };
  const Case cases[] = {{0, suiteError_GPUDeviceRefused},  // Metal
                        {1, suiteError_Fail},              // OpenCL
                        {2, suiteError_Fail},              // CUDA
                        {13, suiteError_Fail}};            // beyond the highest index
  for (const Case& c : cases) {
    PrGPUFilterInstance instance{PremiereSuiteCollection(), c.device, 1, 2, nullptr, 0};
    EXPECT_EQ(table_.CreateInstance(&instance), c.expected) << c.device;
    EXPECT_EQ(instance.ioPrivatePluginData, nullptr) << c.device;
    // Disposing must succeed even though creation failed and left the private data null.
    EXPECT_EQ(table_.DisposeInstance(&instance), suiteError_NoError);
  }
  EXPECT_EQ(SuiteRegistry::Instance().Outstanding(), 0);  // the refused filters released their suites
}
