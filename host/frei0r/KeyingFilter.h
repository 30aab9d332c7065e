// One instance of the frei0r filter: the effect applied through the host's layers, keying
// frames of one size as `quillmatte render` does (After Effects, 8-bit project).
#pragma once

#include <cstdint>
#include <string>

#include "core/AppliedEffect.h"
#include "frei0r/FilterParams.h"
#include "frei0r/FrameClock.h"
#include "video/video_io.h"

class KeyingFilter {
 public:
  // Applies the effect of the bundle at `bundle_path`; throws HostError when it cannot.
  KeyingFilter(const std::string& bundle_path, int width, int height);

  // Keys `in` (RGBA, 8 bits a component, width x height) into `out` with `settings`: straight
  // RGBA with the matte as alpha, or the grey matte. `time` is frei0r's. Throws HostError when the
  // effect fails.
  void Key(double time, const FilterSettings& settings, const std::uint32_t* in, std::uint32_t* out);

 private:
  AppliedEffect applied_;
  std::uint32_t pixel_format_;
  FrameClock clock_;
  qm::video::Frame input_;
  qm::video::Frame output_;
};
