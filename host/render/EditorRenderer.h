// Renders frames through the effect the way the chosen editor does: After Effects with
// SMART_PRE_RENDER + SMART_RENDER on ARGB worlds, Premiere Pro with RENDER on its own worlds.
// Render() may be called from several threads at once (the effect declares threaded rendering).
#pragma once

#include <cstdint>

#include "core/EffectInstance.h"
#include "core/HostWorld.h"
#include "video/video_io.h"

class FrameTurns;

// The effect's control values for a render, as the user gives them.
struct ControlValues {
  int recognizer = 0;  // 0 model, 1 person segmentation, 2 saliency
  bool show_mask_only = false;
  int flicker_blur = 0;
  int reduce_details = 0;
  int add_details = 0;
  int mask_inflation = 0;
  int mask_shrink = 0;
  int mask_blur = 0;
  bool temporal_memory = false;  // the matting network's state goes from each frame to the next
  bool clean_edge_colours = false;  // the effect cleans the colours of the matte's soft edges
};

class EditorRenderer {
 public:
  // Sets the controls on the effect; `pixel_format` is the worlds' layout code.
  EditorRenderer(EffectInstance& effect, uint32_t pixel_format, const ControlValues& controls);

  // Renders one frame; throws HostError when the effect reports an error. With `turns` the
  // effect's commands for the frame wait for the frame's turn (the frame's index).
  void Render(const qm::video::Frame& input, qm::video::Frame& output, FrameTurns* turns = nullptr);

  // Whether the effect keeps state from frame to frame: it then needs the frames in order.
  bool remembersFrames() const { return remembers_frames_; }

 private:
  void RenderSmart(HostWorld& input, HostWorld& output, A_long time);
  void RenderPlain(HostWorld& input, HostWorld& output, A_long time);

  EffectInstance& effect_;
  uint32_t pixel_format_;
  bool remembers_frames_;
};
