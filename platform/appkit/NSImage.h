// Images referenced by file; the file is read only when the image is drawn.
#pragma once

#include <memory>
#include <string>

#include "foundation/NSString.h"

class NSImage;
using NSImageRef = std::shared_ptr<NSImage>;

class NSImage {
 public:
  // An image for the file at `path`. Whether the file exists is not checked here.
  static NSImageRef initByReferencingFile(const NSString& path);

  const std::string& filePath() const { return path_; }

 private:
  explicit NSImage(std::string path) : path_(std::move(path)) {}

  std::string path_;
};
