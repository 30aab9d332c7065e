/*
 * Keys 8-bit RGBA frames by widening them to 16 bits, rendering through the effect and narrowing
 * the result. The two frame buffers are reused from call to call, so calls to Key() on one
 * instance must not overlap.
 */
#include "frei0r/KeyingFilter.h"

#include <algorithm>

#include "render/EffectControls.h"
#include "render/WorldLayouts.h"
#include "video/RgbaConvert.h"

namespace qm {

// The renderer is made from the effect in `applied_`, which must therefore be declared before it.
KeyingFilter::KeyingFilter(const std::string& bundle_path, int width, int height)
    : applied_(ApplyEffect(bundle_path, CurrentHostProfile())),
      renderer_(*applied_.effect, LayoutNamed("ae8").pixel_format) {
  input_.Resize(width, height);
}

void KeyingFilter::SetControls(const ControlValues& values) { qm::SetControls(*applied_.effect, values); }

void KeyingFilter::Key(double time, const std::uint32_t* in, std::uint32_t* out) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(in);
  // Multiplying by 257 maps 0..255 exactly onto 0..65535: 255 * 257 = 65535.
  std::transform(bytes, bytes + input_.rgba.size(), input_.rgba.begin(),
                 [](std::uint8_t v) { return static_cast<std::uint16_t>(v * 257); });
  input_.index = clock_.Next(time);
  renderer_.Render(input_, output_);
  auto* keyed = reinterpret_cast<std::uint8_t*>(out);
  std::transform(output_.rgba.begin(), output_.rgba.end(), keyed, video::To8Bit);
}

}  // namespace qm
