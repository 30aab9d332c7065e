// Error objects: what failed, as a domain, a code and a readable description.
#pragma once

#include <memory>
#include <string>
#include <utility>

class NSError {
 public:
  NSError(std::string domain, long code, std::string localizedDescription)
      : domain_(std::move(domain)), code_(code), description_(std::move(localizedDescription)) {}

  static std::shared_ptr<NSError> errorWithDomain(std::string domain, long code, std::string localizedDescription) {
    return std::make_shared<NSError>(std::move(domain), code, std::move(localizedDescription));
  }

  const std::string& domain() const { return domain_; }
  long code() const { return code_; }
  const std::string& localizedDescription() const { return description_; }
  // Text shown by NSLog's %@.
  std::string description() const;

 private:
  std::string domain_;
  long code_;
  std::string description_;
};

using NSErrorRef = std::shared_ptr<NSError>;

// Sets *error when the caller asked for one (error may be null).
inline void NSErrorAssign(NSErrorRef* error, NSErrorRef value) {
  if (error != nullptr) *error = std::move(value);
}
