/*
 * Declares the parameters a frei0r host sees and moves their values between the host's untyped
 * pointers and a FilterSettings. Parameters are addressed by index, so the index constants, the
 * rows of the table and the slider array have to agree on one order. Slider values are stored just
 * as the host gave them; they are clamped and rounded only when ToControls turns the settings into
 * the effect's controls.
 */
#include "frei0r/FilterParams.h"

#include <frei0r.h>

#include <algorithm>
#include <cmath>

namespace {

// Indices into kParams. The sliders fill the run from kFirstSliderParam up to but not including
// kTemporalMemoryParam, so index 2 is sliders[0] and index 7 is sliders[5].
constexpr int kRecognizerParam = 0;
constexpr int kShowMaskOnlyParam = 1;
constexpr int kFirstSliderParam = 2;
constexpr int kTemporalMemoryParam = 8;
constexpr int kCleanEdgeColoursParam = 9;

constexpr FilterParam kParams[] = {
    {"Recognizer", F0R_PARAM_STRING,
     "What finds the subject: people (the matting network), people_v2 (person segmentation) or saliency"},
    {"Show mask only", F0R_PARAM_BOOL, "Outputs the grey matte instead of the keyed frame"},
    {"Flicker blur", F0R_PARAM_DOUBLE, "Blurs the matte against flicker (0..1 for 0..100)"},
    {"Reduce details", F0R_PARAM_DOUBLE, "Thins the matte (0..1 for 0..100)"},
    {"Add details", F0R_PARAM_DOUBLE, "Thickens the matte (0..1 for 0..100)"},
    {"Mask inflation", F0R_PARAM_DOUBLE, "Grows the matte (0..1 for 0..100)"},
    {"Mask shrink", F0R_PARAM_DOUBLE, "Shrinks the matte (0..1 for 0..100)"},
    {"Mask blur", F0R_PARAM_DOUBLE, "Blurs the finished matte (0..1 for 0..100)"},
    {"Temporal memory", F0R_PARAM_BOOL,
     "The matting network carries its memory from each frame to the next (recognizer people)"},
    {"Clean edge colours", F0R_PARAM_BOOL,
     "Where the matte is soft, the subject's own colour without the old background's"},
};
// Stops the build when a row is added or removed without moving the last index; it cannot notice
// two rows swapped.
static_assert(std::size(kParams) == kCleanEdgeColoursParam + 1);

// The position is the value passed on as controls.recognizer, and ToControls relies on entry 0
// being the matting network.
constexpr const char* kRecognizers[] = {"people", "people_v2", "saliency"};

// The match is exact, case included; -1 stands for an unknown name.
int RecognizerIndex(const std::string& name) {
  const auto* found = std::find(std::begin(kRecognizers), std::end(kRecognizers), name);
  return found == std::end(kRecognizers) ? -1 : static_cast<int>(found - std::begin(kRecognizers));
}

// frei0r's switches are doubles, on from 0.5.
bool Switch(const void* value) { return *static_cast<const double*>(value) >= 0.5; }

// Clamps before it rounds: 0.256 gives 26, 1.7 gives 100 and -0.2 gives 0.
int SliderValue(double value) {
  if (!(value > 0)) return 0;  // NaN too
  return static_cast<int>(std::lround(std::min(value, 1.0) * 100));
}

}  // namespace

std::span<const FilterParam> FilterParams() { return kParams; }

std::span<const char* const> RecognizerNames() { return kRecognizers; }

bool SetFilterParam(FilterSettings& settings, int index, const void* value) {
  if (value == nullptr) return false;
  switch (index) {
    case kRecognizerParam: {
      // For a string, `value` points to the char pointer, not to the text, so both levels are
      // checked for null before a std::string is made.
      const char* name = *static_cast<const char* const*>(value);
      if (name == nullptr || RecognizerIndex(name) < 0) return false;
      settings.recognizer = name;
      return true;
    }
    case kShowMaskOnlyParam: settings.show_mask_only = Switch(value); return true;
    case kTemporalMemoryParam: settings.temporal_memory = Switch(value); return true;
    case kCleanEdgeColoursParam: settings.clean_edge_colours = Switch(value); return true;
    default:
      if (index < kFirstSliderParam || index >= kTemporalMemoryParam) return false;
      settings.sliders[static_cast<std::size_t>(index - kFirstSliderParam)] = *static_cast<const double*>(value);
      return true;
  }
}

void GetFilterParam(const FilterSettings& settings, int index, void* value) {
  if (value == nullptr) return;
  switch (index) {
    case kRecognizerParam: *static_cast<const char**>(value) = settings.recognizer.c_str(); return;
    case kShowMaskOnlyParam: *static_cast<double*>(value) = settings.show_mask_only ? 1 : 0; return;
    case kTemporalMemoryParam: *static_cast<double*>(value) = settings.temporal_memory ? 1 : 0; return;
    case kCleanEdgeColoursParam: *static_cast<double*>(value) = settings.clean_edge_colours ? 1 : 0; return;
    default:
      if (index >= kFirstSliderParam && index < kTemporalMemoryParam) {
        *static_cast<double*>(value) = settings.sliders[static_cast<std::size_t>(index - kFirstSliderParam)];
      }
  }
}

ControlValues ToControls(const FilterSettings& settings) {
  ControlValues controls;
  // An unknown name's -1 is raised to 0, which falls back to the matting network.
  controls.recognizer = std::max(RecognizerIndex(settings.recognizer), 0);
  controls.show_mask_only = settings.show_mask_only;
  controls.temporal_memory = controls.recognizer == 0 && settings.temporal_memory;
  controls.clean_edge_colours = settings.clean_edge_colours;
  // Listed in the order of the slider rows in kParams, because the loop below pairs the two by
  // position.
  int* const sliders[] = {&controls.flicker_blur,   &controls.reduce_details, &controls.add_details,
                          &controls.mask_inflation, &controls.mask_shrink,    &controls.mask_blur};
  for (std::size_t i = 0; i < settings.sliders.size(); ++i) *sliders[i] = SliderValue(settings.sliders[i]);
  return controls;
}
