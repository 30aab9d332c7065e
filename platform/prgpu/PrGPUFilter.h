// The GPU filter API: the entry a host queries for GPU rendering, its filter table, the
// instance record and the device suite.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ae/basic_suite.h"

using prSuiteError = int32_t;
// Failures have the top bit set and are negative as int32_t: 0x80000001 becomes -2147483647. The
// casts are needed because these literals do not fit a signed 32-bit integer.
inline constexpr prSuiteError suiteError_NoError = 0;
inline constexpr prSuiteError suiteError_Fail = static_cast<prSuiteError>(0x80000000u);
inline constexpr prSuiteError suiteError_InvalidParms = static_cast<prSuiteError>(0x80000001u);
inline constexpr prSuiteError suiteError_NotImplemented = static_cast<prSuiteError>(0x80000004u);
inline constexpr prSuiteError suiteError_GPUDeviceRefused = static_cast<prSuiteError>(0x8003000Au);

using csSDK_int32 = int32_t;
using csSDK_uint32 = uint32_t;
using PrTimelineID = int32_t;
using PrTime = int64_t;
using PrUTF16Char = char16_t;

inline constexpr csSDK_int32 PrSDKGPUFilterInterfaceVersion = 2;

// The host's suite collection handed to the entry and to each instance.
struct piSuites {
  csSDK_int32 piInterfaceVer;
  // A function to call, not the suite itself; the basic suite it returns is what acquires the
  // other suites by name and version.
  SPBasicSuite* (*getSPBasicSuite)();
};
using piSuitesPtr = piSuites*;

// The fixed underlying type keeps the enum at 4 bytes in PrGPUDeviceInfo, whatever the compiler
// would choose.
enum PrGPUDeviceFramework : int32_t {
  PrGPUDeviceFramework_CUDA = 0,
  PrGPUDeviceFramework_OpenCL = 1,
  PrGPUDeviceFramework_Metal = 2,
};

// Shared with the host as raw memory, so field order and widths are part of the interface. With
// 8-byte pointers the two 32-bit fields fill 8 bytes and the six handles follow without padding,
// 56 bytes in all. The handles are untyped because their real types depend on outDeviceFramework.
struct PrGPUDeviceInfo {
  PrGPUDeviceFramework outDeviceFramework;
  int32_t outMeetsMinimumRequirementsForAcceleration;
  void* outPlatformHandle;
  void* outDeviceHandle;
  void* outContextHandle;
  void* outCommandQueueHandle;
  void* outOffscreenOpenGLContextHandle;
  void* outOffscreenOpenGLDeviceHandle;
};

inline constexpr const char* kPrSDKGPUDeviceSuite = "MediaCore GPU Device Suite";
// The version goes with the name when the suite is acquired and selects the table layout, so it
// must change together with the struct below.
inline constexpr int32_t kPrSDKGPUDeviceSuiteVersion2 = 2;
// Callers find the functions by their position in the table, so entries must not be reordered.
struct PrSDKGPUDeviceSuite {
  prSuiteError (*GetDeviceCount)(csSDK_uint32* outDeviceCount);
  prSuiteError (*GetDeviceInfo)(csSDK_uint32 inSuiteVersion, csSDK_uint32 inDeviceIndex,
                                PrGPUDeviceInfo* outDeviceInfo);
};

// Suites a filter holds but whose operations this plug-in never calls: opaque tables.
inline constexpr const char* kPrSDKGPUImageProcessingSuite = "MediaCore GPU Image Processing Suite";
inline constexpr int32_t kPrSDKGPUImageProcessingSuiteVersion1 = 1;
// Declared without a definition: code can hold a pointer to the table, but using a member does not
// compile. The suites below follow the same pattern.
struct PrSDKGPUImageProcessingSuite;
inline constexpr const char* kPrSDKMemoryManagerSuite = "Premiere Memory Manager Suite";
inline constexpr int32_t kPrSDKMemoryManagerSuiteVersion4 = 4;
struct PrSDKMemoryManagerSuite;
inline constexpr const char* kPrSDKPPixSuite = "Premiere PPix Suite";
inline constexpr int32_t kPrSDKPPixSuiteVersion1 = 1;
struct PrSDKPPixSuite;
inline constexpr const char* kPrSDKPPix2Suite = "Premiere PPix 2 Suite";
inline constexpr int32_t kPrSDKPPix2SuiteVersion3 = 3;
struct PrSDKPPix2Suite;
inline constexpr const char* kPFTransitionSuite = "PF Transition Suite";
inline constexpr int32_t kPFTransitionSuiteVersion2 = 2;
struct PF_TransitionSuite;
inline constexpr const char* kPrSDKVideoSegmentSuite = "MediaCore Video Segment Suite";
inline constexpr int32_t kPrSDKVideoSegmentSuiteVersion9 = 9;
struct PrSDKVideoSegmentSuite;

// The record passed to each callback of PrGPUFilter, which ties the calls for one filter instance
// together.
struct PrGPUFilterInstance {
  // Inside this struct the member hides the type of the same name, which is why it is declared
  // through the alias.
  piSuitesPtr piSuites;
  csSDK_uint32 inDeviceIndex;
  PrTimelineID inTimelineID;
  csSDK_int32 inNodeID;
  // The plug-in's own state for the instance: what CreateInstance stores here is there for later
  // calls, and DisposeInstance has to release it.
  void* ioPrivatePluginData;
  int32_t outIsRealtime;
};

struct PrGPUFilterInfo {
  csSDK_int32 outInterfaceVersion;
  // Only the pointer is stored, so the UTF-16 string must outlive every read through this struct.
  const PrUTF16Char* outMatchName;
};

// Incomplete types are enough here, as the callbacks pass them only by pointer.
struct PrGPUFilterRenderParams;
struct PrGPUFilterFrameDependency;
struct PPix;
using PPixHand = PPix**;

// The callback table that the entry fills through outFilter. The host calls by position, so order
// and signatures are fixed.
struct PrGPUFilter {
  prSuiteError (*CreateInstance)(PrGPUFilterInstance* ioInstanceData);
  prSuiteError (*DisposeInstance)(PrGPUFilterInstance* ioInstanceData);
  prSuiteError (*GetFrameDependencies)(PrGPUFilterInstance* inInstanceData,
                                       const PrGPUFilterRenderParams* inRenderParams, csSDK_int32* ioQueryIndex,
                                       PrGPUFilterFrameDependency* outFrameDependencies);
  prSuiteError (*Precompute)(PrGPUFilterInstance* inInstanceData, const PrGPUFilterRenderParams* inRenderParams,
                             csSDK_int32 inIndex, PPixHand inFrame);
  // inFrames points to inFrameCount handles. The result goes back through outFrame, apart from the
  // status code.
  prSuiteError (*Render)(PrGPUFilterInstance* inInstanceData, const PrGPUFilterRenderParams* inRenderParams,
                         const PPixHand* inFrames, std::size_t inFrameCount, PPixHand* outFrame);
};

using prBool = int32_t;
using PrGPUFilterEntryFunc = prSuiteError (*)(csSDK_uint32 inHostInterfaceVersion, csSDK_int32* ioIndex,
                                              prBool inStartup, piSuitesPtr piSuites, PrGPUFilter* outFilter,
                                              PrGPUFilterInfo* outFilterInfo);
// The host looks the entry up by this string, so the exported symbol must match it exactly,
// without C++ name mangling.
inline constexpr const char* kGPUFilterEntryName = "xGPUFilterEntry";
