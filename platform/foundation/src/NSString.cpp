#include "foundation/NSString.h"

std::size_t NSString::length() const {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8_.size();) {
    const auto lead = static_cast<unsigned char>(utf8_[i]);
    const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    units += bytes == 4 ? 2 : 1;  // characters beyond the BMP take a surrogate pair
    i += bytes;
  }
  return units;
}
