// Reading the update page's answer: a JSON array whose first page holds
// "acf": {"mac_version": number, "mac_new_content": string}.
#pragma once

#include <string>
#include <variant>

struct UpdateOffer {
  double version = 0;
  std::string content;  // made visible: no control characters or terminal escapes
};

// The offer in `body`, or why there is none, in English (`address` names the answer). A body
// that is not JSON is logged to standard error with the byte where parsing failed; one nested
// deeper than kMaxJsonDepth or of another shape is logged to standard output.
std::variant<UpdateOffer, std::string> ReadUpdateAnswer(const std::string& body, const std::string& address);
