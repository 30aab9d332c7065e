/*
 * Gives effects the host profile's language tag through the application suite, cut to fit the
 * caller's fixed-size buffer.
 */
#include <algorithm>
#include <cstring>

#include "ae/suites.h"
#include "core/HostProfile.h"
#include "core/SuiteRegistry.h"
#include "suites/HostSuites.h"

namespace qm {

namespace {

PF_Err GetLanguage(A_char* lang_tag) {
  if (lang_tag == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  const std::string& language = CurrentHostProfile().language;
  // One byte is held back for the terminator, so a tag of kPF_AppLanguageLength or more characters
  // is cut short.
  const std::size_t length = std::min(language.size(), kPF_AppLanguageLength - 1);
  std::memcpy(lang_tag, language.data(), length);
  lang_tag[length] = '\0';
  return PF_Err_NONE;
}

const PF_AppSuite7 kAppSuite{GetLanguage};

}  // namespace

void RegisterAppSuite() { SuiteRegistry::Instance().Add(kPFAppSuite, kPFAppSuiteVersion7, &kAppSuite); }

}  // namespace qm
