/*
 * Turns rows of the control table into command-line options and the parsed options back into
 * control values. Declare binds each option to storage by its kind: a slider to its row in
 * numbers_, the recognizer to a name, a switch to a mark that it was given. Values merges the
 * three after parsing. CLI11 writes through references, so the object must not move in between.
 */
#include "cli/ControlOptions.h"

#include <vector>

#include "cli/Declarations.h"

namespace qm::cli {

namespace {

const char* GroupName(HelpGroup group) { return group == HelpGroup::kRendering ? kRendering : kControls; }

// "what finds the subject: the matting network, person segmentation or saliency"
std::string RecognizerHelp(const Control& control) {
  std::vector<std::string> what;
  for (const Recognizer& recognizer : kRecognizers) what.emplace_back(recognizer.what);
  return std::string(control.help) + ": " + Alternatives(what);
}

// The option's help: what the control does, or what the option does when it turns the control off.
std::string OptionHelp(const Control& control) {
  if (control.kind == ControlKind::kRecognizer) return RecognizerHelp(control);
  if (control.flag_turns_off != nullptr) {
    return std::string(control.flag_turns_off) + "; by default " + HelpWithRecognizers(control);
  }
  return HelpWithRecognizers(control);
}

}  // namespace

void ControlOptions::Declare(CLI::App& command, HelpGroup group) {
  const std::vector<std::string> names = RecognizerNames();
  for (std::size_t row = 0; row < kControlCount; ++row) {
    const Control& control = kControlTable[row];
    // Rows without a flag get no option, and rows of another group wait for a call with that
    // group.
    if (control.flag == nullptr || control.group != group) continue;
    const std::string help = OptionHelp(control);  // CLI11 keeps a copy
    const Help declared{GroupName(group), help.c_str()};
    switch (control.kind) {
      case ControlKind::kRecognizer:
        Choice(command, control.flag, recognizer_, names, declared);
        break;
      case ControlKind::kSwitch:
        Flag(command, control.flag, switched_[row], declared);
        break;
      case ControlKind::kSlider:
        Integer(command, control.flag, numbers_.row(row), control.min, control.max, declared);
        break;
    }
  }
}

ControlValues ControlOptions::Values() const {
  // Starting from numbers_ also gives the rows without an option their defaults.
  ControlValues values = numbers_;
  values[kRecognizerControl] = RecognizerIndex(recognizer_).value_or(0);
  for (std::size_t row = 0; row < kControlCount; ++row) {
    const Control& control = kControlTable[row];
    // A switch that was given goes to one end of its range: min if its flag turns the control off,
    // else max. One not given keeps the default.
    if (switched_[row]) values.row(row) = control.flag_turns_off != nullptr ? control.min : control.max;
  }
  return values;
}

}  // namespace qm::cli
