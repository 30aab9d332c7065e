#include "update/UpdateAnswer.h"

#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

const json* Member(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found != object.end() ? &*found : nullptr;
}

}  // namespace

std::optional<UpdateOffer> ReadUpdateAnswer(const std::string& body) {
  json pages;
  try {
    pages = json::parse(body);
  } catch (const json::parse_error& error) {
    std::ostringstream line;
    line << "解析发生错误parse error at byte " << error.byte << '\n';
    std::cerr << line.str() << std::flush;
    return std::nullopt;
  }
  if (!pages.is_array() || pages.empty()) return std::nullopt;
  const json* acf = Member(pages.front(), "acf");
  if (acf == nullptr) return std::nullopt;
  const json* version = Member(*acf, "mac_version");
  const json* content = Member(*acf, "mac_new_content");
  if (version == nullptr || !version->is_number() || content == nullptr || !content->is_string()) {
    return std::nullopt;
  }
  return UpdateOffer{version->get<double>(), content->get<std::string>()};
}
