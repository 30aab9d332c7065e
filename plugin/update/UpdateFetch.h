// One GET of the update page, bounded in size and in time.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// Far above any real answer (a page list of a few kilobytes); a larger one is refused.
inline constexpr std::size_t kMaxUpdateAnswerBytes = std::size_t{1} << 20;
// For the whole request, connecting and every read included.
inline constexpr std::chrono::seconds kUpdateRequestDeadline{30};

struct UpdateRequestLimits {
  std::size_t max_body = kMaxUpdateAnswerBytes;
  std::chrono::milliseconds deadline = kUpdateRequestDeadline;
};

struct FetchedPage {
  std::string body;     // the answer's body when the site answered 200 within the limits
  std::string failure;  // otherwise why not, in English; already said on the log
};

// Asks `base` (scheme://host[:port]) for `path`. A request that gets no response logs
// "HTTP error: " and the HTTP library's name for the error; a status other than 200, a body
// larger than the limit and a request still running at the deadline each log one line naming
// the address. Throws what the HTTP library throws for an unusable base address.
FetchedPage FetchUpdatePage(const std::string& base, const std::string& path, const UpdateRequestLimits& limits = {});
