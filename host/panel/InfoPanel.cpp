/*
 * One process-wide object holds the latest three lines and the count of writes, both guarded by
 * one mutex.
 */
#include "panel/InfoPanel.h"

namespace qm {

InfoPanel& InfoPanel::Instance() {
  static InfoPanel panel;
  return panel;
}

void InfoPanel::Show(const char* line1, const char* line2, const char* line3) {
  const std::lock_guard lock(mutex_);
  lines_ = {line1 != nullptr ? line1 : "", line2 != nullptr ? line2 : "", line3 != nullptr ? line3 : ""};
  ++writes_;
}

// Returns a copy made under the lock; a Show may still fall between this call and Writes.
std::array<std::string, 3> InfoPanel::Lines() const {
  const std::lock_guard lock(mutex_);
  return lines_;
}

int InfoPanel::Writes() const {
  const std::lock_guard lock(mutex_);
  return writes_;
}

}  // namespace qm
