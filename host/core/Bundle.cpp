/*
 * Opens a plug-in bundle: Info.plist names the executable, dlopen loads it, and dlsym finds its
 * entry points. Whatever the effect cannot run without raises HostError, while the GPU entry, the
 * identifier and the property resource may be absent. DefaultBundlePath only computes a path and
 * leaves the loading to Load.
 */
#include "core/Bundle.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/HostError.h"
#include "foundation/NSDictionary.h"

namespace qm {

namespace {

// A missing file, broken JSON, an absent flag or a flag that is no integer all give none, so a
// caller never sees half a resource.
std::optional<PropertyResource> ReadPropertyResource(const std::string& bundle) {
  std::ifstream file(bundle + "/Contents/Resources/Quillmatte.pipl.json");
  if (!file) return std::nullopt;
  // The false turns parse exceptions off; bad input then gives a discarded value, which is not an
  // object.
  const nlohmann::json pipl = nlohmann::json::parse(file, nullptr, false);
  if (!pipl.is_object() || !pipl.contains("out_flags") || !pipl.contains("out_flags2")) return std::nullopt;
  if (!pipl["out_flags"].is_number_integer() || !pipl["out_flags2"].is_number_integer()) return std::nullopt;
  return PropertyResource{pipl["out_flags"].get<A_long>(), pipl["out_flags2"].get<A_long>()};
}

template <typename Function>
Function Symbol(void* library, const char* name) {
  // Null when the library has no such symbol; the caller decides whether that matters.
  return reinterpret_cast<Function>(dlsym(library, name));
}

}  // namespace

std::unique_ptr<LoadedBundle> LoadedBundle::Load(const std::string& path) {
  std::error_code error;
  // Resolves links and dots in the part of the path that exists. The error messages quote the path
  // as the caller gave it.
  const std::string bundle = std::filesystem::weakly_canonical(path, error).string();
  const NSDictionaryRef info = NSDictionary::dictionaryWithContentsOfFile(bundle + "/Contents/Info.plist");
  if (!info) throw HostError("not a plug-in bundle (no readable Contents/Info.plist): " + path, ExitStatus::kEffect);
  const auto executable = info->stringForKey("CFBundleExecutable");
  // Without a slash the name can only be an entry of Contents/MacOS itself.
  if (!executable || executable->empty() || executable->find('/') != std::string::npos) {
    throw HostError("bundle has no valid CFBundleExecutable: " + path, ExitStatus::kEffect);
  }

  std::unique_ptr<LoadedBundle> loaded(new LoadedBundle);
  loaded->path_ = bundle;
  loaded->identifier_ = info->stringForKey("CFBundleIdentifier").value_or("");
  const std::string library = bundle + "/Contents/MacOS/" + *executable;
  // RTLD_NOW makes an unresolved function fail here instead of at its first call, and RTLD_LOCAL
  // keeps the plug-in's symbols from libraries loaded later.
  loaded->library_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (loaded->library_ == nullptr) {
    throw HostError(std::string("cannot load plug-in: ") + dlerror(), ExitStatus::kEffect);
  }

  loaded->entries_.registration = Symbol<PF_PluginDataEntryFunc>(loaded->library_, kPluginDataEntryFunctionName);
  loaded->entries_.main = Symbol<PF_EffectMainFunc>(loaded->library_, kEffectMainName);
  loaded->entries_.gpu_filter = Symbol<PrGPUFilterEntryFunc>(loaded->library_, kGPUFilterEntryName);
  if (loaded->entries_.registration == nullptr || loaded->entries_.main == nullptr) {
    throw HostError("plug-in lacks PluginDataEntryFunction or EffectMain: " + library, ExitStatus::kEffect);
  }
  loaded->property_resource_ = ReadPropertyResource(bundle);
  return loaded;
}

std::string DefaultBundlePath() {
  std::error_code error;
  // The link names the running executable, so the result does not depend on the working directory.
  const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  const std::filesystem::path beside = folder / "Quillmatte.plugin";
  if (std::filesystem::exists(beside, error)) return beside.string();
  // For /usr/bin/quillmatte this gives /usr/lib/quillmatte/Quillmatte.plugin. It is returned
  // unchecked, so Load reports its absence.
  return (folder.parent_path() / "lib" / "quillmatte" / "Quillmatte.plugin").lexically_normal().string();
}

}  // namespace qm
