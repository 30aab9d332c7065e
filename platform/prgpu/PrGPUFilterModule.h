// Building blocks of a GPU filter: a base class that acquires the host's suites and the
// device's information, and an adapter that exposes a filter class through the filter table.
#pragma once

#include <new>

#include "prgpu/PrGPUFilter.h"

// Base of a concrete filter, which must at least implement Render. The object owns its hold on the
// suites from Initialize until destruction.
class PrGPUFilterBase {
 public:
  PrGPUFilterBase() = default;
  // Copying is ruled out because both copies would release the same suites in their destructors.
  PrGPUFilterBase(const PrGPUFilterBase&) = delete;
  PrGPUFilterBase& operator=(const PrGPUFilterBase&) = delete;
  virtual ~PrGPUFilterBase();

  // Keeps the instance's identity, acquires the host suites and reads the device information.
  virtual prSuiteError Initialize(PrGPUFilterInstance* ioInstanceData);
  virtual prSuiteError GetFrameDependencies(const PrGPUFilterRenderParams* inRenderParams, csSDK_int32* ioQueryIndex,
                                            PrGPUFilterFrameDependency* outFrameDependencies);
  virtual prSuiteError Precompute(const PrGPUFilterRenderParams* inRenderParams, csSDK_int32 inIndex, PPixHand inFrame);
  // The one operation without a default, since the base has no effect of its own to draw.
  virtual prSuiteError Render(const PrGPUFilterRenderParams* inRenderParams, const PPixHand* inFrames,
                              std::size_t inFrameCount, PPixHand* outFrame) = 0;

  static prSuiteError Startup(piSuitesPtr piSuites, csSDK_int32 inIndex);

 protected:
  // Each suite pointer is null until Initialize acquires it, and stays null if the host does not
  // supply that suite.
  const PrSDKGPUDeviceSuite* mGPUDeviceSuite = nullptr;
  const PrSDKGPUImageProcessingSuite* mGPUImageProcessingSuite = nullptr;
  const PrSDKMemoryManagerSuite* mMemoryManagerSuite = nullptr;
  const PrSDKPPixSuite* mPPixSuite = nullptr;
  const PrSDKPPix2Suite* mPPix2Suite = nullptr;
  const PF_TransitionSuite* mTransitionSuite = nullptr;
  const PrSDKVideoSegmentSuite* mVideoSegmentSuite = nullptr;
  // Borrowed from the host, not owned. ReleaseSuites calls through it, so it must remain valid
  // until the filter is destroyed.
  piSuitesPtr mSuites = nullptr;
  PrTimelineID mTimelineID = 0;
  csSDK_int32 mNodeID = 0;
  csSDK_uint32 mDeviceIndex = 0;
  // Zeroed at construction, and filled only once the device suite has been acquired.
  PrGPUDeviceInfo mDeviceInfo{};

 private:
  void ReleaseSuites();
};

// Exposes Filter (a PrGPUFilterBase with static MatchName() and Shutdown(piSuites, index))
// through the filter table; the filter object lives in the instance's private data slot.
template <class Filter>
struct PrGPUFilterModule {
  static constexpr csSDK_int32 PluginCount = 1;

  static prSuiteError Startup(piSuitesPtr piSuites, csSDK_int32* ioIndex, PrGPUFilterInfo* outFilterInfo) {
    // The index counts from 0. With a PluginCount of 1, index 0 gives 1 > 1, which is false, and
    // is accepted; index 1 gives 2 > 1 and is refused before outFilterInfo is touched.
    if (*ioIndex + 1 > PluginCount) return suiteError_InvalidParms;
    // Moves the index on only while another filter follows. With one filter, index 0 gives 1 < 1,
    // so it stays 0.
    if (*ioIndex + 1 < PluginCount) ++*ioIndex;
    outFilterInfo->outMatchName = Filter::MatchName();
    outFilterInfo->outInterfaceVersion = PrSDKGPUFilterInterfaceVersion;
    return PrGPUFilterBase::Startup(piSuites, *ioIndex);
  }

  static prSuiteError Shutdown(piSuitesPtr piSuites, csSDK_int32* ioIndex) {
    // PrGPUFilterBase has no Shutdown, so Filter must declare its own or this does not compile.
    return Filter::Shutdown(piSuites, *ioIndex);
  }

  static prSuiteError CreateInstance(PrGPUFilterInstance* ioInstanceData) {
    // The nothrow form turns a failed allocation into a null pointer, which can be reported as an
    // error code instead of an exception crossing into the host.
    Filter* filter = new (std::nothrow) Filter();
    if (filter == nullptr) return suiteError_Fail;
    const prSuiteError result = filter->Initialize(ioInstanceData);
    if (result == suiteError_NoError) {
      // The slot is written only after Initialize succeeds. On failure the filter is deleted
      // instead, and its destructor gives back the suites it had already acquired.
      ioInstanceData->ioPrivatePluginData = filter;
    } else {
      delete filter;
    }
    return result;
  }

  static prSuiteError DisposeInstance(PrGPUFilterInstance* ioInstanceData) {
    // The cast must name the same Filter type that CreateInstance stored. Clearing the slot
    // afterwards makes a repeated call delete a null pointer, which does nothing.
    delete static_cast<Filter*>(ioInstanceData->ioPrivatePluginData);
    ioInstanceData->ioPrivatePluginData = nullptr;
    return suiteError_NoError;
  }

  static prSuiteError GetFrameDependencies(PrGPUFilterInstance* inInstanceData,
                                           const PrGPUFilterRenderParams* inRenderParams, csSDK_int32* ioQueryIndex,
                                           PrGPUFilterFrameDependency* outFrameDependencies) {
    return Of(inInstanceData)->GetFrameDependencies(inRenderParams, ioQueryIndex, outFrameDependencies);
  }

  static prSuiteError Precompute(PrGPUFilterInstance* inInstanceData, const PrGPUFilterRenderParams* inRenderParams,
                                 csSDK_int32 inIndex, PPixHand inFrame) {
    return Of(inInstanceData)->Precompute(inRenderParams, inIndex, inFrame);
  }

  static prSuiteError Render(PrGPUFilterInstance* inInstanceData, const PrGPUFilterRenderParams* inRenderParams,
                             const PPixHand* inFrames, std::size_t inFrameCount, PPixHand* outFrame) {
    return Of(inInstanceData)->Render(inRenderParams, inFrames, inFrameCount, outFrame);
  }

  // Gives the host static functions, because a member function that needs an object cannot be
  // stored in these plain pointers.
  static void FillTable(PrGPUFilter* outFilter) {
    outFilter->CreateInstance = CreateInstance;
    outFilter->DisposeInstance = DisposeInstance;
    outFilter->GetFrameDependencies = GetFrameDependencies;
    outFilter->Precompute = Precompute;
    outFilter->Render = Render;
  }

 private:
  // Does not check for null, so the calls that use it are valid only between a successful
  // CreateInstance and DisposeInstance.
  static Filter* Of(PrGPUFilterInstance* instance) { return static_cast<Filter*>(instance->ioPrivatePluginData); }
};
