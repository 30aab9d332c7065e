/*
 * Finds bundles by working back from the shared objects loaded in this process: each object's path
 * is resolved, matched against the bundle folder layout, and the Info.plist found there is read
 * for its identifier. Nothing is cached, so every lookup walks the loaded objects and reads
 * property lists again.
 */
#include "foundation/NSBundle.h"

#include <link.h>

#include <filesystem>
#include <vector>

#include "foundation/NSDictionary.h"

namespace {

// The bundle folder of an executable at <bundle>/Contents/MacOS/<name>, or empty.
std::string BundleOfExecutable(const std::filesystem::path& executable) {
  // For /p/A.plugin/Contents/MacOS/A the two parents end in MacOS and Contents, and /p/A.plugin is
  // returned.
  const std::filesystem::path macos = executable.parent_path();
  const std::filesystem::path contents = macos.parent_path();
  if (macos.filename() != "MacOS" || contents.filename() != "Contents") return {};
  return contents.parent_path().string();
}

int CollectLoadedObject(dl_phdr_info* info, size_t, void* data) {
  // The main program is usually listed with an empty name, which gives no path to examine.
  if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
    static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
  }
  return 0;
}

}  // namespace

NSBundleRef NSBundle::bundleWithPath(const std::string& path) {
  const NSDictionaryRef info = NSDictionary::dictionaryWithContentsOfFile(path + "/Contents/Info.plist");
  if (!info) return nullptr;
  // A property list without an identifier still yields a bundle, with an empty one.
  return std::make_shared<NSBundle>(path, info->stringForKey("CFBundleIdentifier").value_or(""));
}

NSBundleRef NSBundle::bundleWithIdentifier(const std::string& identifier) {
  std::vector<std::string> loaded;
  dl_iterate_phdr(CollectLoadedObject, &loaded);
  for (const std::string& object : loaded) {
    std::error_code error;
    // Symbolic links are resolved first, so the layout is tested on the real location. An object
    // whose path cannot be resolved is skipped.
    const std::filesystem::path executable = std::filesystem::weakly_canonical(object, error);
    if (error) continue;
    const std::string folder = BundleOfExecutable(executable);
    if (folder.empty()) continue;
    NSBundleRef bundle = bundleWithPath(folder);
    if (bundle && bundle->bundleIdentifier() == identifier) return bundle;
  }
  return nullptr;
}
