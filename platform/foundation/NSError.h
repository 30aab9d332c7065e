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

// Codes of the Cocoa error domain that the file and property-list readers report.
inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr long NSFileReadUnknownError = 256;  // also: not a regular file
inline constexpr long NSFileReadNoPermissionError = 257;
inline constexpr long NSFileReadNoSuchFileError = 260;
inline constexpr long NSFileReadTooLargeError = 263;
inline constexpr long NSPropertyListReadCorruptError = 3840;

// Sets *error when the caller asked for one (error may be null).
inline void NSErrorAssign(NSErrorRef* error, NSErrorRef value) {
  if (error != nullptr) *error = std::move(value);
}
