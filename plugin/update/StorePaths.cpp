/*
 * Builds the store's folder and file path from HOME; both stay empty when HOME is unset or empty.
 */
#include "update/StorePaths.h"

#include <cstdlib>

SupportPaths SupportPathsForHome(const char* home) {
  if (home == nullptr || *home == '\0') return {};
  SupportPaths paths;
  paths.folder = std::string(home) + "/Library/Application Support/com.tamsinware";
  paths.store = paths.folder + "/" + QUILLMATTE_BUNDLE_ID;
  return paths;
}

// Defined before the two paths, which are initialised from it in this order.
const char* const _HOMEDir = std::getenv("HOME");
const std::string MAC_INIT_PATH_mkdir = SupportPathsForHome(_HOMEDir).folder;
const std::string MAC_INIT_PATH = SupportPathsForHome(_HOMEDir).store;
