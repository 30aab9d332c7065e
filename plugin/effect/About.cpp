/*
 * Builds the about text from product name, version and description and puts it into return_msg
 * through the host's sprintf.
 */
#include <cstdio>

#include "ae/suites.h"
#include "effect/Handlers.h"
#include "effect/SuiteScope.h"
#include "effect/Version.h"

namespace {

constexpr const char* kProductName = "Quillmatte";
constexpr const char* kDescription =
    "Use artificial intelligence to quickly and accurately separate the subject and background in the video. \n"
    " More products " QUILLMATTE_VENDOR_SITE;

}  // namespace

PF_Err About(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[], PF_LayerDef* /*output*/) {
  const SuiteScope<PF_ANSICallbacksSuite1> ansi(in_data, out_data, kPFANSISuite, kPFANSISuiteVersion1);
  // Formatted bounded first, so the host's sprintf never writes past the message field.
  char text[sizeof out_data->return_msg];
  // The buffer has the size of return_msg and snprintf counts the terminator within it, so an
  // overlong text is cut at the end. The carriage return separates the title from the description.
  std::snprintf(text, sizeof text, "%s, v%d.%d\r%s", kProductName, static_cast<int>(kMajorVersion),
                static_cast<int>(kMinorVersion), kDescription);
  ansi->sprintf(out_data->return_msg, "%s", text);
  return PF_Err_NONE;
}
