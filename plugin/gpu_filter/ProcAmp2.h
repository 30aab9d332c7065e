// The Premiere GPU filter: it declines every device, so Premiere Pro renders through the
// effect's commands instead.
#pragma once

#include "prgpu/PrGPUFilterModule.h"

class ProcAmp2 : public PrGPUFilterBase {
 public:
  ~ProcAmp2() override = default;

  prSuiteError Initialize(PrGPUFilterInstance* ioInstanceData) override;
  prSuiteError Render(const PrGPUFilterRenderParams* inRenderParams, const PPixHand* inFrames, std::size_t inFrameCount,
                      PPixHand* outFrame) override;

  static const PrUTF16Char* MatchName();
  static prSuiteError Shutdown(piSuitesPtr piSuites, csSDK_int32 inIndex);
};
