/*
 * Checks an address, then passes it to the installed opener, or to the desktop's when none is
 * installed.
 */
#include "appkit/NSWorkspace.h"

#include "Installed.h"

namespace {

Installed<NSWorkspaceOpener>& Opener() {
  static auto* const opener = new Installed<NSWorkspaceOpener>();  // never destroyed
  return *opener;
}

}  // namespace

NSWorkspace& NSWorkspace::sharedWorkspace() {
  static auto* const workspace = new NSWorkspace();
  return *workspace;
}

bool NSWorkspace::openURL(const std::string& address) {
  // A command-line opener would take a leading '-' for an option instead of an address.
  if (address.empty() || address.front() == '-') return false;
  const NSWorkspaceOpener opener = Opener().get();
  return opener ? opener(address) : NSWorkspaceOpenWithDesktop(address);
}

NSWorkspaceOpener NSWorkspaceSetOpener(NSWorkspaceOpener opener) { return Opener().exchange(std::move(opener)); }
