// Property-list dictionaries read from files (binary or XML property lists).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/NSError.h"

class NSDictionary;
using NSDictionaryRef = std::shared_ptr<NSDictionary>;

class NSDictionary {
 public:
  // The dictionary at the file's top level; null, with *error saying why when error is given,
  // when the file is missing or unreadable, is not a regular file, is larger than
  // kMaxSettingsFileBytes (NSFileReadTooLargeError), is not a property list, nests deeper than
  // kMaxPlistDepth (NSPropertyListReadCorruptError) or is not a dictionary.
  static NSDictionaryRef dictionaryWithContentsOfFile(const std::string& path, NSErrorRef* error = nullptr);

  // The value of `key` when it is a string, up to its first NUL.
  std::optional<std::string> stringForKey(const std::string& key) const;

 private:
  std::map<std::string, std::string> strings_;
};
