// The translation object: program texts are Chinese and serve as their own keys; every host
// language but "zh_CN" sees English.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "foundation/NSString.h"

class Myi18 {
 public:
  Myi18();

  // The text for `key` in the current language; the key itself when no table has it.
  std::string tr(std::string key) const;
  // The same text as a platform string.
  NSString tr_ns(std::string key) const;
  // The same text as a malloc'ed, NUL-terminated C string in the host application's text
  // encoding (owned by the caller); null when the text cannot be represented in it.
  char* tr_ui(std::string key) const;

  std::string language;  // host form: "zh_CN", "en_US", ...
  nlohmann::json tables;
};

// Created at load time, before any host call; never destroyed.
extern Myi18* myi18;
