/*
 * Translates between frei0r's parameter values and the effect's control values, with the control
 * table deciding type, range and text. SetFilterParam() stores the host's values in FilterSettings
 * as doubles, unclamped, and GetFilterParam() hands them back in the same form. Only ToControls()
 * rounds and limits them to what the effect takes. The recogniser travels as a name at the frei0r
 * boundary and as a table position inside.
 */
#include "frei0r/FilterParams.h"

#include <frei0r.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace qm {

namespace {

bool IsParam(int index) { return index >= 0 && static_cast<std::size_t>(index) < kControlCount; }

const Control& ControlOf(std::size_t index) { return kControlTable[index]; }

// A slider's frei0r value 0..1 onto the control's range, rounded; NaN at the minimum.
int SliderValue(const Control& control, double value) {
  // The negated test is also true for NaN, which must not reach lround().
  if (!(value > 0)) return control.min;
  // On a range of -100..100, 0.25 gives -100 + lround(0.25 * 200) = -50; anything above 1 gives
  // the maximum.
  return control.min + static_cast<int>(std::lround(std::min(value, 1.0) * (control.max - control.min)));
}

// "what finds the subject: people (the matting network), people_v2 (person segmentation) or saliency"
std::string RecognizerExplanation(const Control& control) {
  std::string text = std::string(control.help) + ": ";
  for (std::size_t i = 0; i < kRecognizerCount; ++i) {
    const Recognizer& recognizer = kRecognizers[i];
    // The last entry is joined with "or", those between with a comma.
    if (i > 0) text += i + 1 == kRecognizerCount ? " or " : ", ";
    text += recognizer.name;
    // The bracket is left out where it would only repeat the name.
    if (std::string(recognizer.what) != recognizer.name) text += std::string(" (") + recognizer.what + ")";
  }
  return text;
}

// The control's help, capitalised, with a slider's range.
std::string Explanation(const Control& control) {
  std::string text =
      control.kind == ControlKind::kRecognizer ? RecognizerExplanation(control) : HelpWithRecognizers(control);
  if (control.kind == ControlKind::kSlider) {
    text += " (0..1 for " + std::to_string(control.min) + ".." + std::to_string(control.max) + ")";
  }
  // Through unsigned char because toupper() is undefined for negative values other than EOF.
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

FilterSettings::FilterSettings() {
  for (std::size_t index = 0; index < kControlCount; ++index) {
    const Control& control = ControlOf(index);
    // The inverse of SliderValue(): a default of 20 on 0..80 is stored as 0.25. The cast to double
    // keeps the division from being an integer one.
    values_[index] = control.kind == ControlKind::kSlider
                         ? double(control.default_value - control.min) / (control.max - control.min)
                         : control.default_value;
  }
}

int FilterParamType(std::size_t index) {
  switch (ControlOf(index).kind) {
    case ControlKind::kRecognizer:
      return F0R_PARAM_STRING;
    case ControlKind::kSwitch:
      return F0R_PARAM_BOOL;
    case ControlKind::kSlider:
      return F0R_PARAM_DOUBLE;
  }
  return F0R_PARAM_DOUBLE;
}

const char* FilterParamExplanation(std::size_t index) {
  // Built once, on the first call, and never changed afterwards, so the pointers handed out stay
  // valid.
  static const std::array<std::string, kControlCount> explanations = [] {
    std::array<std::string, kControlCount> texts;
    for (std::size_t param = 0; param < kControlCount; ++param) texts[param] = Explanation(ControlOf(param));
    return texts;
  }();
  return explanations.at(index).c_str();
}

bool SetFilterParam(FilterSettings& settings, int index, const void* value) {
  if (value == nullptr || !IsParam(index)) return false;
  const auto param = static_cast<std::size_t>(index);
  // Switches and sliders both arrive as a double and are kept exactly as given, so the host reads
  // back what it set.
  if (ControlOf(param).kind != ControlKind::kRecognizer) {
    settings[param] = *static_cast<const double*>(value);
    return true;
  }
  // For a string parameter `value` points to the char pointer, not to the characters, hence the
  // extra indirection.
  const char* name = *static_cast<const char* const*>(value);
  const std::optional<int> recognizer = name != nullptr ? RecognizerIndex(name) : std::nullopt;
  // A null or unknown name leaves the previous recogniser in place.
  if (!recognizer) return false;
  settings[param] = *recognizer;
  return true;
}

void GetFilterParam(const FilterSettings& settings, int index, void* value) {
  if (value == nullptr || !IsParam(index)) return;
  const auto param = static_cast<std::size_t>(index);
  if (ControlOf(param).kind == ControlKind::kRecognizer) {
    *static_cast<const char**>(value) = kRecognizers[static_cast<std::size_t>(settings[param])].name;
  } else {
    *static_cast<double*>(value) = settings[param];
  }
}

ControlValues ToControls(const FilterSettings& settings) {
  ControlValues controls;
  for (std::size_t index = 0; index < kControlCount; ++index) {
    const Control& control = ControlOf(index);
    switch (control.kind) {
      case ControlKind::kRecognizer:
        // The setting was stored from an int position, so the cast back loses nothing.
        controls.row(index) = static_cast<int>(settings[index]);
        break;
      case ControlKind::kSwitch:
        // A NaN fails the comparison and reads as off.
        controls.row(index) = settings[index] >= 0.5 ? 1 : 0;
        break;
      case ControlKind::kSlider:
        controls.row(index) = SliderValue(control, settings[index]);
        break;
    }
  }
  return controls;
}

}  // namespace qm
