// What `--background SPEC` asks for: a colour ("#RRGGBB" or a name), the input itself blurred
// ("blur" or "blur:RADIUS"), or a picture or clip file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

struct BackgroundSpec {
  enum class Kind { kColour, kBlur, kFile };
  Kind kind = Kind::kColour;
  std::array<std::uint16_t, 3> colour{};  // 16-bit sRGB, with kColour
  int radius = 0;                         // pixels, with kBlur
  std::string path;                       // with kFile
};

inline constexpr int kDefaultBlurRadius = 40;
inline constexpr int kLargestBlurRadius = 1000;

// Parses SPEC. A text that is neither a colour nor a blur names a file, which must exist (an image
// sequence's pattern is checked when it is opened). Throws
// HostError (usage) naming the forms SPEC may take.
BackgroundSpec ParseBackground(std::string_view spec);

}  // namespace qm
