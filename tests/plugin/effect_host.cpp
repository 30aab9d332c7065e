/*
 * Connects the plug-in entries linked into the test with the host core, and provides a temporary
 * HOME for tests that read preferences. MakeEffect publishes the profile and registers the host
 * suites before it constructs the instance. PreferencesHome redirects the process-wide HOME
 * variable for its lifetime, so two overlapping objects must be destroyed in reverse order.
 */
#include "effect_host.h"

#include <cstdlib>
#include <fstream>

#include "ae/entry.h"
#include "prgpu/PrGPUFilter.h"
#include "suites/HostSuites.h"

using namespace qm;

extern "C" PF_Err PluginDataEntryFunction(PF_PluginDataPtr, PF_PluginDataCB, SPBasicSuite*, const char*, const char*);
extern "C" PF_Err EffectMain(PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, void*);
extern "C" prSuiteError xGPUFilterEntry(csSDK_uint32, csSDK_int32*, prBool, piSuitesPtr, PrGPUFilter*,
                                        PrGPUFilterInfo*);

EffectEntries LinkedEntries() { return {PluginDataEntryFunction, EffectMain, xGPUFilterEntry}; }

HostProfile Profile(EditorKind kind, const std::string& language) {
  HostProfile profile;
  profile.kind = kind;
  profile.language = language;
  return profile;
}

std::unique_ptr<EffectInstance> MakeEffect(const HostProfile& profile, const std::string& bundle_path) {
  CurrentHostProfile() = profile;
  RegisterHostSuites();
  return std::make_unique<EffectInstance>(profile, LinkedEntries(), bundle_path);
}

PreferencesHome::PreferencesHome(const std::string& name)
    : home_(std::filesystem::temp_directory_path() / ("qm_home_" + name)) {
  // Leftovers of an earlier run under the same name are removed first.
  std::filesystem::remove_all(home_);
  std::filesystem::create_directories(home_ / "Library/Preferences");
  // The value is copied because the following setenv may invalidate the pointer. The flag tells an
  // unset HOME from an empty one.
  if (const char* home = std::getenv("HOME")) {
    had_home_ = true;
    saved_home_ = home;
  }
  setenv("HOME", home_.c_str(), 1);
}

PreferencesHome::~PreferencesHome() {
  if (had_home_) {
    setenv("HOME", saved_home_.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  std::filesystem::remove_all(home_);
}

void PreferencesHome::Add(const std::string& file, const std::string& language) const {
  std::ofstream out(home_ / "Library/Preferences" / file);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
  // Without a language the file is still a valid property list.
  if (!language.empty()) out << "<key>Language</key><string>" << language << "</string>";
  out << "<key>Other</key><string>x</string></dict></plist>\n";
}
