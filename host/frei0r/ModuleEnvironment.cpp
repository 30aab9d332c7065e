/*
 * Both functions prefer an environment variable and treat one set to the empty string as unset.
 * The bundle path falls back on the module's own place on disk, the log on dropping its lines.
 */
#include "frei0r/ModuleEnvironment.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundation/LogSink.h"

namespace qm {

namespace fs = std::filesystem;

std::string FilterBundlePath() {
  if (const char* given = std::getenv("QUILLMATTE_FREI0R_BUNDLE"); given != nullptr && *given != '\0') return given;
  Dl_info info{};
  // Looking up this function's own address yields the path of the shared object that contains it;
  // without one the result is an empty string.
  if (dladdr(reinterpret_cast<const void*>(&FilterBundlePath), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  const fs::path folder = fs::weakly_canonical(info.dli_fname, error).parent_path();
  const fs::path beside = folder / "Quillmatte.plugin";
  if (fs::exists(beside, error)) return beside.string();
  // Returned without an existence check: a module in /b/frei0r gives /b/Quillmatte.plugin.
  return (folder.parent_path() / "Quillmatte.plugin").string();
}

std::string RoutePluginLog() {
  // The initialiser runs once, even when several threads call first, so every later call returns
  // the first outcome whatever the variable holds by then.
  static const std::string failure = [] {
    const char* log = std::getenv("QUILLMATTE_FREI0R_LOG");
    try {
      LogSinkSetDestination(log != nullptr && *log != '\0' ? LogDestination::File(log) : LogDestination::Nowhere());
      return std::string();
    } catch (const std::system_error& error) {
      LogSinkSetDestination(LogDestination::Nowhere());
      return std::string(error.what());
    }
  }();
  return failure;
}

}  // namespace qm
