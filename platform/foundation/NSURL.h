// File URLs.
#pragma once

#include <memory>
#include <string>
#include <utility>

class NSURL {
 public:
  explicit NSURL(std::string path) : path_(std::move(path)) {}

  static std::shared_ptr<NSURL> fileURLWithPath(std::string path) { return std::make_shared<NSURL>(std::move(path)); }

  const std::string& path() const { return path_; }
  std::string absoluteString() const { return "file://" + path_; }
  std::string description() const { return absoluteString(); }

 private:
  std::string path_;
};

using NSURLRef = std::shared_ptr<NSURL>;
