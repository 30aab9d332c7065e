/*
 * Turns the option's text into a BackgroundSpec by trying the forms in a fixed order: a leading #,
 * then blur, then the colour names, and last a file. The order settles ambiguous texts: a file
 * called red is reached only through a path such as ./red. Refusals go through Refuse, which
 * throws, so a returned spec has passed the checks of its form.
 */
#include "finish/BackgroundSpec.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <utility>

#include "core/HostError.h"

namespace qm {

namespace {

struct NamedColour {
  std::string_view name;
  std::uint32_t rgb;
};

// The basic colour names of CSS, with "grey" beside "gray".
constexpr NamedColour kNamedColours[] = {
    {"black", 0x000000},  {"silver", 0xc0c0c0}, {"gray", 0x808080},   {"grey", 0x808080},    {"white", 0xffffff},
    {"maroon", 0x800000}, {"red", 0xff0000},    {"purple", 0x800080}, {"fuchsia", 0xff00ff}, {"green", 0x008000},
    {"lime", 0x00ff00},   {"olive", 0x808000},  {"yellow", 0xffff00}, {"navy", 0x000080},    {"blue", 0x0000ff},
    {"teal", 0x008080},   {"aqua", 0x00ffff},
};

// Multiplying by 257 maps both ends of the range exactly: 255 becomes 65535, 0 stays 0, and 0x80
// becomes 32896.
std::array<std::uint16_t, 3> From8Bit(std::uint32_t rgb) {
  return {static_cast<std::uint16_t>(((rgb >> 16) & 0xff) * 257), static_cast<std::uint16_t>(((rgb >> 8) & 0xff) * 257),
          static_cast<std::uint16_t>((rgb & 0xff) * 257)};
}

[[noreturn]] void Refuse(std::string_view spec, std::string_view why) {
  throw HostError("--background \"" + std::string(spec) + "\": " + std::string(why) +
                      "; give #RRGGBB, a colour name, blur[:RADIUS] or a picture or video file",
                  ExitStatus::kUsage);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

BackgroundSpec Colour(std::string_view spec) {
  const std::string_view hex = spec.substr(1);
  std::uint32_t rgb = 0;
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), rgb, 16);
  // from_chars stops at the first character it cannot use and still reports success, so the end
  // pointer is compared too: "#12345g" parses five digits and is refused here.
  if (hex.size() != 6 || error != std::errc() || end != hex.data() + hex.size() ||
      !std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c); })) {
    Refuse(spec, "a colour is # and six hexadecimal digits");
  }
  return {BackgroundSpec::Kind::kColour, From8Bit(rgb), 0, ""};
}

// Expects "blur" or a text starting with "blur:", in any letter case. Four characters therefore
// mean no radius was given, and the digits start at index 5; "blur:" alone leaves them empty and
// is refused.
BackgroundSpec Blur(std::string_view spec) {
  if (spec.size() == 4) return {BackgroundSpec::Kind::kBlur, {}, kDefaultBlurRadius, ""};
  const std::string_view digits = spec.substr(5);
  int radius = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), radius);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || radius < 1 ||
      radius > kLargestBlurRadius) {
    Refuse(spec, "the blur's radius is a whole number of pixels from 1 to " + std::to_string(kLargestBlurRadius));
  }
  return {BackgroundSpec::Kind::kBlur, {}, radius, ""};
}

}  // namespace

BackgroundSpec ParseBackground(std::string_view spec) {
  if (spec.empty()) Refuse(spec, "empty");
  if (spec.front() == '#') return Colour(spec);
  // Lower case serves the matching only; a file's path below keeps the case it was given in.
  const std::string lower = Lower(spec);
  if (lower == "blur" || lower.rfind("blur:", 0) == 0) return Blur(spec);
  for (const NamedColour& named : kNamedColours) {
    if (named.name == lower) return {BackgroundSpec::Kind::kColour, From8Bit(named.rgb), 0, ""};
  }
  // An image sequence's pattern (bg_%04d.png) is checked when it is opened.
  std::error_code error;
  const bool pattern = spec.find('%') != std::string_view::npos;
  // With an error code the lookup answers false instead of throwing, so an unreadable path ends in
  // the same refusal as a missing one.
  if (!pattern && !std::filesystem::is_regular_file(std::filesystem::path(spec), error)) {
    Refuse(spec, "no such colour name or file");
  }
  return {BackgroundSpec::Kind::kFile, {}, 0, std::string(spec)};
}

}  // namespace qm
