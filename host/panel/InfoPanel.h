// The editor's Info panel: the lines an effect last wrote there.
#pragma once

#include <array>
#include <mutex>
#include <string>

namespace qm {

class InfoPanel {
 public:
  static InfoPanel& Instance();

  // Null lines are shown empty. Texts are in the host's encoding.
  void Show(const char* line1, const char* line2, const char* line3);
  std::array<std::string, 3> Lines() const;
  // How many times an effect wrote to the panel.
  int Writes() const;

 private:
  mutable std::mutex mutex_;
  std::array<std::string, 3> lines_;
  int writes_ = 0;
};

}  // namespace qm
