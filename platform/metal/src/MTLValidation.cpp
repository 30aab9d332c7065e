/*
 * Keeps a process-wide validation switch and the handler for validation messages. Reports are
 * dropped while the switch is off; otherwise they go to the handler, or to standard error when
 * none is set.
 */
#include "metal/MTLValidation.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <utility>

namespace {

std::atomic<bool>& enabledFlag() {
  // The environment is read once, on first use: "1" turns validation on, "true" does not.
  static std::atomic<bool> enabled = [] {
    const char* value = std::getenv("MTL_DEBUG_LAYER");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return enabled;
}

struct Reporter {
  std::mutex mutex;
  MTLValidationHandler handler;
};

Reporter& reporter() {
  static Reporter instance;
  return instance;
}

}  // namespace

bool MTLValidationEnabled() { return enabledFlag().load(std::memory_order_relaxed); }

void MTLSetValidationEnabled(bool enabled) { enabledFlag().store(enabled, std::memory_order_relaxed); }

void MTLSetValidationHandler(MTLValidationHandler handler) {
  Reporter& r = reporter();
  const std::lock_guard lock(r.mutex);
  r.handler = std::move(handler);
}

void MTLValidationReport(const std::string& message) {
  if (!MTLValidationEnabled()) return;
  Reporter& r = reporter();
  // The lock stays held while the handler runs, so a handler must not report or set a handler
  // itself.
  const std::lock_guard lock(r.mutex);
  if (r.handler) {
    r.handler(message);
  } else {
    std::cerr << "Metal validation: " << message << std::endl;
  }
}
