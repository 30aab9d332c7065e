// Bounds checked before a property list is handed to the parser, whose reading and freeing
// recurse once per level of nesting and which copies an object for every reference to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::size_t kPlistMaxBytes = std::size_t{8} << 20;
inline constexpr int kPlistMaxDepth = 128;
inline constexpr std::uint64_t kPlistMaxValues = std::uint64_t{1} << 18;

// True when the list nests at most kPlistMaxDepth levels and holds at most kPlistMaxValues
// values once every reference is expanded. Binary lists ("bplist00") are walked through their
// object table; anything else is scanned as XML, counting elements, which may overestimate
// but never underestimates. A list whose structure cannot be followed is refused.
bool PlistWithinLimits(std::string_view bytes);
