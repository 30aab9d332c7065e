// Reading the update page's answer: a JSON array whose first page holds
// "acf": {"mac_version": number, "mac_new_content": string}.
#pragma once

#include <optional>
#include <string>

struct UpdateOffer {
  double version = 0;
  std::string content;
};

// The offer in `body`. Nothing when the body is not JSON (logged to standard error with the
// byte where parsing failed) or has another shape (quietly).
std::optional<UpdateOffer> ReadUpdateAnswer(const std::string& body);
