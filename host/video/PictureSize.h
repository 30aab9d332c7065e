// Picture sizes read from file headers before anything is decoded, and the largest picture the
// host accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "VideoIO.h"

namespace qm::video {

// The largest side of a picture, in pixels: the largest layer an editor accepts.
inline constexpr std::int64_t kLargestPictureSide = 30000;

struct PictureSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The size a PNG (its IHDR chunk) or YUV4MPEG2 stream (its W and H) states at its start; nothing
// for other data.
std::optional<PictureSize> StatedPictureSize(const std::uint8_t* data, std::size_t size);

// The same for the first bytes of the file at `path`.
std::optional<PictureSize> StatedPictureSize(const std::string& path);

// Throws VideoError about input `path` when `size` is impossible (a side of 0 or less) or has a side
// beyond kLargestPictureSide.
void CheckPictureSize(PictureSize size, const std::string& path);

// Throws VideoError about input `path` when `size` has more pixels than `limit` allows.
void CheckPixelLimit(PictureSize size, const std::string& path, const PixelLimit& limit);

}  // namespace qm::video
