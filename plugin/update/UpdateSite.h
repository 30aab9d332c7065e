// Where and how the update query asks.
#pragma once

#include <chrono>
#include <string>

inline constexpr const char* kUpdatePagePath = "/wp-json/wp/v2/pages?slug=";
// Bounds each connect, send and read; the whole request has kUpdateRequestDeadline
// (UpdateFetch.h).
inline constexpr std::chrono::seconds kUpdateRequestTimeout{5};

// "scheme://host[:port]" of the maker's site: the environment variable QUILLMATTE_UPDATE_BASE
// when it is set and not empty, otherwise the build's setting.
std::string UpdateSiteBase();
