/*
 * Replaces the alert presenter while the object lives and puts the previous one back at its end.
 * Each alert shown takes its answer from the script and leaves a record. The mutex guards both,
 * and atomics count the open prompts.
 */
#include "support/ScriptedPresenter.h"

#include "dispatch/dispatch.h"

ScriptedPresenter::ScriptedPresenter(std::deque<NSModalResponse> answers) : answers_(std::move(answers)) {
  previous_ = NSAlertSetPresenter([this](const NSAlert& alert) { return present(alert); });
}

ScriptedPresenter::~ScriptedPresenter() { NSAlertSetPresenter(std::move(previous_)); }

std::vector<ShownAlert> ScriptedPresenter::shown() const {
  const std::lock_guard lock(mutex_);
  return shown_;
}

NSModalResponse ScriptedPresenter::present(const NSAlert& alert) {
  const int open = ++open_;
  // Raises the maximum to open unless it is already as high; a failed exchange reloads most, so a
  // larger value set by another thread is not overwritten.
  for (int most = most_open_; open > most && !most_open_.compare_exchange_weak(most, open);) {
  }
  ShownAlert shown{alert.messageText().utf8(),
                   alert.informativeText().utf8(),
                   {},
                   alert.alertStyle(),
                   alert.icon() ? alert.icon()->filePath() : std::string(),
                   dispatch_is_main_thread()};
  for (const NSString& title : alert.buttons()) shown.buttons.push_back(title.utf8());
  NSModalResponse answer = NSModalResponseAbort;
  {
    const std::lock_guard lock(mutex_);
    shown_.push_back(std::move(shown));
    if (!answers_.empty()) {
      answer = answers_.front();
      if (answers_.size() > 1) answers_.pop_front();
    }
  }
  --open_;
  return answer;
}
