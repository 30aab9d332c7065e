/*
 * Answers a GPU filter's questions about devices from one shared list, and provides the suite
 * collection through which the filter reaches the registry. The count and the device details are
 * read from that list on each call, so a change to it shows in the next answer.
 */
#include "suites/PremiereGPUSuites.h"

#include "core/SuiteRegistry.h"
#include "suites/HostSuites.h"

namespace qm {

namespace {

prSuiteError GetDeviceCount(csSDK_uint32* outDeviceCount) {
  if (outDeviceCount == nullptr) return suiteError_InvalidParms;
  *outDeviceCount = static_cast<csSDK_uint32>(OfferedGPUDevices().size());
  return suiteError_NoError;
}

prSuiteError GetDeviceInfo(csSDK_uint32, csSDK_uint32 inDeviceIndex, PrGPUDeviceInfo* outDeviceInfo) {
  const auto& devices = OfferedGPUDevices();
  // Valid indices run from 0 to the count less one; with the default list only index 0 succeeds.
  if (outDeviceInfo == nullptr || inDeviceIndex >= devices.size()) return suiteError_InvalidParms;
  *outDeviceInfo = PrGPUDeviceInfo{};
  // Only the framework and the acceleration flag are filled in; the other fields keep the values
  // of the fresh struct assigned above.
  outDeviceInfo->outDeviceFramework = devices[inDeviceIndex];
  outDeviceInfo->outMeetsMinimumRequirementsForAcceleration = 1;
  return suiteError_NoError;
}

const PrSDKGPUDeviceSuite kGPUDeviceSuite{GetDeviceCount, GetDeviceInfo};

// The remaining suites a GPU filter holds are never called by this host's filters; they are
// offered as empty tables so acquisition succeeds as in the editor.
struct EmptySuite {
  int unused;
};
const EmptySuite kEmptySuite{};

SPBasicSuite* BasicSuite() { return SuiteRegistry::Instance().BasicSuite(); }

// Holds the function rather than its result, so the registry is asked for its basic suite only
// when a filter calls it.
piSuites suite_collection{PrSDKGPUFilterInterfaceVersion, BasicSuite};

}  // namespace

// The list is built on first use and returned by writable reference, so a caller can change which
// devices are offered.
std::vector<PrGPUDeviceFramework>& OfferedGPUDevices() {
  static std::vector<PrGPUDeviceFramework> devices{PrGPUDeviceFramework_Metal};
  return devices;
}

piSuitesPtr PremiereSuiteCollection() { return &suite_collection; }

void RegisterPremiereGPUSuites() {
  SuiteRegistry& registry = SuiteRegistry::Instance();
  registry.Add(kPrSDKGPUDeviceSuite, kPrSDKGPUDeviceSuiteVersion2, &kGPUDeviceSuite);
  registry.Add(kPrSDKGPUImageProcessingSuite, kPrSDKGPUImageProcessingSuiteVersion1, &kEmptySuite);
  registry.Add(kPrSDKMemoryManagerSuite, kPrSDKMemoryManagerSuiteVersion4, &kEmptySuite);
  registry.Add(kPrSDKPPixSuite, kPrSDKPPixSuiteVersion1, &kEmptySuite);
  registry.Add(kPrSDKPPix2Suite, kPrSDKPPix2SuiteVersion3, &kEmptySuite);
  registry.Add(kPFTransitionSuite, kPFTransitionSuiteVersion2, &kEmptySuite);
  registry.Add(kPrSDKVideoSegmentSuite, kPrSDKVideoSegmentSuiteVersion9, &kEmptySuite);
}

}  // namespace qm
