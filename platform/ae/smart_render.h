// Smart rendering: the pre-render negotiation of what input a frame needs, and the render that
// checks out the input and output worlds.
#pragma once

#include "ae/types.h"
#include "ae/world.h"

// Carries one frame through two host calls. Pre-render receives the requested output, checks out
// layers through its callback and reports result rectangles; the smart render then fetches pixels
// and the output world through its own callbacks. The checkout id and pre_render_data tie the
// second call to the first.
enum PF_Field : A_long { PF_Field_FRAME = 0, PF_Field_UPPER = 1, PF_Field_LOWER = 2 };

enum : A_long {
  PF_ChannelMask_ALPHA = 1 << 0,
  PF_ChannelMask_RED = 1 << 1,
  PF_ChannelMask_GREEN = 1 << 2,
  PF_ChannelMask_BLUE = 1 << 3,
  // 1 | 2 | 4 | 8 = 15, so all four channels are requested.
  PF_ChannelMask_ARGB = PF_ChannelMask_ALPHA | PF_ChannelMask_RED | PF_ChannelMask_GREEN | PF_ChannelMask_BLUE,
};

enum PF_GPU_Framework : A_long {
  PF_GPU_Framework_NONE = 0,
  PF_GPU_Framework_OPENCL = 1,
  PF_GPU_Framework_METAL = 2,
  PF_GPU_Framework_CUDA = 3,
};

// The underlying type matches the A_short flags field of PF_PreRenderOutput, which holds these
// bits.
enum : A_short {
  PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS = 1 << 0,
  PF_RenderOutputFlag_GPU_RENDER_POSSIBLE = 1 << 1,
};

struct PF_RenderRequest {
  PF_LRect rect;
  PF_Field field;
  A_long channel_mask;
  PF_Boolean preserve_rgb_of_zero_alpha;
  A_char unused[3];
};

struct PF_CheckoutResult {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_RationalScale par;
  A_long solid;
  A_long ref_width;
  A_long ref_height;
};

using PF_DeletePreRenderDataFunc = void (*)(void* pre_render_data);

struct PF_PreRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
  const void* gpu_data;
  PF_GPU_Framework what_gpu;
  A_u_long device_index;
};

struct PF_PreRenderOutput {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_Boolean solid;
  A_short flags;  // PF_RenderOutputFlag_*
  // Comes back to the effect in PF_SmartRenderInput, so it must outlive the pre-render call. The
  // host sees only an untyped pointer, hence the delete function supplied beside it.
  void* pre_render_data;
  PF_DeletePreRenderDataFunc delete_pre_render_data_func;
};

struct PF_PreRenderCallbacks {
  PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, A_long index, A_long checkout_id, const PF_RenderRequest* req,
                           A_long what_time, A_long time_step, A_u_long time_scale, PF_CheckoutResult* checkout_result);
};

struct PF_PreRenderExtra {
  PF_PreRenderInput* input;
  PF_PreRenderOutput* output;
  PF_PreRenderCallbacks* cb;
};

struct PF_SmartRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
  void* pre_render_data;
  const void* gpu_data;
  PF_GPU_Framework what_gpu;
  A_u_long device_index;
};

struct PF_SmartRenderCallbacks {
  // Takes an id that pre-render already passed to checkout_layer, and returns the world through
  // the pointer; checkin_layer_pixels ends the checkout by the same id.
  PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels);
  PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id);
  PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
};

struct PF_SmartRenderExtra {
  PF_SmartRenderInput* input;
  PF_SmartRenderCallbacks* cb;
};
