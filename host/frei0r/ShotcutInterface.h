// Shotcut's interface for the filter (ui.qml), written at build time from its template
// (host/frei0r/shotcut/ui.qml.in) and the control table: the recognisers, the switches and the
// sliders, each by frei0r parameter number.
#pragma once

#include <string>

namespace qm {

// The template with its lists filled in. Throws std::invalid_argument when a list's place is
// missing or the sliders are not numbered one after another (the interface counts them on).
std::string ShotcutInterface(std::string ui_template);

}  // namespace qm
