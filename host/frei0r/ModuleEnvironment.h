// What the frei0r module takes from the process that loads it.
#pragma once

#include <string>

namespace qm {

// The bundle every instance loads: $QUILLMATTE_FREI0R_BUNDLE when set, else Quillmatte.plugin
// beside the module (installed), else in the folder above it (a build tree). Links are followed.
std::string FilterBundlePath();

// Where the effect's log lines go: appended to $QUILLMATTE_FREI0R_LOG when it is set, and nowhere
// otherwise, never to the host's standard output, which may carry the video itself
// (`ffmpeg ... pipe:1`). Sets the process's log sink once; the reason when the file cannot be
// opened (the lines are then dropped), else empty.
std::string RoutePluginLog();

}  // namespace qm
