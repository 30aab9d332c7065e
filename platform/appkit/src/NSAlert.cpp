#include "appkit/NSAlert.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& PresenterMutex() {
  static auto* const mutex = new std::mutex();
  return *mutex;
}

NSAlertPresenter& InstalledPresenter() {
  static auto* const presenter = new NSAlertPresenter();
  return *presenter;
}

}  // namespace

NSAlertPresenter NSAlertSetPresenter(NSAlertPresenter presenter) {
  const std::lock_guard lock(PresenterMutex());
  return std::exchange(InstalledPresenter(), std::move(presenter));
}

NSModalResponse NSAlert::runModal() const {
  NSAlertPresenter presenter;
  {
    const std::lock_guard lock(PresenterMutex());
    presenter = InstalledPresenter();
  }
  return presenter ? presenter(*this) : NSModalResponseAbort;
}
