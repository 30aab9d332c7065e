/*
 * Looks up the photometric tag in a TIFF's first directory and throws when it says CMYK. The
 * parser sees the data only through a ReadAt callback, so one parser serves both a buffer in
 * memory and a file on disk; each CheckTiffColours overload supplies a reader that returns false
 * when the bytes are not there. Data that is not a TIFF, or is cut short, passes without an error.
 */
#include "TiffColours.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>

#include "Libav.h"
#include "VideoIO.h"

namespace qm::video {
namespace {

constexpr std::uint16_t kPhotometricTag = 262;
constexpr std::uint64_t kSeparated = 5;  // CMYK
// The entry count comes from the file and can be any 64-bit number in a big TIFF, so this bounds
// the loop.
constexpr std::uint64_t kMostEntries = 4096;

// Copies `size` bytes at `offset` into `out`; false past the end.
using ReadAt = std::function<bool(std::uint64_t offset, std::uint8_t* out, std::size_t size)>;

// The photometric interpretation stated in the first directory of a classic or big TIFF; nothing
// for other data or a directory that cannot be read.
std::optional<std::uint64_t> Photometric(const ReadAt& read) {
  std::uint8_t header[16];
  if (!read(0, header, 8)) return std::nullopt;
  const bool little = std::memcmp(header, "II", 2) == 0;
  if (!little && std::memcmp(header, "MM", 2) != 0) return std::nullopt;
  // Assembles a number in the file's byte order: 42 is stored as 2A 00 after "II" and as 00 2A
  // after "MM", and both give 42.
  const auto number = [little](const std::uint8_t* bytes, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint64_t{bytes[little ? i : size - 1 - i]} << (8 * i);
    return value;
  };
  const std::uint64_t version = number(header + 2, 2);
  if (version != 42 && version != 43) return std::nullopt;
  const bool big = version == 43;
  // Only a big TIFF has a 16-byte header, so the longer read waits until the version is known.
  if (big && !read(0, header, 16)) return std::nullopt;
  const int offset_size = big ? 8 : 4;
  const std::uint64_t directory = number(header + (big ? 8 : 4), offset_size);

  std::uint8_t count_bytes[8];
  const int count_size = big ? 8 : 2;
  if (!read(directory, count_bytes, static_cast<std::size_t>(count_size))) return std::nullopt;
  const std::uint64_t entries = number(count_bytes, count_size);
  // An entry is tag (2), type (2), count (4, or 8 when big) and value (4 or 8), which makes 12 or
  // 20 bytes with the value at 8 or 12.
  const std::size_t entry_size = big ? 20 : 12;
  for (std::uint64_t i = 0; i < std::min(entries, kMostEntries); ++i) {
    std::uint8_t entry[20];
    const std::uint64_t at = directory + static_cast<std::uint64_t>(count_size) + i * entry_size;
    if (!read(at, entry, entry_size)) return std::nullopt;
    if (number(entry, 2) != kPhotometricTag) continue;
    // A SHORT (3), or a LONG (4) from lenient writers, held in the entry itself.
    const std::uint64_t type = number(entry + 2, 2);
    const int value_at = big ? 12 : 8;
    // A SHORT fills the first two bytes of the value field in either byte order. Read as four
    // bytes, a big-endian 5 (00 05 00 00) would come out as 327680.
    if (type == 3) return number(entry + value_at, 2);
    if (type == 4) return number(entry + value_at, 4);
    return std::nullopt;
  }
  return std::nullopt;
}

void CheckColours(const ReadAt& read, const std::string& path) {
  // An empty optional equals no value, so a file without a readable tag is let through.
  if (Photometric(read) == kSeparated)
    throw VideoError(libav::Quoted(path) +
                     " is a CMYK TIFF, whose colours FFmpeg's decoder does not convert "
                     "right; convert it to RGB first");
}

}  // namespace

void CheckTiffColours(const std::uint8_t* data, std::size_t size, const std::string& path) {
  CheckColours(
      [&](std::uint64_t offset, std::uint8_t* out, std::size_t count) {
        // Subtracting after the first test avoids offset + count, which could wrap for a huge
        // offset taken from the data.
        if (offset > size || count > size - offset) return false;
        std::memcpy(out, data + offset, count);
        return true;
      },
      path);
}

void CheckTiffColours(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  CheckColours(
      [&](std::uint64_t offset, std::uint8_t* out, std::size_t count) {
        // A short read leaves the stream in a failed state in which later seeks and reads do
        // nothing, so each call clears it first. A file that did not open delivers no bytes, and
        // gcount() then makes the read fail.
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
        return file.gcount() == static_cast<std::streamsize>(count);
      },
      path);
}

}  // namespace qm::video
