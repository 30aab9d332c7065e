#include "foundation/NSDictionary.h"

#include <plist/plist.h>

#include <cstring>
#include <fstream>

#include "PlistLimits.h"

NSDictionaryRef NSDictionary::dictionaryWithContentsOfFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return nullptr;
  std::string bytes;
  char chunk[1 << 16];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > kPlistMaxBytes) return nullptr;
  }
  if (bytes.empty() || !PlistWithinLimits(bytes)) return nullptr;

  plist_t parsed = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsed);
  std::shared_ptr<void> root(parsed, plist_free);
  if (!root || plist_get_node_type(parsed) != PLIST_DICT) return nullptr;
  auto dictionary = std::make_shared<NSDictionary>();
  dictionary->root_ = std::move(root);
  return dictionary;
}

// Read through the string's pointer and length: the library's copying getters assert that a
// string holds no NUL, which a file may well contain. The text ends at the first NUL.
std::optional<std::string> NSDictionary::stringForKey(const std::string& key) const {
  const plist_t value = plist_dict_get_item(root_.get(), key.c_str());
  if (value == nullptr || plist_get_node_type(value) != PLIST_STRING) return std::nullopt;
  uint64_t length = 0;
  const char* text = plist_get_string_ptr(value, &length);
  if (text == nullptr) return std::nullopt;
  return std::string(text, strnlen(text, length));
}
