/*
 * Installs itself as the presenter of alerts, prints each one and returns the response of the
 * chosen button. The previous presenter is held meanwhile and put back on destruction, so nested
 * presenters must be destroyed in reverse order.
 */
#include "cli/PromptPresenter.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <string>

namespace qm {

PromptPresenter::PromptPresenter(FILE* out, std::optional<int> fixed_button) : out_(out), fixed_button_(fixed_button) {
  // The callback captures this, so the object must stay at one address while installed.
  previous_ = NSAlertSetPresenter([this](const NSAlert& alert) { return Present(alert); });
}

PromptPresenter::~PromptPresenter() { NSAlertSetPresenter(std::move(previous_)); }

NSModalResponse PromptPresenter::Present(const NSAlert& alert) {
  ++shown_;
  const int buttons = static_cast<int>(alert.buttons().size());
  std::fprintf(out_, "%s\n", alert.messageText().UTF8String());
  const std::string& text = alert.informativeText().utf8();
  // Splits the text at newlines to indent each line. A search that finds none is cut to the text's
  // size, so end + 1 then passes the size and ends the loop.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    std::fprintf(out_, "%s%s\n", line.empty() ? "" : "  ", line.c_str());
    start = end + 1;
  }
  for (int i = 0; i < buttons; ++i)
    std::fprintf(out_, "%s[%d] %s", i == 0 ? "" : "   ", i + 1, alert.buttons()[i].UTF8String());
  std::fprintf(out_, "\n");

  int chosen = buttons - 1;
  if (fixed_button_) {
    // With 2 buttons, a fixed button of 5 presses index 1.
    chosen = *fixed_button_ < buttons ? *fixed_button_ : buttons - 1;
  } else if (isatty(STDIN_FILENO)) {
    chosen = AskInTerminal(buttons);
  }
  // With no buttons chosen may be -1, so it must not index the list.
  if (buttons > 0) std::fprintf(out_, "answer: %s\n", alert.buttons()[chosen].UTF8String());
  std::fflush(out_);
  return buttons > 0 ? NSAlertFirstButtonReturn + chosen : NSModalResponseAbort;
}

int PromptPresenter::AskInTerminal(int buttons) const {
  for (;;) {
    std::fprintf(out_, "choose 1-%d: ", buttons);
    std::fflush(out_);
    std::string line;
    // End of input takes the last button instead of asking forever.
    if (!std::getline(std::cin, line)) return buttons - 1;
    try {
      // Text with no leading number, or one too large, throws and the question is asked again;
      // "2x" counts as 2.
      const int number = std::stoi(line);
      if (number >= 1 && number <= buttons) return number - 1;
    } catch (const std::exception&) {
    }
  }
}

}  // namespace qm
