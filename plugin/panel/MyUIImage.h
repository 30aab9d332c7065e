// Loader of the panel's images: the logo strip of the host's language and the prompt's icon,
// all from the bundle's resources folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "appkit/NSImage.h"

// A decoded image: 8-bit RGBA with straight alpha, rows top to bottom, width * 4 bytes each.
struct MyImage_png {
  std::vector<unsigned char> pixels;
  int32_t width = 0;
  int32_t height = 0;
  unsigned error = 0;
};

class MyUIImage {
 public:
  // `resources_path` ends in "/Contents/Resources/"; file names are appended to it.
  explicit MyUIImage(const std::string& resources_path);

  // The logo for `language` ("zh_CN" has its own; every other code gets the English one).
  // A file that cannot be decoded logs "decoder error N: text" and gives a 0 x 0 image.
  std::unique_ptr<MyImage_png> get_logoimage(const std::string& language) const;
  // The prompt's icon, referenced by file (a missing file is not detected here).
  NSImageRef get_mac_ico() const;

  std::string path;
};

inline constexpr const char* kLogoFile = "Lumafair_logo.png";
inline constexpr const char* kChineseLogoFile = "Lumafair_zh_CN_logo.png";
inline constexpr const char* kIconFile = "Lumafairico.png";

// Created by global setup and never freed.
extern MyUIImage* MYUIimage;
extern MyImage_png* logo_img;
