/*
 * Looks up recognisers and controls in the two constant tables and applies the rule of which
 * control goes with which recogniser. All searches are linear.
 */
#include "core/Controls.h"

#include <stdexcept>

namespace qm {

std::vector<std::string> RecognizerNames() {
  std::vector<std::string> names;
  for (const Recognizer& recognizer : kRecognizers) names.emplace_back(recognizer.name);
  return names;
}

std::optional<int> RecognizerIndex(std::string_view name) {
  for (std::size_t i = 0; i < kRecognizerCount; ++i) {
    if (name == kRecognizers[i].name) return static_cast<int>(i);
  }
  return std::nullopt;
}

// Rows and IDs differ: ID 16 is row 8.
std::size_t ControlRow(A_long effect_id) {
  for (std::size_t row = 0; row < kControlCount; ++row) {
    if (kControlTable[row].effect_id == effect_id) return row;
  }
  throw std::out_of_range("no control of ID " + std::to_string(effect_id));
}

std::string HelpWithRecognizers(const Control& control) {
  if (control.applies_to == kEveryRecognizer) return control.help;
  std::string names;
  for (std::size_t i = 0; i < kRecognizerCount; ++i) {
    // Bit i of the set stands for recogniser i, so the names come out in table order.
    if ((control.applies_to & OnlyWith(static_cast<int>(i))) == 0) continue;
    names += (names.empty() ? "" : ", ") + std::string(kRecognizers[i].name);
  }
  return std::string(control.help) + " (recognizer " + names + ")";
}

ControlValues::ControlValues() {
  for (std::size_t row = 0; row < kControlCount; ++row) values_[row] = kControlTable[row].default_value;
}

ControlValues ControlValues::Applicable() const {
  ControlValues applicable = *this;
  // The value must be a position from 0 to 2; 3 would give the bit 8, which no row has.
  const RecognizerSet chosen = OnlyWith((*this)[kRecognizerControl]);
  for (std::size_t row = 0; row < kControlCount; ++row) {
    // With recogniser 1 the chosen bit is 2. Temporal memory has the set 1, and 1 & 2 is 0, so it
    // gets its minimum 0; a control for all has 7 and keeps its value.
    if ((kControlTable[row].applies_to & chosen) == 0) applicable.values_[row] = kControlTable[row].min;
  }
  return applicable;
}

}  // namespace qm
