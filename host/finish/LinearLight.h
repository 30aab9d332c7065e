// sRGB-encoded 16-bit samples to linear light and back, by tables.
#pragma once

#include <cstdint>

namespace qm::linear_light {

// The linear-light value (0..1) of an sRGB-encoded sample.
float Decode(std::uint16_t encoded);

// The sRGB-encoded sample nearest to a linear-light value (clamped to 0..1); Encode(Decode(v)) is
// within 1 of v.
std::uint16_t Encode(float linear);

}  // namespace qm::linear_light
