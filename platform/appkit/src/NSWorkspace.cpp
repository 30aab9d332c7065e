#include "appkit/NSWorkspace.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& OpenerMutex() {
  static auto* const mutex = new std::mutex();
  return *mutex;
}

NSWorkspaceOpener& InstalledOpener() {
  static auto* const opener = new NSWorkspaceOpener();
  return *opener;
}

}  // namespace

NSWorkspace& NSWorkspace::sharedWorkspace() {
  static auto* const workspace = new NSWorkspace();
  return *workspace;
}

bool NSWorkspace::openURL(const std::string& address) {
  if (address.empty() || address.front() == '-') return false;
  NSWorkspaceOpener opener;
  {
    const std::lock_guard lock(OpenerMutex());
    opener = InstalledOpener();
  }
  return opener ? opener(address) : NSWorkspaceOpenWithDesktop(address);
}

NSWorkspaceOpener NSWorkspaceSetOpener(NSWorkspaceOpener opener) {
  const std::lock_guard lock(OpenerMutex());
  return std::exchange(InstalledOpener(), std::move(opener));
}
