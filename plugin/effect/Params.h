// The effect's controls, declared once in one table, and the per-frame records that carry
// their values to the engine.
#pragma once

#include <cstdint>
#include <span>

#include "ae/effect.h"
#include "effect/ShiftInfo.h"

// Host indices of the controls (index 0 is the input layer).
enum ControlIndex : PF_ParamIndex {
  kControlAbout = 1,
  kControlRecognitionGroup = 2,
  kControlRecognitionType = 3,
  kControlShowMaskOnly = 4,
  kControlFlickerBlur = 5,
  kControlReduceDetails = 6,
  kControlAddDetails = 7,
  kControlMaskInflation = 8,
  kControlMaskShrink = 9,
  kControlMaskBlur = 10,
  kControlRecognitionGroupEnd = 11,
  kControlMoreGroup = 12,
  kControlCheckForUpdates = 13,
  kControlMorePlugins = 14,
  kControlMoreGroupEnd = 15,
  kControlTemporalMemory = 16,
  kControlCleanEdgeColours = 17,
  kParamCount = 18,
};

// One control as declared to the host.
struct ControlSpec {
  PF_ParamIndex index;
  PF_ParamType type;
  const char* key;                            // translation key of the name; null for group ends
  int32_t ShiftInfo::*slider_field;           // where a slider's value goes; null for other controls
  bool ShiftInfo::*checkbox_field = nullptr;  // where a checkbox's value goes; null for other controls
};

// Every control in host order, indices 1 to 17.
std::span<const ControlSpec> Controls();

// Slider values: valid and slider range, default.
inline constexpr PF_ParamValue kSliderMin = 0;
inline constexpr PF_ParamValue kSliderMax = 100;
inline constexpr PF_ParamValue kSliderDefault = 0;

// Stores one control's value into the snapshot. The host's popup values start at 1;
// `subtract_one_from_popup` makes them the 0-based recogniser number.
void StoreControlValue(ShiftInfo& snapshot, const ControlSpec& control, PF_ParamValue value,
                       bool subtract_one_from_popup);

// The value a checked-out control holds, by its type.
PF_ParamValue ControlValue(const PF_ParamDef& def);

// The controls that make up a frame's snapshot (indices 3 to 10, 16 and 17), in host order.
std::span<const ControlSpec> SnapshotControls();

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);

// Reads the snapshot's controls at the current time into the snapshot.
PF_Err getUIsigma(ShiftInfo* snapshot, PF_InData* in_data);
