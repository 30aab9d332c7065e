/*
 * Works on interleaved 16-bit RGBA, four values a pixel with straight alpha last. Matte steps are
 * integer arithmetic on the stored values, while mixing and edge cleaning decode colours to linear
 * light and encode them again. Pixels with alpha 0 or 65535 bypass that round trip, so rounding
 * cannot shift them. CleanEdgeColours has to run before CompositeOver, which leaves each pixel
 * opaque and so nothing soft to clean.
 */
#include "finish/Compositing.h"

#include <cstddef>
#include <vector>

#include "finish/ForegroundEstimation.h"
#include "finish/LinearLight.h"

namespace qm {

namespace {

constexpr std::uint16_t kOpaque = 65535;

// Mixes the pixel `subject` (straight alpha) over the opaque colour `behind`.
void MixPixel(std::uint16_t* subject, const std::uint16_t* behind) {
  const std::uint16_t alpha = subject[3];
  if (alpha == 0) {
    for (int c = 0; c < 3; ++c) subject[c] = behind[c];
  } else if (alpha != kOpaque) {
    // At alpha 16384, a is about 0.25: a quarter of the subject's light is added to three quarters
    // of the light behind it.
    const float a = alpha / 65535.0f;
    for (int c = 0; c < 3; ++c) {
      subject[c] =
          linear_light::Encode(a * linear_light::Decode(subject[c]) + (1 - a) * linear_light::Decode(behind[c]));
    }
  }
  subject[3] = kOpaque;
}

}  // namespace

void InvertMatte(video::Frame& frame, bool grey_matte) {
  // One loop serves both kinds: channels 0 to 2 of a grey matte, or channel 3 alone of a keyed
  // frame.
  const int first = grey_matte ? 0 : 3;
  const int last = grey_matte ? 2 : 3;
  for (std::size_t p = 0; p < frame.rgba.size(); p += 4) {
    for (int c = first; c <= last; ++c) frame.rgba[p + c] = static_cast<std::uint16_t>(kOpaque - frame.rgba[p + c]);
  }
}

video::Frame GreyMatteOf(const video::Frame& keyed) {
  video::Frame matte = keyed;
  for (std::size_t p = 0; p < matte.rgba.size(); p += 4) {
    for (int c = 0; c < 3; ++c) matte.rgba[p + c] = keyed.rgba[p + 3];
    matte.rgba[p + 3] = kOpaque;
  }
  return matte;
}

video::Frame KeyedBy(const video::Frame& frame, const video::Frame& grey_matte) {
  video::Frame keyed = frame;
  for (std::size_t p = 0; p < keyed.rgba.size(); p += 4) {
    // The matte is read from its first channel only. The product needs unsigned 32 bits: 65535 x
    // 65535 is 4294836225, and the 32767 added below to round to nearest still fits.
    const std::uint32_t product = std::uint32_t{frame.rgba[p + 3]} * grey_matte.rgba[p];
    keyed.rgba[p + 3] = static_cast<std::uint16_t>((product + kOpaque / 2) / kOpaque);
  }
  return keyed;
}

void CleanEdgeColours(video::Frame& keyed) {
  const std::size_t pixels = keyed.rgba.size() / 4;
  ColourPlanes image;
  image.Resize(keyed.width, keyed.height);
  std::vector<float> alpha(pixels);
  bool soft = false;
  for (std::size_t p = 0; p < pixels; ++p) {
    for (int c = 0; c < 3; ++c) image.rgb[p * 3 + c] = linear_light::Decode(keyed.rgba[p * 4 + c]);
    alpha[p] = keyed.rgba[p * 4 + 3] / 65535.0f;
    soft = soft || (keyed.rgba[p * 4 + 3] != 0 && keyed.rgba[p * 4 + 3] != kOpaque);
  }
  // With no soft pixel the loop below would write nothing, so the estimate is skipped.
  if (!soft) return;
  const ForegroundEstimate estimate = EstimateForeground(image, alpha);
  for (std::size_t p = 0; p < pixels; ++p) {
    const std::uint16_t a = keyed.rgba[p * 4 + 3];
    if (a == 0 || a == kOpaque) continue;
    for (int c = 0; c < 3; ++c) keyed.rgba[p * 4 + c] = linear_light::Encode(estimate.foreground.rgb[p * 3 + c]);
  }
}

void CompositeOver(video::Frame& keyed, const video::Frame& background) {
  for (std::size_t p = 0; p < keyed.rgba.size(); p += 4) MixPixel(&keyed.rgba[p], &background.rgba[p]);
}

void CompositeOver(video::Frame& keyed, const std::array<std::uint16_t, 3>& colour) {
  for (std::size_t p = 0; p < keyed.rgba.size(); p += 4) MixPixel(&keyed.rgba[p], colour.data());
}

}  // namespace qm
