// The page opener of the tests: records the addresses instead of opening them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "appkit/NSWorkspace.h"

// The installed callback captures `this`, so the object cannot be copied and the destructor puts
// the previous opener back. The callback answers true, as if the page had opened. The mutex lets
// addresses arrive on one thread while opened() copies the list on another.
class RecordingOpener {
 public:
  RecordingOpener() {
    previous_ = NSWorkspaceSetOpener([this](const std::string& address) {
      const std::lock_guard lock(mutex_);
      opened_.push_back(address);
      return true;
    });
  }
  ~RecordingOpener() { NSWorkspaceSetOpener(std::move(previous_)); }
  RecordingOpener(const RecordingOpener&) = delete;
  RecordingOpener& operator=(const RecordingOpener&) = delete;

  std::vector<std::string> opened() const {
    const std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  NSWorkspaceOpener previous_;
};
