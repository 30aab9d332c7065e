// Property-list dictionaries read from files (binary or XML property lists).
#pragma once

#include <memory>
#include <optional>
#include <string>

class NSDictionary;
using NSDictionaryRef = std::shared_ptr<NSDictionary>;

class NSDictionary {
 public:
  // The dictionary at the file's top level; null when the file is missing, unreadable, not a
  // property list or not a dictionary, and when it is larger than 8 MiB, nests deeper than 128
  // levels or holds more than 2^18 values (src/PlistLimits.h).
  static NSDictionaryRef dictionaryWithContentsOfFile(const std::string& path);

  // The value of `key` when it is a string, up to its first NUL.
  std::optional<std::string> stringForKey(const std::string& key) const;

 private:
  std::shared_ptr<void> root_;  // the parsed list's top dictionary
};
