// The frei0r filter's parameters: the control table's rows in frei0r's terms, one parameter a row
// in the table's order.
#pragma once

#include <array>
#include <cstddef>

#include "core/Controls.h"

namespace qm {

// What the filter does, as frei0r and Kdenlive describe it.
inline constexpr const char* kFilterExplanation =
    "Keys the subject with a neural matting network: the matte becomes the alpha channel";

// One instance's values as frei0r sets them, by parameter: a switch's or slider's double (a
// slider 0..1 for its range), the recogniser's position. The defaults are the table's.
class FilterSettings {
 public:
  FilterSettings();
  double operator[](std::size_t index) const { return values_.at(index); }
  double& operator[](std::size_t index) { return values_.at(index); }

 private:
  std::array<double, kControlCount> values_;
};

// How frei0r declares parameter `index` (F0R_PARAM_*).
int FilterParamType(std::size_t index);
// Its explanation: the control's help, with a slider's range; valid while the module is loaded.
const char* FilterParamExplanation(std::size_t index);

// Sets parameter `index` from frei0r's value (a double for a switch or slider, a char* for the
// recogniser). False, leaving the settings as they were, for an unknown index or recogniser.
bool SetFilterParam(FilterSettings& settings, int index, const void* value);
// Writes parameter `index` as frei0r reads it (the recogniser's name stays valid).
void GetFilterParam(const FilterSettings& settings, int index, void* value);

// The controls' values: a switch on from 0.5, a slider's 0..1 onto its range, clamped.
ControlValues ToControls(const FilterSettings& settings);

}  // namespace qm
