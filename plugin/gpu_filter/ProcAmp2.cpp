/*
 * Refuses every GPU device at initialisation, Metal with its own code and the rest with a general
 * failure, so rendering only reports that it is not implemented.
 */
#include "gpu_filter/ProcAmp2.h"

namespace {

constexpr csSDK_uint32 kHighestDeviceIndex = 12;

}  // namespace

prSuiteError ProcAmp2::Initialize(PrGPUFilterInstance* ioInstanceData) {
  PrGPUFilterBase::Initialize(ioInstanceData);
  // Index 12 still passes; 13 fails before the framework is looked at.
  if (mDeviceIndex > kHighestDeviceIndex) return suiteError_Fail;
  if (mDeviceInfo.outDeviceFramework == PrGPUDeviceFramework_Metal) return suiteError_GPUDeviceRefused;
  return suiteError_Fail;
}

prSuiteError ProcAmp2::Render(const PrGPUFilterRenderParams*, const PPixHand*, std::size_t, PPixHand*) {
  return suiteError_NotImplemented;
}

const PrUTF16Char* ProcAmp2::MatchName() { return u""; }

prSuiteError ProcAmp2::Shutdown(piSuitesPtr, csSDK_int32) { return suiteError_NoError; }
