// The host's suite broker: suite tables by name and version, with a count of acquisitions
// not yet released.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "ae/basic_suite.h"

namespace qm {

class SuiteRegistry {
 public:
  static SuiteRegistry& Instance();

  void Add(const std::string& name, int32_t version, const void* table);
  // The broker handed to effects; its functions reach this registry.
  SPBasicSuite* BasicSuite();

  SPErr Acquire(const char* name, int32_t version, const void** suite);
  SPErr Release(const char* name, int32_t version);
  // Acquisitions of every suite minus releases.
  int Outstanding() const;

 private:
  SuiteRegistry() = default;

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int32_t>, const void*> tables_;
  int outstanding_ = 0;
};

}  // namespace qm
