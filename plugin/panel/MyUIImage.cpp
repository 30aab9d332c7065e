#include "panel/MyUIImage.h"

#include <lodepng.h>

#include <iostream>
#include <sstream>

MyUIImage* MYUIimage = nullptr;
MyImage_png* logo_img = nullptr;

MyUIImage::MyUIImage(const std::string& resources_path) { path = resources_path; }

std::unique_ptr<MyImage_png> MyUIImage::get_logoimage(const std::string& language) const {
  auto image = std::make_unique<MyImage_png>();
  const std::string file = path + (language == "zh_CN" ? kChineseLogoFile : kLogoFile);
  std::vector<unsigned char> pixels;
  unsigned width = 0;
  unsigned height = 0;
  const unsigned error = lodepng::decode(pixels, width, height, file, LCT_RGBA, 8);
  if (error != 0) {
    std::ostringstream line;
    line << "decoder error " << error << ": " << lodepng_error_text(error) << '\n';
    std::cout << line.str() << std::flush;
    return image;
  }
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  image->pixels = std::move(pixels);
  image->error = 0;
  return image;
}

NSImageRef MyUIImage::get_mac_ico() const {
  return NSImage::initByReferencingFile(NSString::stringWithUTF8String((path + kIconFile).c_str()));
}
