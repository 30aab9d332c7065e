// JSON read from outside (the skipped-version store, the update answer) is parsed only when its
// arrays and objects nest at most kMaxJsonDepth deep: copying and writing a document recurse
// once per level.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

inline constexpr std::size_t kMaxJsonDepth = 64;

// The 1-based byte at which the text's nesting first goes past `max_depth` (the top-level
// array or object is level 1); nothing when it stays within. Brackets inside strings do not
// count.
std::optional<std::size_t> JsonNestingPastLimit(std::string_view text, std::size_t max_depth = kMaxJsonDepth);
