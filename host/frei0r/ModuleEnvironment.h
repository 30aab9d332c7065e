// What the frei0r module takes from, and sets in, the process that loads it.
#pragma once

#include <string>

// The bundle every instance loads: $QUILLMATTE_FREI0R_BUNDLE when set, else Quillmatte.plugin
// beside the module (installed), else in the folder above it (a build tree). Links are followed.
std::string FilterBundlePath();

// The plug-in writes its log lines to C++'s standard output, which in a video tool may carry the
// video itself (`ffmpeg ... pipe:1`): they go to $QUILLMATTE_FREI0R_LOG when set, and are dropped
// otherwise; so does the platform log unless QUILLMATTE_PLATFORM_LOG says otherwise. Idempotent.
void RoutePluginOutput();
