/*
 * Turns a property-list file into a flat map of its top-level strings, dropping values of other
 * types. Bytes pass through a bounded read, a shape check and then the parser, and the first stage
 * to refuse sets the error and returns null. The parsed tree lives only during the load; lookups
 * afterwards use the copied strings.
 */
#include "foundation/NSDictionary.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>

#include "PlistShape.h"
#include "foundation/BoundedFile.h"

namespace {

struct PlistDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

long ReadErrorCode(FileReadStatus status) {
  switch (status) {
    case FileReadStatus::kMissing:
      return NSFileReadNoSuchFileError;
    case FileReadStatus::kUnreadable:
      return NSFileReadNoPermissionError;
    case FileReadStatus::kTooLarge:
      return NSFileReadTooLargeError;
    default:
      return NSFileReadUnknownError;
  }
}

NSErrorRef Corrupt(const std::string& why) {
  return NSError::errorWithDomain(NSCocoaErrorDomain, NSPropertyListReadCorruptError, why);
}

}  // namespace

NSDictionaryRef NSDictionary::dictionaryWithContentsOfFile(const std::string& path, NSErrorRef* error) {
  const FileRead file = ReadBoundedFile(path);
  if (file.status != FileReadStatus::kRead) {
    NSErrorAssign(
        error, NSError::errorWithDomain(NSCocoaErrorDomain, ReadErrorCode(file.status), DescribeFileRead(file.status)));
    return nullptr;
  }
  // Has to run before the parse: the library recurses once per nesting level, so a very deep list
  // could exhaust the stack inside it.
  if (!PlistShapeWithinLimits(file.bytes)) {
    NSErrorAssign(error, Corrupt("nested deeper than " + std::to_string(kMaxPlistDepth) +
                                 " levels, holding too many objects, or damaged"));
    return nullptr;
  }
  plist_t raw = nullptr;
  plist_from_memory(file.bytes.data(), static_cast<uint32_t>(file.bytes.size()), &raw);
  // Takes ownership at once so that every return below frees the tree; a failed parse leaves raw
  // null, which the next test catches.
  const PlistPtr root(raw);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
    NSErrorAssign(error, Corrupt("not a property-list dictionary"));
    return nullptr;
  }

  auto dictionary = std::make_shared<NSDictionary>();
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(root.get(), &iter);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(root.get(), iter, &key, &value);
    // A null key marks the end. Each key is a copy freed below, while value still belongs to root
    // and must not be freed.
    if (key == nullptr) break;
    // Read through the string's pointer and length: the library's copying getter asserts that a
    // string holds no NUL, which a file may well contain. The text ends at the first NUL.
    if (plist_get_node_type(value) == PLIST_STRING) {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(value, &length);
      if (text != nullptr) dictionary->strings_[key] = std::string(text, strnlen(text, length));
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
