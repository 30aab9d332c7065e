// The alert presenter of the tests: answers each alert from a script and keeps what it showed.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "appkit/NSAlert.h"

struct ShownAlert {
  std::string message;
  std::string informative;
  std::vector<std::string> buttons;
  NSAlertStyle style = NSAlertStyleWarning;
  std::string icon_path;
  bool on_main_thread = false;
};

class ScriptedPresenter {
 public:
  // Installs itself; the answers are used in order, the last one again when they run out.
  explicit ScriptedPresenter(std::deque<NSModalResponse> answers);
  ~ScriptedPresenter();

  std::vector<ShownAlert> shown() const;
  // The most prompts that were open at the same moment.
  int most_open_at_once() const { return most_open_; }

 private:
  NSModalResponse present(const NSAlert& alert);

  mutable std::mutex mutex_;
  std::deque<NSModalResponse> answers_;
  std::vector<ShownAlert> shown_;
  std::atomic<int> open_{0};
  std::atomic<int> most_open_{0};
  NSAlertPresenter previous_;
};
