/*
 * Locates the plug-in bundle from the module's own place on disk, and redirects the process's
 * standard output stream and platform log as environment variables direct.
 */
#include "frei0r/ModuleEnvironment.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>

namespace fs = std::filesystem;

std::string FilterBundlePath() {
  if (const char* given = std::getenv("QUILLMATTE_FREI0R_BUNDLE"); given != nullptr && *given != '\0') return given;
  // Looking up this function's own address gives the path of the module holding it, not that of
  // the program that loaded it.
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&FilterBundlePath), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  const fs::path folder = fs::weakly_canonical(info.dli_fname, error).parent_path();
  const fs::path beside = folder / "Quillmatte.plugin";
  if (fs::exists(beside, error)) return beside.string();
  // Returned without a check that it exists: a module in /x/build/frei0r gives
  // /x/build/Quillmatte.plugin.
  return (folder.parent_path() / "Quillmatte.plugin").string();
}

void RoutePluginOutput() {
  static std::once_flag routed;
  std::call_once(routed, [] {
    const char* log = std::getenv("QUILLMATTE_FREI0R_LOG");
    if (log == nullptr || *log == '\0') {
      // The final 0 keeps a value that is already set.
      setenv("QUILLMATTE_PLATFORM_LOG", "/dev/null", 0);
      std::cout.rdbuf(nullptr);  // writes fail quietly
      return;
    }
    setenv("QUILLMATTE_PLATFORM_LOG", log, 0);
    static std::filebuf file;  // lives as long as the process: the module is never unloaded
    std::cout.rdbuf(file.open(log, std::ios::out | std::ios::app) != nullptr ? &file : nullptr);
  });
}
