// The GPU filter entry Premiere Pro queries.
#include "gpu_filter/ProcAmp2.h"

// Routes both halves of the filter's life through PrGPUFilterModule<ProcAmp2>. A zero inStartup
// goes straight to Shutdown and leaves outFilter and outFilterInfo untouched; any other value
// fills the function table first, so the table is set even when Startup then returns an error.
extern "C" __attribute__((visibility("default"))) prSuiteError xGPUFilterEntry(csSDK_uint32 /*inHostInterfaceVersion*/,
                                                                               csSDK_int32* ioIndex, prBool inStartup,
                                                                               piSuitesPtr piSuites,
                                                                               PrGPUFilter* outFilter,
                                                                               PrGPUFilterInfo* outFilterInfo) {
  if (inStartup == 0) return PrGPUFilterModule<ProcAmp2>::Shutdown(piSuites, ioIndex);
  PrGPUFilterModule<ProcAmp2>::FillTable(outFilter);
  return PrGPUFilterModule<ProcAmp2>::Startup(piSuites, ioIndex, outFilterInfo);
}
