// Platform strings: text held as UTF-8, measured in UTF-16 code units as the platform does.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

class NSString {
 public:
  NSString() = default;
  explicit NSString(std::string utf8) : utf8_(std::move(utf8)) {}

  static NSString stringWithUTF8String(const char* utf8) { return NSString(utf8 != nullptr ? utf8 : ""); }

  const char* UTF8String() const { return utf8_.c_str(); }
  const std::string& utf8() const { return utf8_; }
  // Length in UTF-16 code units.
  std::size_t length() const;
  std::string description() const { return utf8_; }

  bool operator==(const NSString&) const = default;

 private:
  std::string utf8_;
};
