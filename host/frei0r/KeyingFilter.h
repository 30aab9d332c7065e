// One instance of the frei0r filter: the effect applied through the host's layers, keying
// frames of one size as `quillmatte render` does (After Effects, 8-bit project).
#pragma once

#include <cstdint>
#include <string>

#include "core/AppliedEffect.h"
#include "core/Controls.h"
#include "frei0r/FrameClock.h"
#include "render/EditorRenderer.h"
#include "video/VideoIO.h"

namespace qm {

class KeyingFilter {
 public:
  // Applies the effect of the bundle at `bundle_path`; throws HostError when it cannot.
  KeyingFilter(const std::string& bundle_path, int width, int height);

  // Sets the controls on the effect, those that changed; throws HostError as SetControls does.
  void SetControls(const ControlValues& values);

  // Keys `in` (RGBA, 8 bits a component, width x height) into `out` with the controls set:
  // straight RGBA with the matte as alpha, or the grey matte. `time` is frei0r's. Throws HostError
  // when the effect fails.
  void Key(double time, const std::uint32_t* in, std::uint32_t* out);

 private:
  AppliedEffect applied_;
  EditorRenderer renderer_;
  FrameClock clock_;
  video::Frame input_;
  video::Frame output_;
};

}  // namespace qm
