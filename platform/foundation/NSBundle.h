// Bundles: a folder "<Name>.plugin" (or any extension) holding Contents/Info.plist and the
// executable in Contents/MacOS/. A loaded bundle is one whose executable this process has loaded.
#pragma once

#include <memory>
#include <string>

class NSBundle;
using NSBundleRef = std::shared_ptr<NSBundle>;

class NSBundle {
 public:
  NSBundle(std::string bundlePath, std::string bundleIdentifier)
      : path_(std::move(bundlePath)), identifier_(std::move(bundleIdentifier)) {}

  // The loaded bundle whose CFBundleIdentifier is `identifier`, or null.
  static NSBundleRef bundleWithIdentifier(const std::string& identifier);
  // The bundle at `path` (its Info.plist read), or null when it has none.
  static NSBundleRef bundleWithPath(const std::string& path);

  const std::string& bundlePath() const { return path_; }
  const std::string& bundleIdentifier() const { return identifier_; }
  std::string resourcePath() const { return path_ + "/Contents/Resources"; }

 private:
  std::string path_;
  std::string identifier_;
};
