// The per-frame records through which the control values reach the engine.
#pragma once

#include <cstdint>
#include <functional>

struct TemporalFrame;

// The control values of one frame.
struct ShiftInfo {
  int32_t recognitionType = 0;  // 0 model, 1 person segmentation, 2 saliency
  bool showMaskOnly = false;
  int32_t maskBlur = 0;
  int32_t maskInflation = 0;
  int32_t maskShrink = 0;
  int32_t reduceDetails = 0;
  int32_t addDetails = 0;
  int32_t flickerBlur = 0;
  bool temporalMemory = false;    // the model's state goes on to the next frame
  bool cleanEdgeColours = false;  // soft edges take the subject's own colour, not the frame's
};

// The record handed to the engine's frame entries.
struct My_Paraameter {
  ShiftInfo* shift = nullptr;
  // The effect instance's memory for this frame; null: the frame is matted on its own.
  const TemporalFrame* temporal = nullptr;
  // Asked between the stages of the frame: true once the user has cancelled the render, and the
  // frame stops there. Empty: the frame is never cancelled.
  std::function<bool()> interrupted;
};
