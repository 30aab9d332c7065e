/*
 * Reads a picture's size from the first bytes of a PNG or YUV4MPEG2 file and tests sizes against
 * the host's limits, without involving a decoder. The file overload hands its bytes to the memory
 * overload, which recognises the format by its fixed start. A size that is stated but unreadable
 * comes out as 0, which CheckPictureSize then refuses as impossible.
 */
#include "PictureSize.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "Libav.h"
#include "VideoIO.h"

namespace qm::video {
namespace {

constexpr std::uint8_t kPngStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
constexpr std::string_view kY4mStart = "YUV4MPEG2 ";
constexpr std::size_t kHeaderBytes = 256;  // enough for either header

// The first byte is widened before its shift, so a top bit that is set cannot make the result
// negative. Bytes 0, 0, 7, 128 give 7 x 256 + 128 = 1920.
std::int64_t BigEndian32(const std::uint8_t* bytes) {
  return (std::int64_t{bytes[0]} << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
}

// The W and H parameters of a YUV4MPEG2 header line; missing ones read as 0.
std::optional<PictureSize> Y4mSize(std::string_view header) {
  // Cut at the line's end, so that frame data is not taken for parameters. "W1920 H1080 F25:1"
  // gives 1920 x 1080.
  header = header.substr(0, header.find('\n'));
  PictureSize size;
  for (std::size_t start = 0; start < header.size();) {
    const std::size_t end = std::min(header.find(' ', start), header.size());
    const std::string_view token = header.substr(start, end - start);
    std::int64_t* side = token.starts_with('W') ? &size.width : token.starts_with('H') ? &size.height : nullptr;
    // from_chars leaves the side untouched when there are no digits or the number overflows, so it
    // stays 0.
    if (side) std::from_chars(token.data() + 1, token.data() + token.size(), *side);
    start = end + 1;
  }
  return size;
}

}  // namespace

std::optional<PictureSize> StatedPictureSize(const std::uint8_t* data, std::size_t size) {
  // The fixed start is 16 bytes long and the two 4-byte sides follow it, hence at least 24 bytes
  // before they are read.
  if (size >= sizeof kPngStart + 8 && std::memcmp(data, kPngStart, sizeof kPngStart) == 0)
    return PictureSize{BigEndian32(data + 16), BigEndian32(data + 20)};
  const std::string_view text(reinterpret_cast<const char*>(data), std::min(size, kHeaderBytes));
  if (text.starts_with(kY4mStart)) return Y4mSize(text.substr(kY4mStart.size()));
  return std::nullopt;
}

std::optional<PictureSize> StatedPictureSize(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> header(kHeaderBytes);
  file.read(header.data(), static_cast<std::streamsize>(header.size()));
  // A short file fails the read, yet gcount still tells how many bytes arrived; it is 0 for a file
  // that did not open.
  return StatedPictureSize(reinterpret_cast<const std::uint8_t*>(header.data()),
                           static_cast<std::size_t>(file.gcount()));
}

void CheckPictureSize(PictureSize size, const std::string& path) {
  const std::string text = std::to_string(size.width) + "x" + std::to_string(size.height);
  if (size.width <= 0 || size.height <= 0)
    throw VideoError(libav::Quoted(path) + " has an impossible frame size " + text);
  // The limit itself is allowed: a side of 30000 passes and 30001 does not.
  if (size.width > kLargestPictureSide || size.height > kLargestPictureSide)
    throw VideoError(libav::Quoted(path) + " has pictures of " + text +
                     " pixels, larger than the largest an editor accepts (" + std::to_string(kLargestPictureSide) +
                     " x " + std::to_string(kLargestPictureSide) + ")");
}

void CheckPixelLimit(PictureSize size, const std::string& path, const PixelLimit& limit) {
  // Sides that have passed CheckPictureSize multiply to at most 900,000,000, far within 64 bits.
  if (size.width * size.height > limit.largest_pixels)
    throw VideoError(libav::Quoted(path) + " has pictures of " + std::to_string(size.width) + "x" +
                     std::to_string(size.height) + " pixels, more than the " + std::to_string(limit.largest_pixels) +
                     " " + limit.role + " may have");
}

}  // namespace qm::video
