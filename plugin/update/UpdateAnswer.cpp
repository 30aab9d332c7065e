/*
 * Turns the body of the update page into either an offer or a sentence saying why there is none.
 * Nesting is checked first, then the text is parsed, then the expected members are looked up and
 * their types tested before anything is converted. Each failure is logged once, here or through
 * SayCheckFailed.
 */
#include "update/UpdateAnswer.h"

#include <sstream>

#include <nlohmann/json.hpp>

#include "foundation/LogSink.h"
#include "update/CheckFailure.h"
#include "update/JsonDepth.h"
#include "update/VisibleText.h"

namespace {

using nlohmann::json;

// Gives null for a non-object as well as for a missing name, so lookups can be chained without
// exceptions. The pointer refers into `object` and is valid only while that document lives.
const json* Member(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found != object.end() ? &*found : nullptr;
}

}  // namespace

std::variant<UpdateOffer, std::string> ReadUpdateAnswer(const std::string& body, const std::string& address) {
  const std::string answer = "the answer of " + address;
  // Runs before the parser so that a deep document is never built. With the limit of 64, a body of
  // 65 opening brackets is refused at byte 65.
  if (const auto byte = JsonNestingPastLimit(body)) {
    return SayCheckFailed(answer + " nests deeper than " + std::to_string(kMaxJsonDepth) + " levels (byte " +
                          std::to_string(*byte) + ")");
  }
  json pages;
  try {
    pages = json::parse(body);
  } catch (const json::parse_error& error) {
    std::ostringstream line;
    line << "解析发生错误parse error at byte " << error.byte << '\n';
    LogSinkWrite(line.str(), LogChannel::standard_error);
    // Returned without SayCheckFailed because the failure has just been logged to standard error.
    return answer + " is not JSON (parse error at byte " + std::to_string(error.byte) + ")";
  } catch (const json::out_of_range&) {
    LogSinkWrite("解析发生错误number out of range\n", LogChannel::standard_error);
    return answer + " is not usable JSON (a number beyond the range of a double)";
  }
  const json* acf = pages.is_array() && !pages.empty() ? Member(pages.front(), "acf") : nullptr;
  const json* version = acf != nullptr ? Member(*acf, "mac_version") : nullptr;
  const json* content = acf != nullptr ? Member(*acf, "mac_new_content") : nullptr;
  // Types are tested strictly: a version sent as the text "1.2" is refused, not converted. The get
  // calls below rely on this.
  if (version == nullptr || !version->is_number() || content == nullptr || !content->is_string()) {
    return SayCheckFailed(answer +
                          " has no first page with a number \"mac_version\" and a text "
                          "\"mac_new_content\" in its \"acf\"");
  }
  return UpdateOffer{version->get<double>(), VisibleText(content->get<std::string>())};
}
