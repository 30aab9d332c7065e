// A plug-in bundle on disk and its loaded executable.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ae/entry.h"
#include "prgpu/PrGPUFilter.h"

namespace qm {

// The flags the bundle's property resource declares.
struct PropertyResource {
  A_long out_flags = 0;
  A_long out_flags2 = 0;
};

struct EffectEntries {
  PF_PluginDataEntryFunc registration = nullptr;
  PF_EffectMainFunc main = nullptr;
  PrGPUFilterEntryFunc gpu_filter = nullptr;  // optional
};

class LoadedBundle {
 public:
  // Loads <path>/Contents/MacOS/<CFBundleExecutable>; throws HostError with one clear line.
  static std::unique_ptr<LoadedBundle> Load(const std::string& path);
  LoadedBundle(const LoadedBundle&) = delete;
  LoadedBundle& operator=(const LoadedBundle&) = delete;

  const std::string& path() const { return path_; }
  const std::string& identifier() const { return identifier_; }
  const EffectEntries& entries() const { return entries_; }
  const std::optional<PropertyResource>& property_resource() const { return property_resource_; }

 private:
  LoadedBundle() = default;

  std::string path_;
  std::string identifier_;
  // Never closed: the plug-in's process-wide objects live until the process ends, as in an editor.
  void* library_ = nullptr;
  EffectEntries entries_;
  std::optional<PropertyResource> property_resource_;
};

// The bundle of the running program: beside it in a build tree ("<dir>/Quillmatte.plugin"),
// else where installing puts it ("<dir>/../lib/quillmatte/Quillmatte.plugin").
std::string DefaultBundlePath();

}  // namespace qm
