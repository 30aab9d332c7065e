/*
 * Finds suite tables by exact name and version under one mutex, and keeps a single total of
 * acquisitions for all suites. Effects hold a plain record of two function pointers, whose free
 * functions forward to the singleton. A table has to be added before it can be acquired or
 * released.
 */
#include "core/SuiteRegistry.h"

namespace qm {

namespace {

SPErr AcquireSuite(const char* name, int32_t version, const void** suite) {
  return SuiteRegistry::Instance().Acquire(name, version, suite);
}

SPErr ReleaseSuite(const char* name, int32_t version) { return SuiteRegistry::Instance().Release(name, version); }

SPBasicSuite basic_suite{AcquireSuite, ReleaseSuite};

}  // namespace

SuiteRegistry& SuiteRegistry::Instance() {
  static SuiteRegistry registry;
  return registry;
}

// Adding a name and version again replaces the table. Only the pointer is stored, so the table
// must outlive its use.
void SuiteRegistry::Add(const std::string& name, int32_t version, const void* table) {
  const std::lock_guard lock(mutex_);
  tables_[{name, version}] = table;
}

SPBasicSuite* SuiteRegistry::BasicSuite() { return &basic_suite; }

SPErr SuiteRegistry::Acquire(const char* name, int32_t version, const void** suite) {
  if (name == nullptr || suite == nullptr) return kSPSuiteNotFoundError;
  const std::lock_guard lock(mutex_);
  const auto found = tables_.find({name, version});
  if (found == tables_.end()) {
    *suite = nullptr;
    return kSPSuiteNotFoundError;
  }
  *suite = found->second;
  // Counted on success only: a failed lookup owes no release.
  ++outstanding_;
  return kSPNoError;
}

SPErr SuiteRegistry::Release(const char* name, int32_t version) {
  if (name == nullptr) return kSPSuiteNotFoundError;
  const std::lock_guard lock(mutex_);
  if (tables_.find({name, version}) == tables_.end()) return kSPSuiteNotFoundError;
  --outstanding_;
  return kSPNoError;
}

int SuiteRegistry::Outstanding() const {
  const std::lock_guard lock(mutex_);
  return outstanding_;
}

}  // namespace qm
