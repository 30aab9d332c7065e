// The frei0r filter's parameters: how frei0r declares them, and the effect's controls they set.
#pragma once

#include <array>
#include <span>
#include <string>

#include "render/EditorRenderer.h"

// One instance's settings in frei0r's terms. The defaults are `quillmatte render`'s.
struct FilterSettings {
  std::string recognizer = "people";
  bool show_mask_only = false;
  // 0..1 each: flicker blur, reduce details, add details, mask inflation, mask shrink, mask blur.
  std::array<double, 6> sliders{};
  bool temporal_memory = true;
  bool clean_edge_colours = false;
};

struct FilterParam {
  const char* name;
  int type;  // F0R_PARAM_*
  const char* explanation;
};

// Every parameter, in frei0r's order.
std::span<const FilterParam> FilterParams();

// The recognisers by the names the recogniser parameter takes.
std::span<const char* const> RecognizerNames();

// Sets parameter `index` from frei0r's value (a double for a switch or slider, a char* for the
// recogniser). False, leaving the settings as they were, for an unknown index or recogniser.
bool SetFilterParam(FilterSettings& settings, int index, const void* value);
// Writes parameter `index` as frei0r reads it; the recogniser's text stays valid while `settings` do.
void GetFilterParam(const FilterSettings& settings, int index, void* value);

// The effect's controls: sliders 0..1 onto 0..100; temporal memory only with the matting network,
// which alone has it.
ControlValues ToControls(const FilterSettings& settings);
