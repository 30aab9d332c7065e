// Where Vision's own networks are: in "vision/" beside the module that holds this code or in a
// folder above it (the build tree's root; lib/quillmatte/ once installed), so that the same
// files are found wherever the module is built or installed.
#pragma once

#include <string>

namespace vision_detail {

// The path of the named network; beside the module when no folder above it has the network.
std::string networkPath(const std::string& name);

}  // namespace vision_detail
