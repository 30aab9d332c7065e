// The effect's controls as options of a command: one for each row of the control table with a
// flag, its help and range from the row.
#pragma once

#include <array>
#include <string>

#include <CLI/CLI.hpp>

#include "core/Controls.h"

namespace qm::cli {

class ControlOptions {
 public:
  // Declares the options of the rows in help group `group`, in the table's order.
  void Declare(CLI::App& command, HelpGroup group);

  // The values the options give; the table's defaults where none was given.
  ControlValues Values() const;

 private:
  ControlValues numbers_;                          // the sliders, as given
  std::string recognizer_ = kRecognizers[0].name;  // by name
  std::array<bool, kControlCount> switched_{};     // a switch's option was given
};

}  // namespace qm::cli
