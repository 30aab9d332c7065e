/*
 * Turns files in the resources folder into images for the panel. The logo is read and decoded into
 * memory at once, while the icon is only wrapped as a file reference. A logo that fails to load
 * still yields an object, so callers test its size and not the pointer.
 */
#include "panel/MyUIImage.h"

#include <lodepng.h>

#include <sstream>

#include "foundation/LogSink.h"

MyUIImage* MYUIimage = nullptr;
MyImage_png* logo_img = nullptr;

namespace {

// Bound on a logo's decompressed image data: a few kilobytes of PNG could otherwise claim
// gigabytes (lodepng then fails with its error 109). Room for a million RGBA pixels.
constexpr std::size_t kMaxLogoDataBytes = std::size_t{4} << 20;

}  // namespace

MyUIImage::MyUIImage(const std::string& resources_path) { path = resources_path; }

std::unique_ptr<MyImage_png> MyUIImage::get_logoimage(const std::string& language) const {
  auto image = std::make_unique<MyImage_png>();
  const std::string file = path + (language == "zh_CN" ? kChineseLogoFile : kLogoFile);
  std::vector<unsigned char> pixels;
  unsigned width = 0;
  unsigned height = 0;
  std::vector<unsigned char> png;
  unsigned error = lodepng::load_file(png, file);
  if (error == 0) {
    lodepng::State state;
    // Has lodepng convert whatever colour type the file uses, so pixels holds width * height * 4
    // bytes: a 200 x 50 logo gives 40000.
    state.info_raw.colortype = LCT_RGBA;
    state.info_raw.bitdepth = 8;
    state.decoder.zlibsettings.max_output_size = kMaxLogoDataBytes;
    error = lodepng::decode(pixels, width, height, state, png);
  }
  // Covers both a failed read and a failed decode. The size is copied only past this point because
  // width and height may already be set when decoding fails.
  if (error != 0) {
    std::ostringstream line;
    line << "decoder error " << error << ": " << lodepng_error_text(error) << '\n';
    LogSinkWrite(line.str());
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
