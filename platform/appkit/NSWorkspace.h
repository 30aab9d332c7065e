// Opening web pages in the user's browser.
#pragma once

#include <chrono>
#include <functional>
#include <string>

class NSWorkspace {
 public:
  static NSWorkspace& sharedWorkspace();

  // Hands `address` to the opener; true when the opener reports success. An empty address or
  // one that starts with '-' is refused.
  bool openURL(const std::string& address);
};

using NSWorkspaceOpener = std::function<bool(const std::string& address)>;

// Replaces the opener (an empty one restores the desktop's) and returns the one it replaces.
NSWorkspaceOpener NSWorkspaceSetOpener(NSWorkspaceOpener opener);

// The desktop's opener: runs "xdg-open" (found on PATH) with the address as its only argument,
// without a shell and with standard input closed. True when it exits with status 0 within
// `patience`; false when it cannot be started, fails, or is still running then (it is left
// to finish on its own and reaped in the background).
bool NSWorkspaceOpenWithDesktop(const std::string& address,
                                std::chrono::milliseconds patience = std::chrono::seconds(10));
