// A host for the panel's and the buttons' handlers: a suite broker that counts what is still
// acquired, and suites that record what the effect asked of them. A suite can be withheld and
// drawing can be made to fail.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ae/effect.h"
#include "ae/event.h"

class FakeHost {
 public:
  struct DrawnImage {
    std::vector<uint8_t> bgra;
    int width = 0;
    int height = 0;
    int row_bytes = 0;
    DRAWBOT_PixelLayout layout = kDRAWBOT_PixelLayout_24RGB;
    DRAWBOT_PointF32 origin{};
    float alpha = 0;
  };

  // Plays After Effects, or Premiere Pro when `premiere`.
  explicit FakeHost(bool premiere = false);
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // A draw event for a control whose frame starts at (left, top).
  PF_EventExtra Event(PF_EventType type, A_long left = 0, A_long top = 0);

  PF_InData in_data{};
  PF_OutData out_data{};

  std::set<std::string> withheld;  // suites the host does not have
  SPErr draw_image_error = kSPNoError;

  int acquired = 0;      // suites acquired and not released
  int handles_made = 0;  // handles ever made
  int live_handles = 0;
  int live_images = 0;
  std::vector<DrawnImage> drawn;
  std::vector<std::array<std::string, 3>> info_panel;

 private:
  static FakeHost* current_;
  SPBasicSuite basic_{};
  PF_ContextOpaque* context_ = nullptr;

  friend struct FakeSuites;
};
