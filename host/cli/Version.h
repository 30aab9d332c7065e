// What `quillmatte --version` prints: the program's version, the bundle it loads by default and
// the versions of OpenCV and FFmpeg in this process.
#pragma once

#include <string>

namespace qm {

std::string VersionText();

}  // namespace qm
