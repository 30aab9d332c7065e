// A look at a property list's shape before it is parsed: the parser recurses once per level
// and copies an object once per reference to it, so a list that nests too deep or refers to
// shared objects too often is refused unparsed.
#pragma once

#include <cstddef>
#include <string_view>

// Arrays and dictionaries within one another, the top-level one counting as 1.
inline constexpr std::size_t kMaxPlistDepth = 64;
// Objects of the parsed tree, every reference to a shared object counting anew.
inline constexpr std::size_t kMaxPlistObjects = std::size_t{1} << 18;

// True when `bytes`, a binary ("bplist00") or XML property list, stays within both limits.
// A list whose structure cannot be followed (offsets out of range, a reference cycle,
// unbalanced tags) is refused too.
bool PlistShapeWithinLimits(std::string_view bytes, std::size_t max_depth = kMaxPlistDepth,
                            std::size_t max_objects = kMaxPlistObjects);
