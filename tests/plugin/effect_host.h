// An editor session around the plug-in's entries linked into the test, through the host core.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/EffectInstance.h"

using namespace qm;

// Entries of the plug-in linked into this test.
EffectEntries LinkedEntries();

// A profile of the given editor with the given answer to the language query.
HostProfile Profile(EditorKind kind, const std::string& language = "en_US");

// A new effect instance of the linked plug-in (host suites registered), told that its bundle is
// at `bundle_path`.
std::unique_ptr<EffectInstance> MakeEffect(const HostProfile& profile,
                                           const std::string& bundle_path = "/nonexistent/Quillmatte.plugin");

// A HOME folder with Premiere Pro preference files {file name -> "Language" value or "" for none}.
class PreferencesHome {
 public:
  explicit PreferencesHome(const std::string& name);
  ~PreferencesHome();
  void Add(const std::string& file, const std::string& language) const;
  const std::filesystem::path& home() const { return home_; }

 private:
  std::filesystem::path home_;
  std::string saved_home_;
  bool had_home_ = false;
};
