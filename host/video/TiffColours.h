// TIFF pictures whose colours FFmpeg's decoder gets wrong, found from their first directory before
// anything decodes them: CMYK ("separated") ones, whose 16-bit samples it reads as RGBA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qm::video {

// Throws VideoError about input `path` when `data` (a whole file) is a CMYK TIFF.
void CheckTiffColours(const std::uint8_t* data, std::size_t size, const std::string& path);

// The same for the file at `path`, reading only its header and first directory.
void CheckTiffColours(const std::string& path);

}  // namespace qm::video
