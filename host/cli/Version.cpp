/*
 * Assembles the version text from the product's version macro, the default bundle's Info.plist,
 * the network engine and the libraries. The library versions come from calls made at run time, so
 * they describe the libraries in use, not the headers.
 */
#include "cli/Version.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}
#include <opencv2/core/utility.hpp>

#include "core/Bundle.h"
#include "coreml/MLNetworkEngine.h"
#include "foundation/NSDictionary.h"

namespace qm {

#ifndef QUILLMATTE_VERSION
#error QUILLMATTE_VERSION must give the version of the product
#endif

namespace {

// FFmpeg packs major, minor and micro into one integer, with 8 bits each for the last two:
// 0x3C1F66 reads as 60.31.102.
std::string LibraryVersion(const char* name, unsigned version) {
  return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(version)) + "." +
         std::to_string(AV_VERSION_MINOR(version)) + "." + std::to_string(AV_VERSION_MICRO(version));
}

std::string BundleLine() {
  const std::string path = DefaultBundlePath();
  const NSDictionaryRef info = NSDictionary::dictionaryWithContentsOfFile(path + "/Contents/Info.plist");
  // A missing bundle becomes part of the text, not an error; a missing key below shows as "?".
  if (!info) return "bundle: none at " + path;
  return "bundle " + info->stringForKey("CFBundleName").value_or("?") + " " +
         info->stringForKey("CFBundleVersion").value_or("?") + " (" +
         info->stringForKey("CFBundleIdentifier").value_or("?") + ") at " + path;
}

}  // namespace

std::string VersionText() {
  // The macro is joined to its neighbours as a string literal, so it must be defined with quotes.
  return "quillmatte " QUILLMATTE_VERSION "\n" + BundleLine() + "\nnetwork engine: " + MLNetworkEngineInUse() +
         "\nOpenCV " + cv::getVersionString() + "\nFFmpeg " + av_version_info() + " (" +
         LibraryVersion("libavformat", avformat_version()) + ", " + LibraryVersion("libavcodec", avcodec_version()) +
         ", " + LibraryVersion("libswscale", swscale_version()) + ")\n";
}

}  // namespace qm
