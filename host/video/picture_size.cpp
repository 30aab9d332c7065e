/*
 * Reads the width and height that a PNG or YUV4MPEG2 file states in its first bytes, without
 * decoding a picture, and throws VideoError for sizes outside given limits. The path overload
 * loads at most kHeaderBytes and hands them to the byte overload, which tells the formats apart by
 * how the data starts. Reading a size does not check it; the two check functions do that
 * separately.
 */
#include "picture_size.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "libav.h"
#include "video_io.h"

namespace qm::video {
namespace {

constexpr std::uint8_t kPngStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
constexpr std::string_view kY4mStart = "YUV4MPEG2 ";
constexpr std::size_t kHeaderBytes = 256;  // enough for either header

// The first byte is widened to 64 bits before its shift, so a set top bit gives a large positive
// number: 80 00 00 00 reads as 2147483648.
std::int64_t big_endian_32(const std::uint8_t* bytes) {
  return (std::int64_t{bytes[0]} << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
}

// The W and H parameters of a YUV4MPEG2 header line; missing ones read as 0.
std::optional<PictureSize> y4m_size(std::string_view header) {
  header = header.substr(0, header.find('\n'));
  PictureSize size;
  for (std::size_t start = 0; start < header.size();) {
    const std::size_t end = std::min(header.find(' ', start), header.size());
    const std::string_view token = header.substr(start, end - start);
    std::int64_t* side = token.starts_with('W') ? &size.width : token.starts_with('H') ? &size.height : nullptr;
    // The number starts after the letter, so "W1920" gives 1920. Text that is not a number leaves
    // the side unchanged, and a repeated parameter overwrites the earlier value.
    if (side) std::from_chars(token.data() + 1, token.data() + token.size(), *side);
    start = end + 1;
  }
  return size;
}

}  // namespace

std::optional<PictureSize> stated_picture_size(const std::uint8_t* data, std::size_t size) {
  // The 16 compared bytes are followed by four for the width and four for the height, so 24 must
  // be present.
  if (size >= sizeof kPngStart + 8 && std::memcmp(data, kPngStart, sizeof kPngStart) == 0)
    return PictureSize{big_endian_32(data + 16), big_endian_32(data + 20)};
  const std::string_view text(reinterpret_cast<const char*>(data), std::min(size, kHeaderBytes));
  if (text.starts_with(kY4mStart)) return y4m_size(text.substr(kY4mStart.size()));
  return std::nullopt;
}

std::optional<PictureSize> stated_picture_size(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> header(kHeaderBytes);
  // A short file gives a smaller gcount, and one that cannot be opened gives 0, which ends as
  // nullopt.
  file.read(header.data(), static_cast<std::streamsize>(header.size()));
  return stated_picture_size(reinterpret_cast<const std::uint8_t*>(header.data()),
                             static_cast<std::size_t>(file.gcount()));
}

void check_picture_size(PictureSize size, const std::string& path) {
  const std::string text = std::to_string(size.width) + "x" + std::to_string(size.height);
  if (size.width <= 0 || size.height <= 0)
    throw VideoError(libav::quoted(path) + " has an impossible frame size " + text);
  if (size.width > kLargestPictureSide || size.height > kLargestPictureSide)
    throw VideoError(libav::quoted(path) + " has pictures of " + text + " pixels, larger than the largest an editor accepts (" +
                     std::to_string(kLargestPictureSide) + " x " + std::to_string(kLargestPictureSide) + ")");
}

void check_pixel_limit(PictureSize size, const std::string& path, const PixelLimit& limit) {
  if (size.width * size.height > limit.largest_pixels)
    throw VideoError(libav::quoted(path) + " has pictures of " + std::to_string(size.width) + "x" +
                     std::to_string(size.height) + " pixels, more than the " + std::to_string(limit.largest_pixels) +
                     " " + limit.role + " may have");
}

}  // namespace qm::video
