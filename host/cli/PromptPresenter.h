// How the program answers alerts such as the update prompt: every alert is printed; the answer
// is a fixed button (for scripts), the user's choice in the terminal, or, with no terminal,
// the last button.
#pragma once

#include <cstdio>
#include <optional>

#include "appkit/NSAlert.h"

namespace qm {

class PromptPresenter {
 public:
  // `fixed_button`: 0-based button to press. Installs itself until destroyed.
  PromptPresenter(FILE* out, std::optional<int> fixed_button);
  ~PromptPresenter();
  PromptPresenter(const PromptPresenter&) = delete;
  PromptPresenter& operator=(const PromptPresenter&) = delete;

  int shown() const { return shown_; }

 private:
  NSModalResponse Present(const NSAlert& alert);
  int AskInTerminal(int buttons) const;

  FILE* out_;
  std::optional<int> fixed_button_;
  int shown_ = 0;
  NSAlertPresenter previous_;
};

}  // namespace qm
