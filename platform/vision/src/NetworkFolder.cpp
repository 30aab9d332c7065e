#include "NetworkFolder.h"

#include <dlfcn.h>

#include <filesystem>

namespace vision_detail {

namespace {

// From the module's folder up to the folder that holds the bundle (Contents/MacOS/ inside it).
constexpr int kFoldersUp = 4;

std::filesystem::path moduleFolder() {
  Dl_info info{};
  std::error_code error;
  if (dladdr(reinterpret_cast<void*>(&networkPath), &info) != 0 && info.dli_fname != nullptr &&
      std::filesystem::path(info.dli_fname).is_absolute()) {
    return std::filesystem::path(info.dli_fname).parent_path();
  }
  // The main program, which the loader may name as it was started.
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

}  // namespace

std::string networkPath(const std::string& name) {
  const std::filesystem::path module = moduleFolder();
  std::error_code error;
  std::filesystem::path folder = module;
  for (int up = 0; up <= kFoldersUp && !folder.empty(); ++up, folder = folder.parent_path()) {
    const std::filesystem::path network = folder / "vision" / name;
    if (std::filesystem::exists(network, error)) return network.string();
    if (folder == folder.parent_path()) break;
  }
  return (module / "vision" / name).string();
}

}  // namespace vision_detail
