// Renders frames through the effect the way the chosen editor does: After Effects with
// SMART_PRE_RENDER + SMART_RENDER on ARGB worlds, Premiere Pro with RENDER on its own worlds.
// Render() may be called from several threads at once (the effect declares threaded rendering).
// The frames are rendered with the controls' current values on the effect (SetControls).
#pragma once

#include <cstdint>

#include "core/EffectInstance.h"
#include "core/HostWorld.h"
#include "video/VideoIO.h"

namespace qm {

class FrameTurns;

class EditorRenderer {
 public:
  // `pixel_format` is the worlds' layout code.
  EditorRenderer(EffectInstance& effect, uint32_t pixel_format);

  // Renders one frame; throws HostError when the effect reports an error. With `turns` the
  // effect's commands for the frame wait for the frame's turn (the frame's index).
  void Render(const video::Frame& input, video::Frame& output, FrameTurns* turns = nullptr);

  // Whether the effect keeps state from frame to frame: it then needs the frames in order.
  bool RemembersFrames() const;

 private:
  void RenderSmart(HostWorld& input, HostWorld& output, A_long time);
  void RenderPlain(HostWorld& input, HostWorld& output, A_long time);

  EffectInstance& effect_;
  uint32_t pixel_format_;
};

}  // namespace qm
