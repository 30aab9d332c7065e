// Modal alerts. The alert does not draw itself: runModal hands it to the presenter that the
// host installed (a terminal prompt, a scripted answer in tests), which returns the answer.
#pragma once

#include <functional>
#include <vector>

#include "appkit/NSImage.h"
#include "foundation/NSString.h"

using NSModalResponse = long;
inline constexpr NSModalResponse NSAlertFirstButtonReturn = 1000;
inline constexpr NSModalResponse NSAlertSecondButtonReturn = 1001;
inline constexpr NSModalResponse NSAlertThirdButtonReturn = 1002;
// The answer when there is nobody to ask: no presenter is installed.
inline constexpr NSModalResponse NSModalResponseAbort = -1001;

enum NSAlertStyle : long {
  NSAlertStyleWarning = 0,
  NSAlertStyleInformational = 1,
  NSAlertStyleCritical = 2,
};

class NSAlert {
 public:
  void setMessageText(NSString text) { messageText_ = std::move(text); }
  void setInformativeText(NSString text) { informativeText_ = std::move(text); }
  void setAlertStyle(NSAlertStyle style) { alertStyle_ = style; }
  void setIcon(NSImageRef icon) { icon_ = std::move(icon); }
  // Buttons answer NSAlertFirstButtonReturn, NSAlertSecondButtonReturn, ... in the order added.
  void addButtonWithTitle(NSString title) { buttons_.push_back(std::move(title)); }

  const NSString& messageText() const { return messageText_; }
  const NSString& informativeText() const { return informativeText_; }
  NSAlertStyle alertStyle() const { return alertStyle_; }
  const NSImageRef& icon() const { return icon_; }
  const std::vector<NSString>& buttons() const { return buttons_; }

  // Shows the alert through the installed presenter and returns its answer.
  NSModalResponse runModal() const;

 private:
  NSString messageText_;
  NSString informativeText_;
  NSAlertStyle alertStyle_ = NSAlertStyleWarning;
  NSImageRef icon_;
  std::vector<NSString> buttons_;
};

using NSAlertPresenter = std::function<NSModalResponse(const NSAlert&)>;

// Installs the host's presenter (an empty one removes it) and returns the one it replaces.
NSAlertPresenter NSAlertSetPresenter(NSAlertPresenter presenter);
