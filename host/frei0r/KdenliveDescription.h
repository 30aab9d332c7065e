// Kdenlive's description of the filter (share/kdenlive/effects/frei0r_quillmatte.xml), written
// from the control table at build time: each frei0r parameter by number, with its name, range,
// default and help.
#pragma once

#include <string>

namespace qm {

std::string KdenliveDescription();

}  // namespace qm
