// The effect's controls as every front end of the host offers them: one row each, from which the
// command line's options, the frei0r parameters and the Kdenlive description are made. The host
// learns the effect's parameters from its parameter setup and finds each control among them by the
// ID the effect gives it, as a saved project does.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ae/effect.h"

namespace qm {

// What finds the subject, in the order of the effect's popup.
struct Recognizer {
  const char* name;     // as the command line and frei0r take it
  const char* display;  // as an editor's menu shows it
  const char* what;     // what it is, for help
};
inline constexpr Recognizer kRecognizers[] = {
    {"people", "People (matting network)", "the matting network"},
    {"people_v2", "People v2 (person segmentation)", "person segmentation"},
    {"saliency", "Saliency", "saliency"},
};
inline constexpr std::size_t kRecognizerCount = std::size(kRecognizers);

// Their names, in order.
std::vector<std::string> RecognizerNames();

// The position of the recogniser named `name`.
std::optional<int> RecognizerIndex(std::string_view name);

// Recognisers as a set: bit i for recogniser i.
using RecognizerSet = unsigned;
inline constexpr RecognizerSet kEveryRecognizer = (1u << kRecognizerCount) - 1;
constexpr RecognizerSet OnlyWith(int recognizer) { return 1u << recognizer; }

enum class ControlKind {
  kRecognizer,  // a popup of kRecognizers; the value is the recogniser's position
  kSwitch,      // a checkbox: 0 or 1
  kSlider,      // an integer slider from min to max
};

// The command line's help groups a control's option can be in.
enum class HelpGroup { kNone, kControls, kRendering };

struct Control {
  A_long effect_id;  // the ID the effect declares for the control (its PF_ParamDef's uu.id)
  ControlKind kind;
  const char* name;  // as frei0r, Kdenlive and Shotcut show it
  const char* help;  // what it does: lower case, no full stop
  int min;
  int max;
  int default_value;
  RecognizerSet applies_to;  // with another recogniser the effect gets `min`
  const char* flag;          // the command line's option; null when it has none
  HelpGroup group;
  const char* flag_turns_off = nullptr;  // when the option turns the control off: what it then does
};

// The IDs of the controls the host names (a saved project's keys).
inline constexpr A_long kRecognizerControl = 3;
inline constexpr A_long kShowMaskOnlyControl = 4;
inline constexpr A_long kTemporalMemoryControl = 16;

// Every control, in the order frei0r numbers them.
inline constexpr Control kControlTable[] = {
    {kRecognizerControl, ControlKind::kRecognizer, "Recognizer", "what finds the subject", 0,
     static_cast<int>(kRecognizerCount) - 1, 0, kEveryRecognizer, "--recognizer", HelpGroup::kControls},
    {kShowMaskOnlyControl, ControlKind::kSwitch, "Show mask only", "outputs the grey matte instead of the keyed frame",
     0, 1, 0, kEveryRecognizer, "--show-mask-only", HelpGroup::kControls},
    {5, ControlKind::kSlider, "Flicker blur", "blurs the matte against flicker", 0, 100, 0, kEveryRecognizer,
     "--flicker-blur", HelpGroup::kControls},
    {6, ControlKind::kSlider, "Reduce details", "thins the matte", 0, 100, 0, kEveryRecognizer, "--reduce-details",
     HelpGroup::kControls},
    {7, ControlKind::kSlider, "Add details", "thickens the matte", 0, 100, 0, kEveryRecognizer, "--add-details",
     HelpGroup::kControls},
    {8, ControlKind::kSlider, "Mask inflation", "grows the matte", 0, 100, 0, kEveryRecognizer, "--mask-inflation",
     HelpGroup::kControls},
    {9, ControlKind::kSlider, "Mask shrink", "shrinks the matte", 0, 100, 0, kEveryRecognizer, "--mask-shrink",
     HelpGroup::kControls},
    {10, ControlKind::kSlider, "Mask blur", "blurs the finished matte", 0, 100, 0, kEveryRecognizer, "--mask-blur",
     HelpGroup::kControls},
    {kTemporalMemoryControl, ControlKind::kSwitch, "Temporal memory",
     "the matting network carries its memory from each frame to the next", 0, 1, 1, OnlyWith(0), "--no-temporal",
     HelpGroup::kRendering, "keys each frame on its own"},
    // The command line cleans edges in its finishing instead (--clean-edges).
    {17, ControlKind::kSwitch, "Clean edge colours",
     "where the matte is soft, the subject's own colour without the old background's", 0, 1, 0, kEveryRecognizer,
     nullptr, HelpGroup::kNone},
};
inline constexpr std::size_t kControlCount = std::size(kControlTable);

// The row of the control the effect knows by `effect_id`; throws std::out_of_range for none.
std::size_t ControlRow(A_long effect_id);

// The control's help with the recognisers it applies to when not all: "... (recognizer people)".
std::string HelpWithRecognizers(const Control& control);

// One value for each control, by row: the recogniser's position, a switch's 0 or 1, a slider's value.
class ControlValues {
 public:
  ControlValues();  // every control at its default

  int operator[](A_long effect_id) const { return values_[ControlRow(effect_id)]; }
  int& operator[](A_long effect_id) { return values_[ControlRow(effect_id)]; }
  int row(std::size_t row) const { return values_.at(row); }
  int& row(std::size_t row) { return values_.at(row); }

  // The values the effect gets: a control that does not apply to the chosen recogniser at its minimum
  // (temporal memory only with the matting network, which alone has it).
  ControlValues Applicable() const;

  bool operator==(const ControlValues&) const = default;

 private:
  std::array<int, kControlCount> values_;
};

}  // namespace qm
