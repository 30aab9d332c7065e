/*
 * Sizes a frame's buffer at four values a pixel and turns text into a checked frame range.
 */
#include <charconv>

#include "VideoIO.h"

namespace qm::video {

void Frame::Resize(int new_width, int new_height) {
  width = new_width;
  height = new_height;
  rgba.resize(static_cast<std::size_t>(new_width) * static_cast<std::size_t>(new_height) * 4);
}

FrameRange ParseFrameRange(std::string_view text) {
  const auto bad = [&] {
    return VideoError("frame range \"" + std::string(text) + "\" is not FIRST-LAST (0-based, e.g. 0-99)");
  };
  const auto number = [&](std::string_view digits) {
    std::int64_t value = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character it cannot use, so comparing its end is what refuses
    // "12x".
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 0) throw bad();
    return value;
  };
  const std::size_t dash = text.find('-');
  // "7" gives 7-7. "3--5" splits at the first dash and leaves "-5", refused as negative.
  const FrameRange range = dash == std::string_view::npos
                               ? FrameRange{number(text), number(text)}
                               : FrameRange{number(text.substr(0, dash)), number(text.substr(dash + 1))};
  if (range.first > range.last) throw bad();
  return range;
}

}  // namespace qm::video
