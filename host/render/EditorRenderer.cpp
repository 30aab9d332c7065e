/*
 * Renders a frame by filling a host world from it, running the effect's commands and reading the
 * output world back. On the smart path the effect fetches its worlds through callbacks, which find
 * them by a thread-local pointer that Render sets around the commands; on the plain path the input
 * travels as parameter 0. Filling and reading the worlds happen outside the frame's turn, so
 * threads overlap there even when the commands are in order.
 */
#include "render/EditorRenderer.h"

#include <optional>
#include <vector>

#include "ae/smart_render.h"
#include "core/HostError.h"
#include "core/HostWorld.h"
#include "render/EffectControls.h"
#include "render/FrameTurns.h"
#include "render/WorldLayouts.h"

namespace qm {

namespace {

// The worlds of the frame the calling thread is rendering: the effect's callbacks carry only
// the effect reference, and each render thread renders one frame at a time.
struct FrameWorlds {
  // Borrowed: both worlds live on Render's stack.
  HostWorld* input;
  HostWorld* output;
};
// Null whenever the thread is not inside Render's commands; the checkout callbacks then return an
// error instead of following it.
thread_local FrameWorlds* current_frame = nullptr;

// Layer 0, the input, is the only one on offer. The requested time and rectangle are ignored: the
// answer is the whole current frame with square pixels.
PF_Err CheckoutLayer(PF_ProgPtr, A_long index, A_long, const PF_RenderRequest*, A_long, A_long, A_u_long,
                     PF_CheckoutResult* result) {
  if (current_frame == nullptr || result == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  if (index != 0) return PF_Err_INVALID_INDEX;
  const PF_EffectWorld& world = *current_frame->input->world();
  *result = PF_CheckoutResult{};
  result->result_rect = result->max_result_rect = {0, 0, world.width, world.height};
  result->par = {1, 1};
  result->ref_width = world.width;
  result->ref_height = world.height;
  return PF_Err_NONE;
}

PF_Err CheckoutLayerPixels(PF_ProgPtr, A_long checkout_id, PF_EffectWorld** pixels) {
  if (current_frame == nullptr || pixels == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  if (checkout_id != 0) return PF_Err_INVALID_INDEX;
  *pixels = current_frame->input->world();
  return PF_Err_NONE;
}

// Nothing is released here, since Render owns the worlds and destroys them when it returns.
PF_Err CheckinLayerPixels(PF_ProgPtr, A_long checkout_id) {
  return checkout_id == 0 ? PF_Err_NONE : PF_Err_INVALID_INDEX;
}

PF_Err CheckoutOutput(PF_ProgPtr, PF_EffectWorld** output) {
  if (current_frame == nullptr || output == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *output = current_frame->output->world();
  return PF_Err_NONE;
}

PF_PreRenderCallbacks pre_render_callbacks{CheckoutLayer};
PF_SmartRenderCallbacks smart_render_callbacks{CheckoutLayerPixels, CheckinLayerPixels, CheckoutOutput};

A_short BitDepth(uint32_t pixel_format) {
  switch (pixel_format) {
    case PF_PixelFormat_ARGB64:
      return 16;
    case PF_PixelFormat_ARGB128:
      return 32;
    default:
      return 8;
  }
}

}  // namespace

EditorRenderer::EditorRenderer(EffectInstance& effect, uint32_t pixel_format)
    : effect_(effect), pixel_format_(pixel_format) {}

bool EditorRenderer::RemembersFrames() const { return qm::RemembersFrames(effect_); }

void EditorRenderer::Render(const video::Frame& input, video::Frame& output, FrameTurns* turns) {
  HostWorld in(input.width, input.height, pixel_format_);
  HostWorld out(input.width, input.height, pixel_format_);
  FillWorld(input, in);
  FrameWorlds worlds{&in, &out};
  current_frame = &worlds;
  const A_long time = static_cast<A_long>(input.index);
  try {
    // Scoped to the try block so that the turn ends before the output is read back. It spans
    // pre-render and render together, so no other frame sharing `turns` gets its commands in
    // between. Waiting can throw when the job is stopped, which the handler below covers too.
    std::optional<FrameTurns::Turn> turn;
    if (turns != nullptr) turn.emplace(*turns, input.index);
    if (effect_.profile().IsPremiere()) {
      RenderPlain(in, out, time);
    } else {
      RenderSmart(in, out, time);
    }
  } catch (...) {
    // The pointer leads to a local of this call and must be cleared before the stack unwinds, or a
    // later callback on this thread would follow it to a dead object.
    current_frame = nullptr;
    throw;
  }
  current_frame = nullptr;
  ReadWorld(out, output);
  // The effect produces only pixels; the frame's number and timing are carried over from the
  // input.
  output.index = input.index;
  output.pts = input.pts;
  output.duration = input.duration;
}

void EditorRenderer::RenderSmart(HostWorld& input, HostWorld& output, A_long time) {
  const PF_EffectWorld& world = *input.world();
  PF_RenderRequest request{};
  request.rect = {0, 0, world.width, world.height};
  request.field = PF_Field_FRAME;
  request.channel_mask = PF_ChannelMask_ARGB;

  PF_PreRenderInput pre_input{request, BitDepth(pixel_format_), nullptr, PF_GPU_Framework_NONE, 0};
  PF_PreRenderOutput pre_output{};
  PF_PreRenderExtra pre_extra{&pre_input, &pre_output, &pre_render_callbacks};
  PF_OutData out{};
  const std::string frame = "frame " + std::to_string(time);
  // A failed pre-render throws here, so the render command is sent only after a successful one.
  ThrowIfEffectFailed(effect_.Command(PF_Cmd_SMART_PRE_RENDER, nullptr, &pre_extra, nullptr, &out, time), out, frame,
                      "smart pre-render");

  PF_SmartRenderInput render_input{request, BitDepth(pixel_format_), pre_output.pre_render_data,
                                   nullptr, PF_GPU_Framework_NONE,   0};
  PF_SmartRenderExtra render_extra{&render_input, &smart_render_callbacks};
  // The error is kept rather than thrown at once, because the pre-render data must be disposed of
  // first, whether or not the render succeeded.
  const PF_Err err = effect_.Command(PF_Cmd_SMART_RENDER, output.world(), &render_extra, nullptr, &out, time);
  // The host owns the pre-render data from here on and disposes of it with the effect's function.
  if (pre_output.delete_pre_render_data_func != nullptr && pre_output.pre_render_data != nullptr) {
    pre_output.delete_pre_render_data_func(pre_output.pre_render_data);
  }
  ThrowIfEffectFailed(err, out, frame, "smart render");
}

void EditorRenderer::RenderPlain(HostWorld& input, HostWorld& output, A_long time) {
  // A copy for this call: each thread puts its own input world in parameter 0, and writing to a
  // shared list would let concurrent frames replace each other's input.
  std::vector<PF_ParamDef> params = effect_.params();
  params[0].u.ld = *input.world();
  std::vector<PF_ParamDef*> pointers;
  // These addresses stay valid only while `params` does not grow, so nothing may be added to it
  // from here on.
  for (PF_ParamDef& param : params) pointers.push_back(&param);
  PF_OutData out{};
  ThrowIfEffectFailed(effect_.Command(PF_Cmd_RENDER, output.world(), nullptr, pointers.data(), &out, time), out,
                      "frame " + std::to_string(time), "render");
}

}  // namespace qm
