#include "foundation/NSDictionary.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>

#include "PlistLimits.h"

namespace {

struct PlistDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

}  // namespace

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

  plist_t raw = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
  const PlistPtr root(raw);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return nullptr;

  auto dictionary = std::make_shared<NSDictionary>();
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(root.get(), &iter);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(root.get(), iter, &key, &value);
    if (key == nullptr) break;
    if (plist_get_node_type(value) == PLIST_STRING) {
      char* text = nullptr;
      plist_get_string_val(value, &text);
      if (text != nullptr) dictionary->strings_[key] = text;
      std::free(text);
    }
    std::free(key);
  }
  std::free(iter);
  return dictionary;
}

std::optional<std::string> NSDictionary::stringForKey(const std::string& key) const {
  const auto found = strings_.find(key);
  if (found == strings_.end()) return std::nullopt;
  return found->second;
}
