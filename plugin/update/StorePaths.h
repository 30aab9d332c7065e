// Where the skipped version is kept: "$HOME/Library/Application Support/com.tamsinware/" and
// the bundle identifier as the file name. Without HOME there is no store.
#pragma once

#include <string>

struct SupportPaths {
  std::string folder;  // empty without HOME
  std::string store;   // empty without HOME
};

SupportPaths SupportPathsForHome(const char* home);

// Fixed when the plug-in is loaded.
extern const char* const _HOMEDir;
extern const std::string MAC_INIT_PATH_mkdir;
extern const std::string MAC_INIT_PATH;
