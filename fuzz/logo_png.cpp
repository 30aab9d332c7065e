// The logo strip's PNG in the bundle's resources, decoded by the panel's image loader.
#include "panel/MyUIImage.h"
#include "support/Scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scratch().Write(std::string("Contents/Resources/") + kLogoFile, data, size);
  const MyUIImage images((Scratch().path() / "Contents/Resources/").string());
  const auto logo = images.get_logoimage("en_US");
  Expect(logo->width >= 0 && logo->height >= 0, "the logo's size is not negative");
  Expect(logo->pixels.size() == static_cast<size_t>(logo->width) * static_cast<size_t>(logo->height) * 4,
         "the logo holds width x height RGBA pixels");
  return 0;
}
