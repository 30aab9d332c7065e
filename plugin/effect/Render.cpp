// Rendering on the host's CPU worlds: After Effects' smart rendering and Premiere Pro's plain render.
#include <atomic>
#include <new>
#include <optional>
#include <sstream>

#include "ae/smart_render.h"
#include "ae/suites.h"
#include "effect/Handlers.h"
#include "effect/HostMessages.h"
#include "effect/MatteFaultMessage.h"
#include "effect/Params.h"
#include "effect/SequenceData.h"
#include "effect/SuiteScope.h"
#include "engine/My_Keying_Vision.h"
#include "foundation/LogSink.h"
#include "probes/HostEnvironment.h"

namespace {

// The host's suite broker, for disposing of pre-render data when the host asks (its disposal
// callback receives nothing else).
std::atomic<SPBasicSuite*> pre_render_suites{nullptr};

// Frees the handle PreRender allocated. It goes through the stored broker because SuiteScope would
// need in_data and out_data, which this callback does not get.
void DisposePreRenderData(void* pre_render_data) {
  SPBasicSuite* basic = pre_render_suites.load();
  const void* table = nullptr;
  if (basic == nullptr || basic->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion2, &table) != kSPNoError) return;
  static_cast<const PF_HandleSuite2*>(table)->host_dispose_handle(static_cast<PF_Handle>(pre_render_data));
  // Balances the acquire above; the host counts suite references.
  basic->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
}

// Grows `rect` to include `other`; an empty rectangle becomes the other one.
void Union(PF_LRect& rect, const PF_LRect& other) {
  // Right and bottom are exclusive. Without this test an all-zero rectangle would pull the origin
  // in: joined with left 20, top 10, right 120, bottom 40, it would give 0, 0, 120, 40 and not the
  // other rectangle itself.
  const bool empty = rect.left >= rect.right || rect.top >= rect.bottom;
  if (empty) {
    rect = other;
    return;
  }
  // An empty `other` has no area to add, but its coordinates could still move the edges.
  if (other.left >= other.right || other.top >= other.bottom) return;
  rect.left = std::min(rect.left, other.left);
  rect.top = std::min(rect.top, other.top);
  rect.right = std::max(rect.right, other.right);
  rect.bottom = std::max(rect.bottom, other.bottom);
}

// Whether the user has cancelled the render, for hosts that offer the check.
bool UserCancelled(PF_InData* in_data) {
  return in_data->inter.abort != nullptr && in_data->inter.abort(in_data->effect_ref) != PF_Err_NONE;
}

// The frame through the engine; a frame whose matte could not be made is an error the host is
// asked to show, and a frame the user cancels stops between two stages with the interrupt status.
// The instance's memory goes with the frame while the control is on; off, it is dropped.
PF_Err RenderFrame(PF_InData* in_data, PF_OutData* out_data, PF_EffectWorld* input, PF_EffectWorld* output,
                   ShiftInfo* snapshot, uint32_t pixel_format) {
  // The record points at the caller's snapshot and, further down, at a local TemporalFrame, so it
  // is valid only during this call.
  My_Paraameter record{snapshot};
  record.interrupted = [in_data] { return UserCancelled(in_data); };
  // Holding a shared_ptr keeps the memory alive until the frame is finished, even if its other
  // owners let go meanwhile.
  const std::shared_ptr<RecurrentState> memory = InstanceMemory(in_data, out_data);
  std::optional<TemporalFrame> temporal;
  if (memory && snapshot->temporalMemory) {
    // Passes the frame's time and output size along with the memory, so the engine can tell which
    // frame the memory is being used for.
    temporal.emplace(TemporalFrame{
        *memory, {in_data->current_time, in_data->time_step, in_data->time_scale, output->width, output->height}});
    record.temporal = &*temporal;
  } else if (memory) {
    memory->clear();
  }
  if (my_Filter == nullptr) return PF_Err_NONE;
  const MatteFault fault = my_Filter->test(in_data, input, output, &record, static_cast<int32_t>(pixel_format));
  if (fault == MatteFault::kNone) return PF_Err_NONE;
  // Comes before the message below, so a cancelled frame shows the user nothing.
  if (fault == MatteFault::kInterrupted) return PF_Interrupt_CANCEL;
  ShowHostMessage(out_data, MatteFaultMessage(*my_Filter, fault, snapshot->recognitionType));
  return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

}  // namespace

// Allocates the snapshot SmartRender will fill and works out the result rectangles from the input
// layer. The controls are not read here; the snapshot leaves with its defaults.
PF_Err PreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra) {
  PF_RenderRequest request = extra->input->output_request;
  const SuiteScope<PF_HandleSuite2> handles(in_data, out_data, kPFHandleSuite, kPFHandleSuiteVersion2);
  const PF_Handle handle = handles->host_new_handle(sizeof(ShiftInfo));
  auto* snapshot = static_cast<ShiftInfo*>(handle != nullptr ? handles->host_lock_handle(handle) : nullptr);
  if (snapshot == nullptr) {
    if (handle != nullptr) handles->host_dispose_handle(handle);
    return PF_Err_OUT_OF_MEMORY;
  }
  pre_render_suites.store(in_data->pica_basicP);
  // From here the handle belongs to the host, which frees it through the callback. That is why a
  // failed checkout below unlocks the handle but does not dispose of it.
  extra->output->pre_render_data = handle;
  extra->output->delete_pre_render_data_func = DisposePreRenderData;

  // `request` is a copy, so the host's own request stays as it was. This asks for the colour of
  // fully transparent pixels too.
  request.preserve_rgb_of_zero_alpha = 1;
  request.field = PF_Field_FRAME;
  PF_CheckoutResult checkout{};
  // The first 0 is the input layer's index, the second the checkout id; SmartRender passes the
  // same id to checkout_layer_pixels to get the pixels.
  const PF_Err err = extra->cb->checkout_layer(in_data->effect_ref, 0, 0, &request, in_data->current_time,
                                               in_data->time_step, in_data->time_scale, &checkout);
  if (err == PF_Err_NONE) {
    // A host handle is raw memory, so the object has to be constructed in it before use.
    new (snapshot) ShiftInfo{};
    Union(extra->output->result_rect, checkout.result_rect);
    Union(extra->output->max_result_rect, checkout.max_result_rect);
  }
  handles->host_unlock_handle(handle);
  return err;
}

// Runs checkout, pixel format, controls and engine in turn, each only if the step before it
// succeeded. Once the snapshot is locked, returns go through the unlock at the end.
PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra) {
  const SuiteScope<PF_HandleSuite2> handles(in_data, out_data, kPFHandleSuite, kPFHandleSuiteVersion2);
  const auto handle = static_cast<PF_Handle>(extra->input->pre_render_data);
  auto* snapshot = static_cast<ShiftInfo*>(handle != nullptr ? handles->host_lock_handle(handle) : nullptr);
  if (snapshot == nullptr) return PF_Err_BAD_CALLBACK_PARAM;

  PF_EffectWorld* input = nullptr;
  PF_EffectWorld* output = nullptr;
  PF_Err err = extra->cb->checkout_layer_pixels(in_data->effect_ref, 0, &input);
  if (err == PF_Err_NONE) err = extra->cb->checkout_output(in_data->effect_ref, &output);

  if (err == PF_Err_NONE && output != nullptr) {
    const void* table = nullptr;
    SPBasicSuite* basic = in_data->pica_basicP;
    // Acquired from the broker directly, so that a failed acquire and a failed release can each
    // show their own message.
    const bool acquired =
        basic->AcquireSuite(kPFWorldSuite, kPFWorldSuiteVersion2, &table) == kSPNoError && table != nullptr;
    if (!acquired) {
      ShowHostMessage(out_data, "Couldn't load suite.");
      err = PF_Err_BAD_CALLBACK_PARAM;
    } else {
      PF_PixelFormat pixel_format = PF_PixelFormat_INVALID;
      err = static_cast<const PF_WorldSuite2*>(table)->PF_GetPixelFormat(input, &pixel_format);
      // Replaces the defaults from PreRender with the controls' values at the current time.
      if (err == PF_Err_NONE) err = getUIsigma(snapshot, in_data);
      if (err == PF_Err_NONE) err = RenderFrame(in_data, out_data, input, output, snapshot, pixel_format);
      // Released whether or not the frame succeeded. A failed release shows its message but does
      // not replace an earlier error code.
      if (basic->ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2) != kSPNoError) {
        ShowHostMessage(out_data, "Couldn't release suite.");
        if (err == PF_Err_NONE) err = PF_Err_BAD_CALLBACK_PARAM;
      }
    }
  }
  handles->host_unlock_handle(handle);
  return err;
}

// Draws for Premiere Pro only. In other hosts it just writes the log line and returns PF_Err_NONE;
// After Effects renders through PreRender and SmartRender.
PF_Err Render(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output) {
  ShiftInfo snapshot{};
  PF_Err err = PF_Err_NONE;
  if (IsPremierePro(in_data)) {
    // Set for each frame and not once, since GlobalSetdown followed by GlobalSetup puts a new
    // engine behind my_Filter.
    if (my_Filter != nullptr) my_Filter->model().reloadModelPerFrame = true;
    for (const ControlSpec& control : SnapshotControls()) {
      // The host supplies the current values in `params`, indexed like the controls, so nothing is
      // checked out here. Popup choice 1 becomes recogniser 0.
      StoreControlValue(snapshot, control, ControlValue(*params[control.index]), true);
    }
    const SuiteScope<PF_PixelFormatSuite1> formats(in_data, out_data, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1);
    // Stays in force if GetPixelFormat writes nothing.
    PrPixelFormat pixel_format = PrPixelFormat_BGRA_4444_8u;
    formats->GetPixelFormat(output, &pixel_format);
    const SuiteScope<PF_Iterate8Suite1> iterate(in_data, out_data, kPFIterate8Suite, kPFIterate8SuiteVersion1);
    // Parameter 0 is the input layer, and its definition holds the source pixels.
    err = RenderFrame(in_data, out_data, &params[0]->u.ld, output, &snapshot, pixel_format);
  }
  std::ostringstream line;
  line << "变量output的地址: " << static_cast<const void*>(output) << "\n\n\n\n";
  LogSinkWrite(line.str());
  return err;
}
