/*
 * Implements the part of a filter's life that does not depend on its effect: taking the host's
 * suites, reading the device description and giving the suites back. Initialize keeps the suite
 * collection, and the destructor goes through that same collection to release what was acquired.
 * The calls for frame dependencies and precomputation have default answers here, so a filter
 * overrides them only when it needs them.
 */
#include "prgpu/PrGPUFilterModule.h"

namespace {

template <typename Suite>
void Acquire(SPBasicSuite* basic, const char* name, int32_t version, const Suite*& suite) {
  // The suite pointer is set on both outcomes: the table on success, null on failure. Release
  // relies on that null to tell what was never acquired.
  const void* table = nullptr;
  suite = basic->AcquireSuite(name, version, &table) == kSPNoError ? static_cast<const Suite*>(table) : nullptr;
}

template <typename Suite>
void Release(SPBasicSuite* basic, const char* name, int32_t version, const Suite*& suite) {
  if (suite != nullptr) basic->ReleaseSuite(name, version);
  // Clearing the pointer keeps a second ReleaseSuites from releasing the same suite twice.
  suite = nullptr;
}

}  // namespace

PrGPUFilterBase::~PrGPUFilterBase() { ReleaseSuites(); }

// Meant to run once per object: a second call would acquire every suite again, while the
// destructor releases each only once.
prSuiteError PrGPUFilterBase::Initialize(PrGPUFilterInstance* ioInstanceData) {
  mSuites = ioInstanceData->piSuites;
  mDeviceIndex = ioInstanceData->inDeviceIndex;
  mTimelineID = ioInstanceData->inTimelineID;
  mNodeID = ioInstanceData->inNodeID;

  SPBasicSuite* basic = mSuites != nullptr ? mSuites->getSPBasicSuite() : nullptr;
  if (basic == nullptr) return suiteError_Fail;
  // Only the device suite is required. If another one cannot be acquired, its pointer stays null
  // and Initialize can still succeed, so a filter must check such a pointer before using it.
  Acquire(basic, kPrSDKGPUDeviceSuite, kPrSDKGPUDeviceSuiteVersion2, mGPUDeviceSuite);
  Acquire(basic, kPrSDKGPUImageProcessingSuite, kPrSDKGPUImageProcessingSuiteVersion1, mGPUImageProcessingSuite);
  Acquire(basic, kPrSDKMemoryManagerSuite, kPrSDKMemoryManagerSuiteVersion4, mMemoryManagerSuite);
  Acquire(basic, kPrSDKPPixSuite, kPrSDKPPixSuiteVersion1, mPPixSuite);
  Acquire(basic, kPrSDKPPix2Suite, kPrSDKPPix2SuiteVersion3, mPPix2Suite);
  Acquire(basic, kPFTransitionSuite, kPFTransitionSuiteVersion2, mTransitionSuite);
  Acquire(basic, kPrSDKVideoSegmentSuite, kPrSDKVideoSegmentSuiteVersion9, mVideoSegmentSuite);
  // Without the device suite there is no device to describe.
  if (mGPUDeviceSuite == nullptr) return suiteError_Fail;
  mGPUDeviceSuite->GetDeviceInfo(kPrSDKGPUDeviceSuiteVersion2, mDeviceIndex, &mDeviceInfo);
  return suiteError_NoError;
}

prSuiteError PrGPUFilterBase::GetFrameDependencies(const PrGPUFilterRenderParams*, csSDK_int32*,
                                                   PrGPUFilterFrameDependency*) {
  return suiteError_NotImplemented;
}

prSuiteError PrGPUFilterBase::Precompute(const PrGPUFilterRenderParams*, csSDK_int32, PPixHand) {
  return suiteError_NotImplemented;
}

prSuiteError PrGPUFilterBase::Startup(piSuitesPtr, csSDK_int32) { return suiteError_NoError; }

// Also runs for an object whose Initialize failed part way or was never called; with mSuites still
// null it returns at once.
void PrGPUFilterBase::ReleaseSuites() {
  SPBasicSuite* basic = mSuites != nullptr ? mSuites->getSPBasicSuite() : nullptr;
  if (basic == nullptr) return;
  Release(basic, kPrSDKGPUDeviceSuite, kPrSDKGPUDeviceSuiteVersion2, mGPUDeviceSuite);
  Release(basic, kPrSDKGPUImageProcessingSuite, kPrSDKGPUImageProcessingSuiteVersion1, mGPUImageProcessingSuite);
  Release(basic, kPrSDKMemoryManagerSuite, kPrSDKMemoryManagerSuiteVersion4, mMemoryManagerSuite);
  Release(basic, kPrSDKPPixSuite, kPrSDKPPixSuiteVersion1, mPPixSuite);
  Release(basic, kPrSDKPPix2Suite, kPrSDKPPix2SuiteVersion3, mPPix2Suite);
  Release(basic, kPFTransitionSuite, kPFTransitionSuiteVersion2, mTransitionSuite);
  Release(basic, kPrSDKVideoSegmentSuite, kPrSDKVideoSegmentSuiteVersion9, mVideoSegmentSuite);
}
