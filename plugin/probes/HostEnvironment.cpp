/*
 * Finds out about the host and the system through whichever source each host offers. The resources
 * path comes from a bundle lookup in Premiere Pro and from a host callback elsewhere; the language
 * comes from preference files and the system version from uname. Failures surface as empty text or
 * 0, some with a log line, and not as error codes.
 */
#include "probes/HostEnvironment.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "foundation/KernelIdentification.h"
#include "foundation/LogSink.h"
#include "foundation/NSBundle.h"
#include "foundation/NSDictionary.h"
#include "foundation/TextEncoding.h"
#include "probes/IgnoredFile.h"

const std::string MAC_APP_Identifier = QUILLMATTE_BUNDLE_ID;

namespace {

constexpr const char* kResourcesSuffix = "/Contents/Resources/";

// Something other than a file that is merely missing, unreadable or not a property list: a
// folder, FIFO or device, or a file far too large.
bool IsStrayEntry(const NSErrorRef& error) {
  // A null error is not stray, and other codes stay silent, so an ordinary missing file causes no
  // log line.
  return error && (error->code() == NSFileReadUnknownError || error->code() == NSFileReadTooLargeError);
}

std::string PremiereBundlePath() {
  const NSBundleRef bundle = NSBundle::bundleWithIdentifier(MAC_APP_Identifier);
  const std::string path = bundle ? bundle->bundlePath() : std::string();
  std::error_code error;
  // The error_code overload keeps a failed lookup from throwing. The message does not stop the
  // function: the caller still gets the path, empty when no bundle was found.
  if (!bundle || !std::filesystem::exists(path, error)) {
    LogSinkWrite("错误！ 文件不存在:" + path + "\n");
  }
  return path;
}

std::string AfterEffectsPluginPath(PF_InData* in_data) {
  // Zeroed and one unit longer than the limit, so if the callback writes nothing the scan below
  // stops at once and the path is empty.
  A_UTF16Char buffer[kPF_PlatDataPathUnits + 1] = {};
  if (in_data->utils == nullptr || in_data->utils->get_platform_data == nullptr) return {};
  in_data->utils->get_platform_data(in_data->effect_ref, PF_PlatData_RES_FILE_PATH_W, buffer);
  std::size_t units = 0;
  while (units < kPF_PlatDataPathUnits && buffer[units] != 0) ++units;
  // The length is given in bytes, 20 for 10 units, because UTF-16 text contains zero bytes that
  // would end a C string early.
  const std::string utf16(reinterpret_cast<const char*>(buffer), units * sizeof(A_UTF16Char));
  std::string utf8;
  ConvertToUTF8(utf16, CFStringEncoding{"UTF-16LE"}, utf8);
  return utf8;
}

}  // namespace

bool IsPremierePro(const PF_InData* in_data) { return in_data != nullptr && in_data->appl_id == kAppId_PremierePro; }

std::string GetResourcesPath(PF_InData* in_data) {
  const std::string bundle = IsPremierePro(in_data) ? PremiereBundlePath() : AfterEffectsPluginPath(in_data);
  return bundle + kResourcesSuffix;
}

std::string GET_PR_Localization() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return {};
  const std::string folder = std::string(home) + "/Library/Preferences/";

  static const std::regex kPreferenceFile("com.Adobe.Premiere Pro.(.*?).plist", std::regex::ECMAScript);
  std::error_code error;
  // With the error_code overload a folder that cannot be opened gives an empty range, so the
  // function returns empty text. Directory order is unspecified; with several matching files, the
  // first one visited that has a Language wins.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, kPreferenceFile)) continue;
    NSErrorRef unread;
    const NSDictionaryRef preferences = NSDictionary::dictionaryWithContentsOfFile(folder + name, &unread);
    if (!preferences) {
      if (IsStrayEntry(unread)) SayOnceThatFileIsIgnored(folder + name, unread->localizedDescription());
      continue;
    }
    if (auto language = preferences->stringForKey("Language")) return *language;
  }
  return {};
}

int GET_MAC_OS_version() {
  struct utsname name {};
  if (PlatformUname(&name) != 0) return 0;
  const std::string release = name.release;
  // "21.6.0" is cut to "21" and gives 21. Without a dot, find returns npos and the whole text is
  // kept; if it has no leading digits, value stays 0.
  const std::string major = release.substr(0, release.find('.'));
  int value = 0;
  std::from_chars(major.data(), major.data() + major.size(), value);
  return value;
}
