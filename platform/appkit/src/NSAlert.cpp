/*
 * Keeps one process-wide presenter and passes alerts to it.
 */
#include "appkit/NSAlert.h"

#include "Installed.h"

namespace {

Installed<NSAlertPresenter>& Presenter() {
  static auto* const presenter = new Installed<NSAlertPresenter>();  // never destroyed
  return *presenter;
}

}  // namespace

NSAlertPresenter NSAlertSetPresenter(NSAlertPresenter presenter) { return Presenter().exchange(std::move(presenter)); }

NSModalResponse NSAlert::runModal() const {
  // Calling a copy means the lock is not held while the alert is up, so the presenter may itself
  // install another.
  const NSAlertPresenter presenter = Presenter().get();
  return presenter ? presenter(*this) : NSModalResponseAbort;
}
